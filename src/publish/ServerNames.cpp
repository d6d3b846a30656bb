#include "publish/ServerNames.h"

namespace publish {

namespace {

std::pair<std::string, std::string> StemAndExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    // A name that is only an extension (".jpg") has no stem to number.
    if (dot == std::string::npos || dot == 0)
        return {name, std::string()};
    return {name.substr(0, dot), name.substr(dot)};
}

// Bytes in the UTF-8 sequence its lead byte starts; a stray continuation byte stands alone.
std::size_t SequenceLength(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// The code point of the sequence at i; a sequence cut short by the end of the name is no
// letter (0).
char32_t DecodeAt(const std::string& text, std::size_t i, std::size_t length)
{
    if (length == 1 || i + length > text.size())
        return 0;
    static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[i]) & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return code;
}

// The plain letters a Latin letter with an accent is written as (from U+00C0 to U+017F), or
// null for any other character.
const char* PlainLetters(char32_t code)
{
    static const char* const kLatin[] = {
        // U+00C0
        "a",
        "a",
        "a",
        "a",
        "a",
        "a",
        "ae",
        "c",
        "e",
        "e",
        "e",
        "e",
        "i",
        "i",
        "i",
        "i",
        "d",
        "n",
        "o",
        "o",
        "o",
        "o",
        "o",
        nullptr,
        "o",
        "u",
        "u",
        "u",
        "u",
        "y",
        "th",
        "ss",
        "a",
        "a",
        "a",
        "a",
        "a",
        "a",
        "ae",
        "c",
        "e",
        "e",
        "e",
        "e",
        "i",
        "i",
        "i",
        "i",
        "d",
        "n",
        "o",
        "o",
        "o",
        "o",
        "o",
        nullptr,
        "o",
        "u",
        "u",
        "u",
        "u",
        "y",
        "th",
        "y",
        // U+0100
        "a",
        "a",
        "a",
        "a",
        "a",
        "a",
        "c",
        "c",
        "c",
        "c",
        "c",
        "c",
        "c",
        "c",
        "d",
        "d",
        "d",
        "d",
        "e",
        "e",
        "e",
        "e",
        "e",
        "e",
        "e",
        "e",
        "e",
        "e",
        "g",
        "g",
        "g",
        "g",
        "g",
        "g",
        "g",
        "g",
        "h",
        "h",
        "h",
        "h",
        "i",
        "i",
        "i",
        "i",
        "i",
        "i",
        "i",
        "i",
        "i",
        "i",
        "ij",
        "ij",
        "j",
        "j",
        "k",
        "k",
        "k",
        "l",
        "l",
        "l",
        "l",
        "l",
        "l",
        "l",
        "l",
        "l",
        "l",
        "n",
        "n",
        "n",
        "n",
        "n",
        "n",
        "n",
        "n",
        "n",
        "o",
        "o",
        "o",
        "o",
        "o",
        "o",
        "oe",
        "oe",
        "r",
        "r",
        "r",
        "r",
        "r",
        "r",
        "s",
        "s",
        "s",
        "s",
        "s",
        "s",
        "s",
        "s",
        "t",
        "t",
        "t",
        "t",
        "t",
        "t",
        "u",
        "u",
        "u",
        "u",
        "u",
        "u",
        "u",
        "u",
        "u",
        "u",
        "u",
        "u",
        "w",
        "w",
        "y",
        "y",
        "y",
        "z",
        "z",
        "z",
        "z",
        "z",
        "z",
        "s",
    };
    if (code < 0xC0 || code > 0x17F)
        return nullptr;
    return kLatin[code - 0xC0];
}

} // namespace

std::string SafeServerName(const std::string& fileName)
{
    std::string safe;
    safe.reserve(fileName.size());
    const auto put = [&safe](const std::string& text) {
        for (const char c : text) {
            // A run of replaced characters reads as one gap, as a space would.
            if (c == '-' && !safe.empty() && safe.back() == '-')
                continue;
            safe += c;
        }
    };
    for (std::size_t i = 0; i < fileName.size();) {
        const auto byte = static_cast<unsigned char>(fileName[i]);
        if (byte >= 0x80) {
            const std::size_t length = SequenceLength(byte);
            const char32_t code = DecodeAt(fileName, i, length);
            i += length;
            // A decomposed accent (as names from some systems arrive) follows its letter.
            if (code >= 0x300 && code <= 0x36F)
                continue;
            const char* plain = PlainLetters(code);
            put(plain != nullptr ? plain : "-");
            continue;
        }
        ++i;
        char c = static_cast<char>(byte);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        put(std::string(1, kept ? c : '-'));
    }
    if (!safe.empty() && safe.front() == '.')
        safe.front() = '-';
    // Nothing of the name was a letter a web address takes: a word stands for it.
    auto [stem, ext] = StemAndExtension(safe);
    if (stem.find_first_not_of('-') == std::string::npos)
        return "picture" + ext;
    return safe;
}

std::string UniqueServerName(const std::string& safeName,
                             const std::function<bool(const std::string&)>& taken)
{
    if (!taken(safeName))
        return safeName;
    const auto [stem, ext] = StemAndExtension(safeName);
    for (int n = 2;; ++n) {
        std::string candidate = stem;
        candidate += '-';
        candidate += std::to_string(n);
        candidate += ext;
        if (!taken(candidate))
            return candidate;
    }
}

std::string ThumbnailName(const std::string& pictureName, const std::string& ext)
{
    return StemAndExtension(pictureName).first + "_t" + ext;
}

} // namespace publish
