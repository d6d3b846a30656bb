#pragma once

// SSH host keys in the forms people and OpenSSH's client read: the SHA256 fingerprint
// OpenSSH prints, and the known hosts line it accepts.

#include "net/HttpEngine.h"

#include <string>
#include <string_view>

namespace http {

std::string Base64(std::string_view bytes, bool padded = true);
// Empty when the text is not base64.
std::string FromBase64(std::string_view text);

// The key as the server sends it (its wire blob): its type from the blob's first field,
// its base64 and its fingerprint "SHA256:" + unpadded base64 of the blob's digest.
HostKey HostKeyFromBlob(std::string_view blob);

// "host" for port 22, "[host]:port" otherwise, as OpenSSH names a server.
std::string KnownHostsName(const std::string& host, int port);

// Appends "NAME TYPE BASE64" to the file, making it (and its folder, private) when
// missing. False with error filled in when it cannot be written.
bool AppendKnownHost(const std::string& file, const std::string& host, int port, const HostKey& key,
                     std::string& error);

} // namespace http
