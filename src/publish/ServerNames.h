#pragma once

// The names pictures from the user's computer get on the server: safe in a web address as
// they stand, never one that is taken already, and the thumbnail's name beside each.

#include <functional>
#include <string>

namespace publish {

// The file's name made safe for a web address: capitals become lower case; ASCII letters,
// digits, '-', '_' and '.' stay; a Latin letter with an accent becomes its plain letter
// ("été" -> "ete"); every other character (a multi-byte one counts once) becomes '-', and a
// run of '-' folds into one. A leading '.' becomes '-' too, so that no picture is a hidden
// file; a name left with only dashes before its extension becomes "picture".
// "Sea View.jpg" -> "sea-view.jpg".
std::string SafeServerName(const std::string& fileName);

// The name itself when it is free, else "-2", "-3", ... put before its extension
// ("sea-view-2.jpg"). taken says whether a name is in use.
std::string UniqueServerName(const std::string& safeName,
                             const std::function<bool(const std::string&)>& taken);

// The thumbnail's name for a picture's name: "sea-view.jpg" -> "sea-view_t.jpg" (ext is
// ".jpg" or ".png", the thumbnail's own format).
std::string ThumbnailName(const std::string& pictureName, const std::string& ext);

} // namespace publish
