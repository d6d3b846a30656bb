#pragma once

// The names in a folder on a server, read from the body of a listing request (Method::List):
// one name a line over sftp and ftp, a WebDAV multistatus answer to PROPFIND otherwise.

#include <string>
#include <vector>

namespace http {

// The names of a name-only listing ("NLST" over ftp, the sftp names), without "." and "..".
std::vector<std::string> NamesOfPlainListing(const std::string& body);

// The names below folderPath (as the request named it: "/site/pictures/") in a PROPFIND
// answer of depth 1: each href's last part, percent-decoded; the folder's own entry left out.
std::vector<std::string> NamesOfDavListing(const std::string& body, const std::string& folderPath);

} // namespace http
