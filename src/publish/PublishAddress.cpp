/*
 * Splits an upload address into protocol, server, folder and file name, and builds the hidden
 * names a publish uses beside that file. The parser lowers the scheme, maps it to a protocol and
 * to the scheme libcurl expects, has http::ReadAddress take the rebuilt text apart, and cuts the
 * last path segment off as the name. PlainServer runs the same parser, so it gives a server only
 * for an address that also parses for an upload.
 */
#include "publish/PublishAddress.h"

#include "net/Address.h"

#include <random>

namespace publish {

namespace {

// Expects scheme in lower case already. On false, protocol is untouched, but curlScheme has taken
// the unknown scheme.
bool Scheme(const std::string& scheme, http::FileProtocol& protocol, std::string& curlScheme)
{
    curlScheme = scheme;
    if (scheme == "sftp")
        protocol = http::FileProtocol::Sftp;
    else if (scheme == "ftps") {
        protocol = http::FileProtocol::Ftps;
        curlScheme = "ftp"; // libcurl's ftps:// is implicit TLS; explicit TLS is ftp + AUTH TLS
    } else if (scheme == "ftp")
        protocol = http::FileProtocol::Ftp;
    else if (scheme == "https")
        protocol = http::FileProtocol::WebDav;
    else if (scheme == "http")
        protocol = http::FileProtocol::WebDavPlain;
    else
        return false;
    return true;
}

} // namespace

bool ParseUploadAddress(const std::string& text, UploadAddress& address, std::string& error)
{
    address = UploadAddress();
    // Without "://" the scheme is empty and Scheme refuses it, so the substr(schemeEnd) further
    // down is not reached with npos, where it would throw.
    const auto schemeEnd = text.find("://");
    std::string scheme = schemeEnd == std::string::npos ? "" : text.substr(0, schemeEnd);
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string curlScheme;
    if (!Scheme(scheme, address.folder.protocol, curlScheme)) {
        error = "The upload address must start with sftp://, ftps://, ftp://, https:// or http://.";
        return false;
    }
    http::Address read;
    switch (http::ReadAddress(curlScheme + text.substr(schemeEnd), read, true)) {
    case http::AddressProblem::None:
        break;
    case http::AddressProblem::ZeroByte:
    case http::AddressProblem::ControlCharacter:
        // Also once decoded: "%0D%0A" would end up in the server's commands.
        error = "The upload address holds a control character.";
        return false;
    default:
        error = "The upload address is not a valid address.";
        return false;
    }
    if (read.credentials) {
        error = "Put the user name and the password in their own fields, not in the upload "
                "address.";
        return false;
    }
    if (read.queryOrFragment) {
        error = "The upload address may not hold a query (?) or a fragment (#).";
        return false;
    }
    // The two paths need their own offsets, since decoding shortens the text: the last slash of
    // "/a%20b/c.xml" is at 6, that of "/a b/c.xml" at 4.
    const auto slash = read.path.rfind('/');
    const auto decodedSlash = read.decodedPath.rfind('/');
    address.name = read.decodedPath.substr(decodedSlash + 1);
    if (slash + 1 == read.path.size() || address.name.empty() || address.name == "." ||
        address.name == "..") {
        error = "The upload address must name the server and the file, like "
                "sftp://example.com/var/www/channel.xml.";
        return false;
    }
    address.folder.host = read.host;
    address.folder.port = read.port;
    // Both folder forms keep their final slash: "/www/channel.xml" gives "/www/" and the name
    // "channel.xml".
    address.folder.path = read.decodedPath.substr(0, decodedSlash + 1);
    address.folder.url = read.origin + read.path.substr(0, slash + 1);
    return true;
}

std::string PlainServer(const std::string& uploadAddress, const std::string& user)
{
    UploadAddress address;
    std::string error;
    if (!ParseUploadAddress(uploadAddress, address, error) || !address.Plain())
        return {};
    std::string host = address.folder.host;
    // Host names ignore case, so "Example.COM" and "example.com" must give the same text; the user
    // name is left as typed.
    for (char& c : host)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const char* scheme = address.folder.protocol == http::FileProtocol::Ftp ? "ftp" : "http";
    return std::string(scheme) + "://" + user + "@" + host + ":" +
           std::to_string(address.folder.port);
}

std::string HiddenName(const std::string& name, const char* purpose)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // sizeof counts the closing zero byte: 37 less 2 makes 35, the index of '9', and both ends of
    // the distribution are included.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::string token;
    for (int i = 0; i < 16; ++i)
        token += kLetters[pick(generator)];
    return "." + name + "." + token + "." + purpose;
}

} // namespace publish
