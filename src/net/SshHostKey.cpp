/*
 * Turns a server's raw SSH key into printable form and looks up or adds that server's line in a
 * known hosts file. Both lookups run through AnyEntry, which reads the file line by line and lets
 * NamesServer compare the hosts field, either as plain names or by recomputing a salted hash.
 * Reading, appending and the removal command all take the server's name from KnownHostsName, so
 * the three agree on its spelling. AppendKnownHost looks before it writes. No state is kept
 * between calls: the file is opened again each time.
 */
#include "net/SshHostKey.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace http {

namespace {

// The host key types of OpenSSH 9 (ssh -Q key, without certificates).
constexpr std::array<std::string_view, 8> kKeyTypes = {
    "ssh-ed25519",
    "ssh-rsa",
    "ecdsa-sha2-nistp256",
    "ecdsa-sha2-nistp384",
    "ecdsa-sha2-nistp521",
    "sk-ssh-ed25519@openssh.com",
    "sk-ecdsa-sha2-nistp256@openssh.com",
    "ssh-dss",
};

constexpr std::size_t kSaltBytes = 20; // SHA-1's size, as OpenSSH takes it

// The salt goes in as the key and the host name as the text. A failure gives an empty string,
// which NamesServer cannot mistake for a match because it requires a stored hash that is not
// empty.
std::string HmacSha1(std::string_view key, std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length))
        return {};
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::string LowerCase(std::string text)
{
    // Only A to Z change, whatever the locale, so the name that gets hashed is the same on every
    // machine.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// One hosts field of a line: "|1|salt|hash" or a comma list of names.
bool NamesServer(const std::string& field, const std::string& name)
{
    // A hash cannot be turned back into a name, so the name is hashed again with this entry's own
    // salt and the results compared. It must already be in the form KnownHostsName gives, since
    // one differing letter case changes the whole hash.
    if (field.rfind("|1|", 0) == 0) {
        const auto bar = field.find('|', 3);
        if (bar == std::string::npos)
            return false;
        const std::string salt = FromBase64(std::string_view(field).substr(3, bar - 3));
        const std::string hash = FromBase64(std::string_view(field).substr(bar + 1));
        return !salt.empty() && !hash.empty() && HmacSha1(salt, name) == hash;
    }
    std::istringstream names(field);
    std::string entry;
    while (std::getline(names, entry, ',')) {
        if (LowerCase(entry) == name)
            return true;
    }
    return false;
}

} // namespace

std::string Base64(std::string_view bytes, bool padded)
{
    // Each started group of three bytes takes four characters, and EVP_EncodeBlock adds a zero
    // byte after them: 20 bytes need 4 * 7 + 1 = 29. The resize below drops that zero again.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    if (!padded) {
        while (!text.empty() && text.back() == '=')
            text.pop_back();
    }
    return text;
}

std::string FromBase64(std::string_view text)
{
    // OpenSSL reads whole groups of four; unpadded text gets its padding back.
    std::string padded(text);
    while (!padded.empty() && padded.back() == '=')
        padded.pop_back();
    // A 20-byte hash is 28 characters with one '='. Stripped to 27, it misses 1; decoding gives 21
    // bytes, and taking off 1 leaves 20.
    const std::size_t missing = (4 - padded.size() % 4) % 4;
    // One character left over carries only six bits, too few for a byte, so no valid text has this
    // length.
    if (missing == 3)
        return {};
    padded.append(missing, '=');
    std::string bytes(padded.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(padded.data()),
                                       static_cast<int>(padded.size()));
    if (length < 0)
        return {};
    // EVP_DecodeBlock counts the bytes that stand for the padding as well.
    bytes.resize(static_cast<std::size_t>(length) - missing);
    return bytes;
}

bool KnownKeyType(std::string_view type)
{
    return std::find(kKeyTypes.begin(), kKeyTypes.end(), type) != kKeyTypes.end();
}

HostKey HostKeyFromBlob(std::string_view blob)
{
    HostKey key;
    if (blob.size() >= 4) {
        // The blob opens with a four-byte length, highest byte first: 0, 0, 0, 11 is followed by
        // the 11 characters of "ssh-ed25519". The size check above keeps the subtraction below
        // from wrapping.
        const std::size_t length =
            static_cast<unsigned char>(blob[0]) << 24 | static_cast<unsigned char>(blob[1]) << 16 |
            static_cast<unsigned char>(blob[2]) << 8 | static_cast<unsigned char>(blob[3]);
        if (length <= blob.size() - 4 && KnownKeyType(blob.substr(4, length)))
            key.type = std::string(blob.substr(4, length));
    }
    // Filled in for an unknown type too, so such a key can still be shown by its fingerprint;
    // callers tell it by the empty type.
    key.base64 = Base64(blob);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(blob.data(), blob.size(), digest, &digestLength, EVP_sha256(), nullptr) == 1)
        key.fingerprint =
            "SHA256:" +
            Base64(std::string_view(reinterpret_cast<char*>(digest), digestLength), false);
    return key;
}

std::string KnownHostsName(const std::string& host, int port)
{
    // An address writes an IPv6 host in brackets; OpenSSH names it without them, and adds
    // its own around name and port.
    std::string name = host.size() > 2 && host.front() == '[' && host.back() == ']'
                           ? host.substr(1, host.size() - 2)
                           : host;
    name = LowerCase(name);
    // "[::1]" with port 22 becomes "::1", and with port 2222 "[::1]:2222".
    return port == 22 ? name : "[" + name + "]:" + std::to_string(port);
}

std::string HashedHostName(const std::string& name, std::string_view salt)
{
    std::string chosen(salt);
    if (chosen.empty()) {
        chosen.resize(kSaltBytes);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(chosen.data()),
                       static_cast<int>(chosen.size())) != 1)
            return {};
    }
    return "|1|" + Base64(chosen) + "|" + Base64(HmacSha1(chosen, name));
}

namespace {

// Whether an entry for the server takes the key; an empty type takes any key.
bool AnyEntry(const std::string& file, const std::string& host, int port, const HostKey& key)
{
    const std::string name = KnownHostsName(host, port);
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hosts, type, base64;
        // Lines with fewer than three fields are skipped, blank ones included. A marker such as
        // "@revoked" comes before the hosts field and would shift the others by one.
        if (!(fields >> hosts >> type >> base64) || hosts.front() == '#' || hosts.front() == '@')
            continue;
        const bool keyMatches = key.type.empty() || (type == key.type && base64 == key.base64);
        if (keyMatches && NamesServer(hosts, name))
            return true;
    }
    return false;
}

// A word for a POSIX shell: as it is when nothing in it is special, else in single quotes.
std::string ShellWord(const std::string& word)
{
    // An empty word needs quotes or it would vanish from the command. Brackets are not in the
    // list, so "[host]:2222" is quoted and the shell does not take it as a file pattern.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+:@%,=", c);
    });
    if (plain)
        return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

bool KnownHostListed(const std::string& file, const std::string& host, int port, const HostKey& key)
{
    // Without the test for an empty type, a key of unknown type would match any entry of the
    // server.
    return !key.type.empty() && AnyEntry(file, host, port, key);
}

bool KnownHostNamed(const std::string& file, const std::string& host, int port)
{
    return AnyEntry(file, host, port, HostKey());
}

std::string ForgetHostCommand(const std::string& file, const std::string& host, int port)
{
    return "ssh-keygen -R " + ShellWord(KnownHostsName(host, port)) + " -f " + ShellWord(file);
}

bool AppendKnownHost(const std::string& file, const std::string& host, int port, const HostKey& key,
                     std::string& error)
{
    if (key.type.empty() || key.base64.empty()) {
        error = "the server's key is not of a type OpenSSH knows";
        return false;
    }
    // Said Yes twice, or by two windows: the line is there already.
    if (KnownHostListed(file, host, port, key))
        return true;
    // Each call draws a new salt, so two lines for one server never look alike; that is why the
    // duplicate check above goes through the hash instead of comparing text.
    const std::string hashed = HashedHostName(KnownHostsName(host, port));
    if (hashed.empty()) {
        error = "no random bytes for the host's entry";
        return false;
    }
    const auto slash = file.rfind('/');
    // A file directly under "/" has no folder to make. The result of mkdir is not looked at: the
    // folder usually exists, and a real failure shows when the file is opened.
    if (slash != std::string::npos && slash > 0)
        ::mkdir(file.substr(0, slash).c_str(), 0700); // ~/.ssh, when there is none yet
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    // A file whose last line has no end yet gets one, so the new entry starts a line.
    std::string line;
    struct stat info {};
    // The descriptor above can only write, so the last byte is read through a second one. If it
    // cannot be read, last stays a line break and nothing is put before the entry.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        char last = '\n';
        if (reader >= 0) {
            if (::pread(reader, &last, 1, info.st_size - 1) != 1)
                last = '\n';
            ::close(reader);
        }
        if (last != '\n')
            line += '\n';
    }
    line += hashed + " " + key.type + " " + key.base64 + "\n";
    // The missing line break and the entry go out in one write, which O_APPEND places at the
    // file's current end even if another program has added to it meanwhile.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (!written)
        error = file + ": " + std::strerror(errno);
    ::close(fd);
    return written;
}

} // namespace http
