#pragma once

// The thumbnail address a batch of new images gives each image: none, the image address
// itself, or a pattern over the parts of the image address. Plain C++.
//
//   http://host/pics/a.jpg  {folder} http://host/pics  {name} a.jpg  {stem} a  {ext} .jpg

#include <string>

enum class TThumbnailRule { None, Same, Pattern };

// What the rule gives for one image address; other text of the pattern stays as it is.
std::string ThumbnailFor(TThumbnailRule rule, const std::string& pattern,
                         const std::string& imageURL);

// The names the rule is remembered by: "none", "same", "pattern".
const char* ThumbnailRuleName(TThumbnailRule rule);
// The rule of a remembered name; None for anything unknown.
TThumbnailRule ThumbnailRuleNamed(const std::string& name);
