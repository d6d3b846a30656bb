#include "net/SshHostKey.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace http {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c)
{
    const char* at = std::strchr(kAlphabet, c);
    return c != '\0' && at ? static_cast<int>(at - kAlphabet) : -1;
}

} // namespace

std::string Base64(std::string_view bytes, bool padded)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                                  static_cast<unsigned char>(bytes[i + 2]));
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kAlphabet[(n >> shift) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += kAlphabet[(n >> 18) & 63];
        text += kAlphabet[(n >> 12) & 63];
        if (rest == 2)
            text += kAlphabet[(n >> 6) & 63];
        if (padded)
            text.append(3 - rest, '=');
    }
    return text;
}

std::string FromBase64(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string bytes;
    std::uint32_t n = 0;
    int bits = 0;
    for (char c : text) {
        const int value = Sextet(c);
        if (value < 0)
            return {};
        n = n << 6 | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((n >> bits) & 0xff);
        }
    }
    return bytes;
}

HostKey HostKeyFromBlob(std::string_view blob)
{
    HostKey key;
    if (blob.size() >= 4) {
        const std::size_t length =
            static_cast<unsigned char>(blob[0]) << 24 | static_cast<unsigned char>(blob[1]) << 16 |
            static_cast<unsigned char>(blob[2]) << 8 | static_cast<unsigned char>(blob[3]);
        if (length <= blob.size() - 4)
            key.type = std::string(blob.substr(4, length));
    }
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
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

bool AppendKnownHost(const std::string& file, const std::string& host, int port, const HostKey& key,
                     std::string& error)
{
    if (key.type.empty() || key.base64.empty()) {
        error = "the server's key could not be read";
        return false;
    }
    const auto slash = file.rfind('/');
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
    line += KnownHostsName(host, port) + " " + key.type + " " + key.base64 + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (!written)
        error = file + ": " + std::strerror(errno);
    ::close(fd);
    return written;
}

} // namespace http
