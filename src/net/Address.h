#pragma once

// An address read once, the way libcurl reads it. The engine's refusals and the upload
// address of a publish both go through this one reading, so that what one accepts the other
// does not read differently.

#include <string>
#include <string_view>

namespace http {

enum class AddressProblem {
    None,
    Empty,
    ZeroByte,         // libcurl sees a C string: it would ask for a shorter address
    ControlCharacter, // as written, or once percent-decoded where the path is decoded
    Invalid,          // no host, a bad port, or nothing libcurl reads as an address
};

struct Address {
    std::string scheme;       // lower case; known before any problem after the control characters
    std::string host;         // as libcurl names it: "example.com", "[::1]"
    int port = 0;             // the scheme's default where the address names none
    std::string path;         // as written (percent-encoded), "/" at least
    std::string decodedPath;  // filled only when decoding was asked for
    std::string origin;       // "scheme://host[:port]" as libcurl writes it
    bool credentials = false; // a user name or password inside the address
    bool queryOrFragment = false; // "?..." or "#..."

    // "host:port", lower case: the server an address stands for.
    std::string HostPort() const;
};

// Reads text. decodePath also percent-decodes the path and refuses control characters in it:
// a file transfer hands the decoded path to the server's commands.
AddressProblem ReadAddress(std::string_view text, Address& address, bool decodePath = false);

// Whether the text holds a byte under 0x20 or 0x7f.
bool HoldsControlCharacter(std::string_view text);

} // namespace http
