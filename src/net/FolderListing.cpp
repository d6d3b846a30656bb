/*
 * Turns the body of a folder listing into file names, along two separate paths. The plain path
 * splits the body into lines and drops empty ones and the two dot entries. The WebDAV path
 * searches the multistatus text for href elements without an XML parser, undoes the layers of
 * encoding around each address and keeps its last part. Neither path keeps state between calls,
 * and both return the names in the order of the body, with duplicates left in.
 */
#include "net/FolderListing.h"

#include <cctype>

namespace http {

namespace {

// Answers -1 for anything but a hex digit, which lets PercentDecoded keep a malformed escape as it
// stands.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a '%' among the last two characters is copied
        // unchanged. "%41" gives 4 * 16 + 1 = 65, an 'A'; "%zz" stays three characters.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

// The five entities of XML; a server writes "&amp;" for a '&' in a name.
std::string EntitiesDecoded(const std::string& text)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string decoded;
    // A single pass, so decoded text is not read again: "&amp;lt;" becomes "&lt;" and not '<'.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                const std::string name(entity);
                if (text.compare(i, name.size(), name) == 0) {
                    decoded += c;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            decoded += text[i++];
    }
    return decoded;
}

// The path of an href, which may be a whole address or a path.
std::string PathOf(const std::string& href)
{
    const auto scheme = href.find("://");
    if (scheme == std::string::npos)
        return href;
    const auto slash = href.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : href.substr(slash);
}

std::string WithoutTrailingSlash(std::string path)
{
    // The root "/" keeps its slash, so it does not turn into an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::vector<std::string> NamesOfPlainListing(const std::string& body)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < body.size()) {
        auto end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line != "." && line != "..")
            names.push_back(std::move(line));
        start = end + 1;
    }
    return names;
}

std::vector<std::string> NamesOfDavListing(const std::string& body, const std::string& folderPath)
{
    std::vector<std::string> names;
    const std::string folder = WithoutTrailingSlash(PercentDecoded(folderPath));
    std::size_t at = 0;
    for (;;) {
        // An href element with any namespace prefix: <D:href>, <d:href>, <href>.
        const auto open = body.find("href>", at);
        if (open == std::string::npos)
            break;
        at = open + 5;
        // The search also hits closing tags, among them the one that the previous round stopped
        // at; the '/' after '<' tells them apart.
        const auto lt = body.rfind('<', open);
        if (lt == std::string::npos || body[lt + 1] == '/')
            continue;
        const std::string prefix = body.substr(lt + 1, open - lt - 1);
        if (!prefix.empty() && prefix.back() != ':')
            continue; // another element whose name ends in "href"
        const auto close = body.find("</" + prefix + "href>", at);
        if (close == std::string::npos)
            break;
        std::string href = body.substr(at, close - at);
        at = close;
        const auto first = href.find_first_not_of(" \t\r\n");
        const auto last = href.find_last_not_of(" \t\r\n");
        href = first == std::string::npos ? "" : href.substr(first, last - first + 1);
        // The order matters: entities belong to the XML around the address, percent escapes to the
        // address itself. A file named "a&lt;" may arrive as "a%26lt;", and decoding the percent
        // sign first would end in "a<".
        const std::string path =
            WithoutTrailingSlash(PercentDecoded(PathOf(EntitiesDecoded(href))));
        if (path == folder || path.empty())
            continue;
        const auto slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace http
