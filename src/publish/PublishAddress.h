#pragma once

// The upload address of a publish, read once: which protocol, which server and folder, and
// the file's name; and the names a publish makes beside the file.

#include "net/RemoteFolder.h"

#include <string>

namespace publish {

struct UploadAddress {
    http::FolderAddress folder; // the login fields stay empty here
    std::string name;           // the file's name (decoded)

    const std::string& host() const { return folder.host; }
    int port() const { return folder.port; }
    bool Plain() const { return folder.Plain(); }
};

// Reads "sftp://host[:port]/path/file.xml", "ftps://...", "ftp://...", "https://..." or
// "http://...". False, with error set to a sentence for the user, when it is not one.
// User names and passwords inside the address are refused: they belong in their fields.
bool ParseUploadAddress(const std::string& text, UploadAddress& address, std::string& error);

// The server a password goes to, as the user's consent to a readable one names it:
// "scheme://user@host:port", lower case but for the user. Empty for an address that is not
// plain ftp or http, or not an upload address at all.
std::string PlainServer(const std::string& uploadAddress, const std::string& user);

// A name for a file a publish makes beside name: hidden, and never the same twice, so that
// one publish cannot take or remove another's ("temporary", "replaced").
std::string HiddenName(const std::string& name, const char* purpose);

} // namespace publish
