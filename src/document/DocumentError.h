#pragma once

#include <stdexcept>
#include <string>

// A failure of the XML document or of the store. what() is the text the user sees.
class EDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "List index out of bounds (%d)": a position outside a list of children or entries.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
