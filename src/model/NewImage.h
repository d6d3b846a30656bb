#pragma once

// A new image as the window's fields describe it, and the one way it becomes part of the
// file: a new record, the five values written in a fixed order, a title taken from the
// address when none was given, and an entry at the end of the list.

#include <cstdint>
#include <string>

class TImagesList;

struct TNewImage {
    std::string title;
    std::string imageURL;
    std::string thumbURL;
    std::string bgColour;
    std::string fgColour;
};

// Appends the image to the document and to images; returns its position. A title derived
// from the address is not checked for uniqueness.
int32_t AddNewImage(TImagesList& images, const TNewImage& image);
