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

} // namespace

std::string SafeServerName(const std::string& fileName)
{
    std::string safe;
    safe.reserve(fileName.size());
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        const auto byte = static_cast<unsigned char>(fileName[i]);
        if (byte >= 0x80) {
            // The lead byte of a UTF-8 sequence stands for the whole character; its
            // continuation bytes (10xxxxxx) add nothing.
            if ((byte & 0xC0) != 0x80)
                safe += '-';
            continue;
        }
        char c = static_cast<char>(byte);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        safe += kept ? c : '-';
    }
    if (!safe.empty() && safe.front() == '.')
        safe.front() = '-';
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
