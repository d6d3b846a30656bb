/*
 * Reads an address into its parts with libcurl's URL parser and sorts out the ones that can't be
 * used. ReadAddress runs its checks on the raw text first, then lets libcurl parse it and copies
 * the parts out one by one. On request it also decodes the path and checks the decoded bytes
 * again. A problem found midway returns at once, leaving the fields read so far filled.
 */
#include "net/Address.h"

#include "net/Transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace http {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part that is absent or can't be read comes back as an empty string, so callers can't tell the
// two apart. libcurl allocates the text, hence the copy and curl_free.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    std::string value;
    if (curl_url_get(url, part, &text, flags) == CURLUE_OK && text)
        value = text;
    curl_free(text);
    return value;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "%0D" and the like become their byte; a '%' not followed by two hex digits stays.
std::string PercentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "a%4" the '%' stays. "%4a" gives 4 * 16 + 10 =
        // 74, the letter J.
        const int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace

std::string Address::HostPort() const
{
    std::string key = host;
    std::transform(key.begin(), key.end(), key.begin(), Lower);
    return key + ':' + std::to_string(port);
}

bool HoldsControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

AddressProblem ReadAddress(std::string_view text, Address& address, bool decodePath)
{
    address = Address();
    if (text.empty())
        return AddressProblem::Empty;
    // Tested before the control characters, which include the zero byte and would hide this more
    // exact answer.
    if (text.find('\0') != std::string_view::npos)
        return AddressProblem::ZeroByte;
    if (HoldsControlCharacter(text))
        return AddressProblem::ControlCharacter;
    const auto schemeEnd = text.find("://");
    if (schemeEnd != std::string_view::npos) {
        address.scheme = std::string(text.substr(0, schemeEnd));
        std::transform(address.scheme.begin(), address.scheme.end(), address.scheme.begin(), Lower);
    }
    // libcurl would take "http:///a.jpg" as the host a.jpg and go looking for it.
    const std::size_t authority = schemeEnd + 3;
    if (schemeEnd == std::string_view::npos || authority >= text.size() || text[authority] == '/' ||
        text[authority] == '?' || text[authority] == '#')
        return AddressProblem::Invalid;

    std::unique_ptr<CURLU, UrlDeleter> url(GlobalInitOnce() ? curl_url() : nullptr);
    const std::string copy(text);
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return AddressProblem::Invalid;
    address.host = Part(url.get(), CURLUPART_HOST);
    const std::string port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    // A scheme libcurl has no default port for leaves 0 unless the address names a port, and is
    // then refused below.
    address.port = port.empty() ? 0 : std::atoi(port.c_str());
    if (address.host.empty() || address.port <= 0)
        return AddressProblem::Invalid;
    address.path = Part(url.get(), CURLUPART_PATH);
    if (address.path.empty())
        address.path = "/";
    address.credentials =
        !Part(url.get(), CURLUPART_USER).empty() || !Part(url.get(), CURLUPART_PASSWORD).empty();
    address.queryOrFragment =
        !Part(url.get(), CURLUPART_QUERY).empty() || !Part(url.get(), CURLUPART_FRAGMENT).empty();
    const std::string whole = Part(url.get(), CURLUPART_URL);
    address.origin = whole.substr(0, whole.find('/', whole.find("://") + 3));
    if (decodePath) {
        address.decodedPath = PercentDecoded(address.path);
        // "%00" and "%0D" pass the checks on the raw text and show up only here. Decoding runs
        // once: "%250D" becomes the harmless text "%0D".
        if (address.decodedPath.find('\0') != std::string::npos)
            return AddressProblem::ZeroByte;
        if (HoldsControlCharacter(address.decodedPath))
            return AddressProblem::ControlCharacter;
    }
    return AddressProblem::None;
}

} // namespace http
