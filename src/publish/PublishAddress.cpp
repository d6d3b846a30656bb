#include "publish/PublishAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace publish {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    std::string value;
    if (curl_url_get(url, part, &text, flags) == CURLUE_OK && text)
        value = text;
    curl_free(text);
    return value;
}

std::string Encoded(const std::string& name)
{
    char* text = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()));
    std::string value = text ? text : "";
    curl_free(text);
    return value;
}

} // namespace

std::string UploadAddress::UrlOf(const std::string& fileName) const
{
    return folderUrl + Encoded(fileName);
}

bool ParseUploadAddress(const std::string& text, UploadAddress& address, std::string& error)
{
    address = UploadAddress();
    const auto schemeEnd = text.find("://");
    std::string scheme = schemeEnd == std::string::npos ? "" : text.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string curlScheme = scheme;
    if (scheme == "sftp")
        address.protocol = Protocol::Sftp;
    else if (scheme == "ftps") {
        address.protocol = Protocol::Ftps;
        curlScheme = "ftp"; // libcurl's ftps:// is implicit TLS; explicit TLS is ftp + AUTH TLS
    } else if (scheme == "ftp")
        address.protocol = Protocol::Ftp;
    else if (scheme == "https")
        address.protocol = Protocol::WebDav;
    else if (scheme == "http")
        address.protocol = Protocol::WebDavPlain;
    else {
        error = "The upload address must start with sftp://, ftps://, ftp://, https:// or http://.";
        return false;
    }
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            error = "The upload address holds a control character.";
            return false;
        }
    }
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    const std::string rest = text.substr(schemeEnd);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, (curlScheme + rest).c_str(),
                             CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        error = "The upload address is not a valid address.";
        return false;
    }
    if (!Part(url.get(), CURLUPART_USER).empty() || !Part(url.get(), CURLUPART_PASSWORD).empty()) {
        error = "Put the user name and the password in their own fields, not in the upload "
                "address.";
        return false;
    }
    if (!Part(url.get(), CURLUPART_QUERY).empty() || !Part(url.get(), CURLUPART_FRAGMENT).empty()) {
        error = "The upload address may not hold a query (?) or a fragment (#).";
        return false;
    }
    address.host = Part(url.get(), CURLUPART_HOST);
    const std::string port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    address.port = port.empty() ? 0 : std::atoi(port.c_str());
    const std::string path = Part(url.get(), CURLUPART_PATH);
    const auto slash = path.rfind('/');
    if (address.host.empty() || address.port <= 0 || slash == std::string::npos ||
        slash + 1 == path.size()) {
        error = "The upload address must name the server and the file, like "
                "sftp://example.com/var/www/channel.xml.";
        return false;
    }
    std::string decoded = Part(url.get(), CURLUPART_PATH, CURLU_URLDECODE);
    const auto decodedSlash = decoded.rfind('/');
    address.folder = decoded.substr(0, decodedSlash + 1);
    address.name = decoded.substr(decodedSlash + 1);
    if (address.name.empty() || address.name == "." || address.name == ".." ||
        decoded.find('\0') != std::string::npos) {
        error = "The upload address must end in the file's name.";
        return false;
    }
    const std::string host = Part(url.get(), CURLUPART_URL);
    const auto pathStart = host.find('/', host.find("://") + 3);
    address.folderUrl = host.substr(0, pathStart) + path.substr(0, slash + 1);
    return true;
}

std::string TemporaryName(const std::string& name)
{
    return "." + name + ".publishing";
}

std::string AsideName(const std::string& name)
{
    return "." + name + ".replaced";
}

} // namespace publish
