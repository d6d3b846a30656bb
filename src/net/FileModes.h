#pragma once

// The permission bits of a file as an sftp server's long listing shows them: OpenSSH writes
// each entry as ls -l does ("-rw-r-----    1 root     daemon   5 Dec 18 08:00 channel.xml").

#include <string>

namespace http {

// The bits (0 to 0777) of the regular file name in the listing; -1 when it holds none by that
// name.
int ModeInLongListing(const std::string& listing, const std::string& name);

} // namespace http
