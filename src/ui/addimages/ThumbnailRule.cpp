/*
 * Derives a thumbnail address from an image address by a rule, and turns the rules into names and
 * back. ThumbnailFor() chooses the rule and leaves patterns to ExpandPattern().
 * ThumbnailRuleNamed() has to understand what ThumbnailRuleName() returns, so a new rule needs its
 * case in both.
 */
#include "ui/addimages/ThumbnailRule.h"

#include <array>
#include <string_view>
#include <utility>

#include "model/URLFileName.h"

namespace {

// Copies the pattern from left to right, putting values in for the keys. Inserted values are not
// scanned again, so braces inside an address stay as they are.
std::string ExpandPattern(const std::string& pattern, const std::string& imageURL)
{
    const std::size_t slash = imageURL.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : imageURL.substr(0, slash);
    const std::string name = URLFileName(imageURL);
    const std::size_t dot = name.rfind('.');
    // The last dot divides the name: "a.tar.gz" gives "a.tar" and ".gz". Without a dot the whole
    // name is the stem.
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::array<std::pair<std::string_view, const std::string*>, 4> parts{
        {{"{folder}", &folder}, {"{name}", &name}, {"{stem}", &stem}, {"{ext}", &ext}}};

    std::string out;
    for (std::size_t at = 0; at < pattern.size();) {
        bool replaced = false;
        for (const auto& [key, value] : parts) {
            // The loop keeps at below the pattern's size, as substr requires.
            if (std::string_view(pattern).substr(at, key.size()) == key) {
                out += *value;
                at += key.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += pattern[at++];
    }
    return out;
}

} // namespace

std::string ThumbnailFor(TThumbnailRule rule, const std::string& pattern,
                         const std::string& imageURL)
{
    switch (rule) {
    case TThumbnailRule::Same:
        return imageURL;
    case TThumbnailRule::Pattern:
        return ExpandPattern(pattern, imageURL);
    case TThumbnailRule::None:
        break;
    }
    return {};
}

const char* ThumbnailRuleName(TThumbnailRule rule)
{
    switch (rule) {
    case TThumbnailRule::Same:
        return "same";
    case TThumbnailRule::Pattern:
        return "pattern";
    case TThumbnailRule::None:
        break;
    }
    return "none";
}

TThumbnailRule ThumbnailRuleNamed(const std::string& name)
{
    if (name == "same")
        return TThumbnailRule::Same;
    if (name == "pattern")
        return TThumbnailRule::Pattern;
    return TThumbnailRule::None;
}
