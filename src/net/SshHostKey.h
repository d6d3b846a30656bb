#pragma once

// SSH host keys in the forms people and OpenSSH read: the SHA256 fingerprint OpenSSH prints,
// and the known hosts file, whose entries OpenSSH's client (and libssh2) accepts.

#include "net/HttpEngine.h"

#include <string>
#include <string_view>

namespace http {

std::string Base64(std::string_view bytes, bool padded = true);
// Empty when the text is not base64.
std::string FromBase64(std::string_view text);

// Whether OpenSSH knows keys of this type ("ssh-ed25519", "ecdsa-sha2-nistp256", ...).
bool KnownKeyType(std::string_view type);

// The key as the server sends it (its wire blob): its type from the blob's first field
// (empty when OpenSSH knows no such type), its base64 and its fingerprint "SHA256:" +
// unpadded base64 of the blob's digest.
HostKey HostKeyFromBlob(std::string_view blob);

// How OpenSSH names a server: "host" for port 22, "[host]:port" otherwise. host may be given
// as an address writes it ("[::1]" for IPv6).
std::string KnownHostsName(const std::string& host, int port);

// The name hashed as OpenSSH's HashKnownHosts writes it: "|1|" base64(salt) "|"
// base64(HMAC-SHA1(salt, name)). An empty salt takes a fresh random one.
std::string HashedHostName(const std::string& name, std::string_view salt = {});

// Whether the file holds an entry for the server with this key, plain or hashed.
bool KnownHostListed(const std::string& file, const std::string& host, int port,
                     const HostKey& key);
// Whether the file holds any entry for the server, whatever its key.
bool KnownHostNamed(const std::string& file, const std::string& host, int port);

// The command that removes the server's entries from the file, as a person types it:
// "ssh-keygen -R '[host]:port' -f FILE" (the bare host for port 22).
std::string ForgetHostCommand(const std::string& file, const std::string& host, int port);

// Appends "HASHED-NAME TYPE BASE64" to the file, making it (and its folder, private) when
// missing; nothing when the entry is there already. False with error filled in when the key
// is not one OpenSSH reads or the file cannot be written.
bool AppendKnownHost(const std::string& file, const std::string& host, int port, const HostKey& key,
                     std::string& error);

} // namespace http
