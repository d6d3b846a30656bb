#pragma once

// The upload address of a publish, read once: which protocol, which server, which folder
// and file, and the addresses and paths of the names used beside the file.

#include <string>

namespace publish {

enum class Protocol {
    Sftp,
    Ftps,        // ftps://: ftp with explicit TLS (AUTH TLS)
    Ftp,         // plain: the password crosses the network readable
    WebDav,      // https://
    WebDavPlain, // http://: readable like plain ftp
};

struct UploadAddress {
    Protocol protocol = Protocol::Sftp;
    std::string host;
    int port = 0;
    std::string folderUrl; // the address libcurl takes for the folder, ending in '/'
    std::string folder;    // the folder's path as the server names it (decoded), ending in '/'
    std::string name;      // the file's name (decoded)

    // The address of a file in the folder (name as given, encoded here).
    std::string UrlOf(const std::string& fileName) const;
    // The path of a file in the folder for a server command.
    std::string PathOf(const std::string& fileName) const { return folder + fileName; }
    bool Plain() const { return protocol == Protocol::Ftp || protocol == Protocol::WebDavPlain; }
    bool Ssh() const { return protocol == Protocol::Sftp; }
    bool Ftp() const { return protocol == Protocol::Ftp || protocol == Protocol::Ftps; }
};

// Reads "sftp://host[:port]/path/file.xml", "ftps://...", "ftp://...", "https://..." or
// "http://...". False, with error set to a sentence for the user, when it is not one.
// User names and passwords inside the address are refused: they belong in their fields.
bool ParseUploadAddress(const std::string& text, UploadAddress& address, std::string& error);

// The temporary name an upload goes to and the name the old file is moved aside to: hidden
// beside the file, so the folder's listing and the public address are never touched.
std::string TemporaryName(const std::string& name);
std::string AsideName(const std::string& name);

} // namespace publish
