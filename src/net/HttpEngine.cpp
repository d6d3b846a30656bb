#include "net/HttpEngine.h"

#include "net/SshHostKey.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace http {

namespace {

bool GlobalInitOnce()
{
    // A function-local static is initialised exactly once even when the first requests
    // come from several threads at the same time.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// libcurl reads 0 as "no limit"; a caller's zero or negative bound must never mean
// waiting forever.
long ToCurlMilliseconds(std::chrono::milliseconds bound)
{
    return bound.count() < 1 ? 1L : static_cast<long>(bound.count());
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// Text from a server ends up in a report line: no line breaks or other controls, and
// no more than a line's worth.
std::string OneLine(std::string_view text)
{
    constexpr std::size_t kMaxLength = 300;
    std::string line;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            line += c;
    }
    const auto first = line.find_first_not_of(' ');
    const auto last = line.find_last_not_of(' ');
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (line.size() > kMaxLength)
        line = line.substr(0, kMaxLength) + "…";
    return line;
}

std::string SizeText(std::size_t bytes)
{
    constexpr std::size_t kMB = 1024 * 1024;
    constexpr std::size_t kKB = 1024;
    if (bytes >= kMB && bytes % kMB == 0)
        return std::to_string(bytes / kMB) + " MB";
    if (bytes >= kKB && bytes % kKB == 0)
        return std::to_string(bytes / kKB) + " KB";
    return std::to_string(bytes) + " bytes";
}

// What the header callback learns about the final response.
struct ResponseHead {
    std::string statusLine; // "404 Not Found"
    std::string location;
    bool hasLocation = false;
    std::string lastModified;
    // libcurl takes a connection closed before the blank line as the end of the head; a
    // head cut short is a failed read all the same.
    bool ended = false;
};

// libcurl hands over the head of every response, interim 100s and followed redirects
// included; a status line starts a new response, so only the final one counts.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* userdata) noexcept
{
    auto* head = static_cast<ResponseHead*>(userdata);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (StartsWithNoCase(line, "http/")) {
        *head = ResponseHead();
        const auto space = line.find(' ');
        head->statusLine = space == std::string_view::npos ? "" : OneLine(line.substr(space + 1));
    } else if (StartsWithNoCase(line, "location:")) {
        head->hasLocation = true;
        head->location = OneLine(line.substr(9));
    } else if (StartsWithNoCase(line, "last-modified:")) {
        head->lastModified = OneLine(line.substr(14));
    } else if (line == "\r\n" || line == "\n") {
        head->ended = true;
    }
    return length;
}

struct Transfer {
    RequestId id = 0;
    Request request;
    std::function<void(Result)> done;
    std::string hostKey;
    CURL* easy = nullptr;
    ResponseHead head;
    std::string body;
    bool tooLarge = false;
    // Upload only.
    std::size_t sent = 0;
    curl_slist* commands = nullptr;
    curl_slist* headers = nullptr;
    bool hostKeyChecked = false;
    UploadFailure hostKeyFailure = UploadFailure::None;
    HostKey serverKey;

    ~Transfer()
    {
        curl_slist_free_all(commands);
        curl_slist_free_all(headers);
    }
};

size_t OnUploadRead(char* buffer, size_t size, size_t count, void* userdata) noexcept
{
    auto* transfer = static_cast<Transfer*>(userdata);
    const std::string& bytes = *transfer->request.upload;
    const std::size_t length = std::min(size * count, bytes.size() - transfer->sent);
    std::memcpy(buffer, bytes.data() + transfer->sent, length);
    transfer->sent += length;
    return length;
}

// An HTTP upload is sent again after an authentication challenge or a redirect.
int OnUploadSeek(void* userdata, curl_off_t offset, int origin) noexcept
{
    auto* transfer = static_cast<Transfer*>(userdata);
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::size_t>(offset) > transfer->request.upload->size())
        return CURL_SEEKFUNC_CANTSEEK;
    transfer->sent = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

int OnUploadProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t total,
                     curl_off_t now) noexcept
{
    auto* transfer = static_cast<Transfer*>(userdata);
    if (transfer->request.progress) {
        try {
            transfer->request.progress(static_cast<std::uint64_t>(now),
                                       static_cast<std::uint64_t>(total));
        } catch (...) {
        }
    }
    return 0;
}

// Known: go on. New or changed: refuse, and tell the caller which key the server showed,
// so that a new key can be put to the user and a changed one named in the error. The
// worker never waits for a person.
int OnHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match,
              void* userdata) noexcept
{
    auto* transfer = static_cast<Transfer*>(userdata);
    transfer->hostKeyChecked = true;
    try {
        if (found) {
            const std::string blob =
                found->len > 0 ? std::string(found->key, found->len) : FromBase64(found->key);
            transfer->serverKey = HostKeyFromBlob(blob);
        }
    } catch (...) {
    }
    switch (match) {
    case CURLKHMATCH_OK:
        return CURLKHSTAT_FINE;
    case CURLKHMATCH_MISSING:
        transfer->hostKeyFailure = UploadFailure::HostKeyUnknown;
        return CURLKHSTAT_REJECT;
    default:
        transfer->hostKeyFailure = UploadFailure::HostKeyChanged;
        return CURLKHSTAT_REJECT;
    }
}

// HEAD carries no body, but a server may send bytes anyway; without a writer of our own
// libcurl would copy them to stdout.
size_t OnBody(char* data, size_t size, size_t count, void* userdata) noexcept
{
    auto* transfer = static_cast<Transfer*>(userdata);
    const std::size_t length = size * count;
    if (transfer->request.method != Method::Fetch)
        return length;
    if (transfer->body.size() + length > transfer->request.maxBytes) {
        transfer->tooLarge = true;
        return 0; // a short count aborts the transfer
    }
    try {
        transfer->body.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

// Reads the address the way libcurl will, and names its host and port: transfers are
// limited per host, and different ports stand for different servers.
bool ParseAddress(const Request& request, Result& result, std::string& hostKey)
{
    const std::string& url = request.url;
    result = Result();
    if (url.empty()) {
        result.reason = "empty address";
        return false;
    }
    // libcurl sees a C string: an embedded zero would make it ask for, and name as Referer,
    // a shorter address than the one given.
    if (url.find('\0') != std::string::npos) {
        result.reason = "the address holds a zero byte";
        return false;
    }
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            result.reason = "the address holds a control character";
            return false;
        }
    }
    const auto schemeEnd = url.find("://");
    std::string scheme = schemeEnd == std::string::npos ? "" : url.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), Lower);
    if (scheme == "https" && request.method == Method::Probe) {
        result.outcome = Outcome::NotChecked;
        result.reason = "https is not checked";
        return false;
    }
    const bool upload = request.method == Method::Upload;
    if (upload && scheme != "http" && scheme != "https" && scheme != "sftp" && scheme != "ftp") {
        result.reason = "not an address to upload to";
        return false;
    }
    if (!upload && scheme != "http" && !(scheme == "https" && request.method == Method::Fetch)) {
        result.reason = "not an http address";
        return false;
    }
    // libcurl would take "http:///a.jpg" as the host a.jpg and go looking for it.
    const std::size_t authority = schemeEnd + 3;
    if (authority >= url.size() || url[authority] == '/' || url[authority] == '?' ||
        url[authority] == '#') {
        result.reason = "not a valid address";
        return false;
    }
    if (!GlobalInitOnce()) {
        result.reason = "the network library could not start";
        return false;
    }
    CURLU* parsed = curl_url();
    if (!parsed) {
        result.reason = "out of memory";
        return false;
    }
    char* host = nullptr;
    char* port = nullptr;
    const bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
                    host && *host && port;
    if (ok) {
        hostKey = host;
        std::transform(hostKey.begin(), hostKey.end(), hostKey.begin(), Lower);
        hostKey += ':';
        hostKey += port;
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    if (!ok) {
        result.reason = "not a valid address";
        return false;
    }
    return true;
}

bool AppendAll(curl_slist*& list, const std::vector<std::string>& lines)
{
    for (const auto& line : lines) {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (!longer)
            return false;
        list = longer;
    }
    return true;
}

bool ConfigureUpload(Transfer& transfer)
{
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
    const bool web = StartsWithNoCase(request.url, "http");
    const bool sftp = StartsWithNoCase(request.url, "sftp");
    bool ok =
        // Not the total: a large file on a slow line may take long, a server that stops
        // taking bytes may not.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, ToCurlMilliseconds(request.timeouts.total) / 1000)) ==
            CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnUploadProgress) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    if (request.maxBytesPerSecond > 0)
        ok = ok && curl_easy_setopt(h, CURLOPT_MAX_SEND_SPEED_LARGE,
                                    static_cast<curl_off_t>(request.maxBytesPerSecond)) == CURLE_OK;
    if (sftp) {
        long methods = CURLSSH_AUTH_PUBLICKEY;
        if (!request.keyFile.empty()) {
            // An empty public key file lets libssh2 take the public half from the private key.
            ok = ok &&
                 curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, request.keyFile.c_str()) ==
                     CURLE_OK &&
                 curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, "") == CURLE_OK;
            // An empty passphrase is not the same as none for libssh2's key reader.
            if (!request.password.empty())
                ok = ok &&
                     curl_easy_setopt(h, CURLOPT_KEYPASSWD, request.password.c_str()) == CURLE_OK;
        } else if (!request.password.empty()) {
            methods = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
            ok = ok && curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()) == CURLE_OK;
        } else {
            methods = CURLSSH_AUTH_AGENT;
        }
        ok = ok && curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, methods) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, request.knownHostsFile.c_str()) ==
                 CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &OnHostKey) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, &transfer) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()) == CURLE_OK;
    }
    if (!web) {
        // The folder must exist: a missing one is a wrong address, not something to make.
        ok = ok && curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS,
                                    static_cast<long>(CURLFTP_CREATE_DIR_NONE)) == CURLE_OK;
        if (request.requireTls) {
            // TLS 1.2 for ftp: vsftpd 3.0 (Debian 12's) reads the end of a TLS 1.3 data
            // connection as a broken one and answers the upload "426 Failure reading network
            // stream".
            const long tls12 = static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                               static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
            ok = ok &&
                 curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)) ==
                     CURLE_OK &&
                 curl_easy_setopt(h, CURLOPT_SSLVERSION, tls12) == CURLE_OK;
        }
        ok = ok && AppendAll(transfer.commands, request.commands);
        if (transfer.commands)
            ok = ok && curl_easy_setopt(h, request.upload ? CURLOPT_POSTQUOTE : CURLOPT_QUOTE,
                                        transfer.commands) == CURLE_OK;
    } else {
        // Basic only: a challenge would make libcurl send the body twice.
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
        ok = ok && AppendAll(transfer.headers, request.headers);
        if (transfer.headers)
            ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK;
    }
    if (request.upload) {
        ok = ok && curl_easy_setopt(h, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_READFUNCTION, &OnUploadRead) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_READDATA, &transfer) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &OnUploadSeek) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SEEKDATA, &transfer) == CURLE_OK &&
             // libssh2 sends an sftp write per buffer: small buffers leave the line idle
             // between the server's acknowledgements.
             curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE,
                              static_cast<curl_off_t>(request.upload->size())) == CURLE_OK;
    } else if (web) {
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.customMethod.c_str()) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
    }
    return ok;
}

bool Configure(Transfer& transfer)
{
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
    const bool probe = request.method == Method::Probe;
    const bool upload = request.method == Method::Upload;
    const char* protocols = probe ? "http" : upload ? "http,https,ftp,sftp" : "http,https";
    bool ok =
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) ==
            CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTP09_ALLOWED, 0L) == CURLE_OK &&
        // The editor connects straight to the host; proxy variables of the session are ignored.
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*") == CURLE_OK &&
        // Signals are process-wide and transfers run off the GUI thread.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        // Every request opens its own connection and closes it: nothing of one check carries
        // over into the next, and the per-host limit is a limit on sockets.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         ToCurlMilliseconds(request.timeouts.connect)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ToCurlMilliseconds(request.timeouts.total)) ==
            CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeaderLine) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer.head) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PRIVATE, &transfer) == CURLE_OK;
    if (!request.caFile.empty())
        ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str()) == CURLE_OK;
    if (upload) {
        ok = ok && ConfigureUpload(transfer);
    } else if (probe) {
        ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_REFERER, request.url.c_str()) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                              static_cast<curl_off_t>(request.maxBytes)) == CURLE_OK;
    }
    return ok;
}

UploadFailure UploadFailureOf(const Transfer& transfer, CURLcode code, long status)
{
    if (transfer.hostKeyFailure != UploadFailure::None)
        return transfer.hostKeyFailure;
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return UploadFailure::Login;
    case CURLE_SSH:
        // libssh2 reports a refused login as a generic SSH failure after the key check.
        return transfer.hostKeyChecked && transfer.sent == 0 ? UploadFailure::Login
                                                             : UploadFailure::ConnectionLost;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return UploadFailure::FolderMissing;
    case CURLE_REMOTE_ACCESS_DENIED:
        // ftp: the folder could not be entered; sftp: the server said "permission denied".
        return StartsWithNoCase(transfer.request.url, "ftp") ? UploadFailure::FolderMissing
                                                             : UploadFailure::PermissionDenied;
    case CURLE_UPLOAD_FAILED:
        return UploadFailure::PermissionDenied;
    case CURLE_REMOTE_DISK_FULL:
        return UploadFailure::DiskFull;
    case CURLE_QUOTE_ERROR:
        return UploadFailure::CommandFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return UploadFailure::TlsUntrusted;
    case CURLE_USE_SSL_FAILED:
        return UploadFailure::TlsMissing;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
        return UploadFailure::ConnectionLost;
    default:
        return UploadFailure::Other;
    }
    if (StartsWithNoCase(transfer.request.url, "http") && (status < 200 || status > 299)) {
        switch (status) {
        case 401:
            return UploadFailure::Login;
        case 403:
        case 405:
            return UploadFailure::PermissionDenied;
        case 404:
        case 409:
            return UploadFailure::FolderMissing;
        case 413:
        case 507:
            return UploadFailure::DiskFull;
        default:
            return UploadFailure::Other;
        }
    }
    return UploadFailure::None;
}

Result Judge(Transfer& transfer, CURLcode code)
{
    Result result;
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
    const ResponseHead& head = transfer.head;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    const std::string statusText =
        head.statusLine.empty() ? "status " + std::to_string(result.status) : head.statusLine;
    if (request.method == Method::Upload) {
        result.failure = UploadFailureOf(transfer, code, result.status);
        result.hostKey = transfer.serverKey;
        result.outcome = code == CURLE_OK && result.failure == UploadFailure::None
                             ? Outcome::Found
                             : Outcome::Failed;
        // Never the libcurl text of a login: it may quote the user's input.
        result.reason = code != CURLE_OK ? curl_easy_strerror(code) : statusText;
        return result;
    }

    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_OPERATION_TIMEDOUT: {
        result.outcome = Outcome::TimedOut;
        curl_off_t connected = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected == 0 && request.timeouts.connect < request.timeouts.total)
            result.reason = "no connection within " + SecondsText(request.timeouts.connect);
        else
            result.reason = "no answer within " + SecondsText(request.timeouts.total);
        return result;
    }
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
        result.outcome = osError == ECONNREFUSED ? Outcome::Refused : Outcome::Failed;
        result.reason = osError == ECONNREFUSED ? "connection refused" : "could not connect";
        return result;
    }
    case CURLE_COULDNT_RESOLVE_HOST:
        result.reason = "host not found";
        return result;
    case CURLE_TOO_MANY_REDIRECTS:
        result.reason = "too many redirects";
        return result;
    case CURLE_FILESIZE_EXCEEDED:
        result.outcome = Outcome::TooLarge;
        result.reason = "larger than " + SizeText(request.maxBytes);
        return result;
    case CURLE_WRITE_ERROR:
        if (transfer.tooLarge) {
            result.outcome = Outcome::TooLarge;
            result.reason = "larger than " + SizeText(request.maxBytes);
        } else {
            result.reason = "out of memory";
        }
        return result;
    case CURLE_GOT_NOTHING:
        result.reason = "closed without an answer";
        return result;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        result.reason = "the connection broke off";
        return result;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        result.reason = "not an HTTP answer";
        return result;
    case CURLE_PARTIAL_FILE:
        result.reason = "the answer was cut short";
        return result;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        result.reason = "no secure connection";
        return result;
    default:
        result.reason = curl_easy_strerror(code);
        return result;
    }

    const bool success = result.status >= 200 && result.status <= 299;
    if (request.method == Method::Probe) {
        // A Location on a 2xx still means the resource is elsewhere, and redirects are not
        // followed.
        if (head.hasLocation) {
            result.outcome = Outcome::Redirected;
            result.reason = "redirected to " + head.location;
        } else if (!head.ended) {
            result.reason = "the answer ended inside its headers";
        } else {
            result.outcome = success ? Outcome::Found : Outcome::NotFound;
            result.reason = statusText;
        }
        return result;
    }
    result.outcome = success ? Outcome::Found : Outcome::NotFound;
    result.reason = statusText;
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    // What a probe of the same address would have called Redirected.
    result.redirected = redirects > 0 || head.hasLocation;
    if (success)
        result.body = std::move(transfer.body);
    result.lastModified = head.lastModified;
    return result;
}

void Deliver(const std::function<void(Result)>& done, Result result)
{
    if (!done)
        return;
    // A failing callback must not take the worker, and every other transfer, with it.
    try {
        done(std::move(result));
    } catch (...) {
    }
}

Result CancelledResult()
{
    Result result;
    result.outcome = Outcome::Cancelled;
    result.reason = "cancelled";
    return result;
}

} // namespace

std::string SecondsText(std::chrono::milliseconds duration)
{
    const auto ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

struct Engine::Worker {
    const std::size_t maxTransfers;
    const int maxPerHost;

    // Shared with the callers.
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::vector<RequestId> cancels;
    RequestId cancelBelow = 0; // every id under it is cancelled
    RequestId nextId = 1;
    bool stopping = false;
    bool stopped = false;

    CURLM* multi = nullptr;
    std::thread thread;

    // The worker's own.
    std::deque<std::unique_ptr<Transfer>> waiting;
    std::vector<std::unique_ptr<Transfer>> active;
    std::map<std::string, int> perHost;
    RequestId appliedBelow = 0;

    Worker(int transfers, int hostTransfers)
        : maxTransfers(static_cast<std::size_t>(std::max(1, transfers))),
          maxPerHost(std::max(1, hostTransfers))
    {
        if (GlobalInitOnce())
            multi = curl_multi_init();
        if (multi)
            thread = std::thread([this] { Run(); });
        else
            stopped = true;
    }

    ~Worker()
    {
        Stop();
        if (multi)
            curl_multi_cleanup(multi);
    }

    void Wake()
    {
        if (multi)
            curl_multi_wakeup(multi);
    }

    void Stop()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        Wake();
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }

    void Finish(std::unique_ptr<Transfer> transfer, Result result)
    {
        if (transfer->easy) {
            // Removing a running transfer closes its connection at once.
            curl_multi_remove_handle(multi, transfer->easy);
            curl_easy_cleanup(transfer->easy);
            transfer->easy = nullptr;
            if (--perHost[transfer->hostKey] <= 0)
                perHost.erase(transfer->hostKey);
        }
        Deliver(transfer->done, std::move(result));
    }

    void CancelWhere(const std::function<bool(RequestId)>& matches)
    {
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (matches((*it)->id)) {
                auto transfer = std::move(*it);
                it = waiting.erase(it);
                Finish(std::move(transfer), CancelledResult());
            } else {
                ++it;
            }
        }
        for (auto it = active.begin(); it != active.end();) {
            if (matches((*it)->id)) {
                auto transfer = std::move(*it);
                it = active.erase(it);
                Finish(std::move(transfer), CancelledResult());
            } else {
                ++it;
            }
        }
    }

    // Starts waiting transfers in their order, skipping those whose host is busy.
    void StartWaiting()
    {
        for (auto it = waiting.begin(); it != waiting.end() && active.size() < maxTransfers;) {
            Transfer& transfer = **it;
            // Read once: a long queue for a full host is passed over again at every turn.
            Result refused;
            if (transfer.hostKey.empty() &&
                !ParseAddress(transfer.request, refused, transfer.hostKey)) {
                auto done = std::move(*it);
                it = waiting.erase(it);
                Finish(std::move(done), std::move(refused));
                continue;
            }
            if (perHost[transfer.hostKey] >= maxPerHost) {
                ++it;
                continue;
            }
            transfer.easy = curl_easy_init();
            if (!transfer.easy || !Configure(transfer) ||
                curl_multi_add_handle(multi, transfer.easy) != CURLM_OK) {
                if (transfer.easy)
                    curl_easy_cleanup(transfer.easy);
                transfer.easy = nullptr;
                auto done = std::move(*it);
                it = waiting.erase(it);
                Result failed;
                failed.reason = "the request could not be made";
                Finish(std::move(done), std::move(failed));
                continue;
            }
            ++perHost[transfer.hostKey];
            active.push_back(std::move(*it));
            it = waiting.erase(it);
        }
    }

    bool Collect()
    {
        bool any = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto it = std::find_if(active.begin(), active.end(), [&](const auto& t) {
                return t->easy == message->easy_handle;
            });
            if (it == active.end())
                continue;
            auto transfer = std::move(*it);
            active.erase(it);
            Result result = Judge(*transfer, message->data.result);
            Finish(std::move(transfer), std::move(result));
            any = true;
        }
        return any;
    }

    void Run()
    {
        for (;;) {
            std::vector<RequestId> cancelled;
            RequestId below = 0;
            bool stop = false;
            {
                const std::lock_guard lock(mutex);
                for (auto& transfer : incoming)
                    waiting.push_back(std::move(transfer));
                incoming.clear();
                cancelled.swap(cancels);
                below = cancelBelow;
                stop = stopping;
                if (stop)
                    stopped = true;
            }
            if (stop)
                break;
            // Ids are given in order, so a CancelAll needs applying only once.
            if (below > appliedBelow || !cancelled.empty()) {
                appliedBelow = below;
                std::sort(cancelled.begin(), cancelled.end());
                CancelWhere([&](RequestId id) {
                    return id < below || std::binary_search(cancelled.begin(), cancelled.end(), id);
                });
            }
            StartWaiting();
            int running = 0;
            curl_multi_perform(multi, &running);
            if (Collect())
                continue; // free slots: start the next ones before sleeping
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Nothing new can arrive now that stopped is set.
        for (auto& transfer : incoming)
            waiting.push_back(std::move(transfer));
        incoming.clear();
        CancelWhere([](RequestId) { return true; });
    }
};

Engine::Engine(int maxTransfers, int maxPerHost)
    : FWorker(std::make_unique<Worker>(maxTransfers, maxPerHost))
{
}

Engine::~Engine() = default;

RequestId Engine::Submit(Request request, std::function<void(Result)> done)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    RequestId id = 0;
    {
        const std::lock_guard lock(FWorker->mutex);
        id = FWorker->nextId++;
        transfer->id = id;
        if (!FWorker->stopped) {
            FWorker->incoming.push_back(std::move(transfer));
            transfer.reset();
        }
    }
    if (transfer)
        Deliver(transfer->done, CancelledResult());
    else
        FWorker->Wake();
    return id;
}

void Engine::Cancel(RequestId id)
{
    {
        const std::lock_guard lock(FWorker->mutex);
        FWorker->cancels.push_back(id);
    }
    FWorker->Wake();
}

void Engine::Cancel(const std::vector<RequestId>& ids)
{
    {
        const std::lock_guard lock(FWorker->mutex);
        FWorker->cancels.insert(FWorker->cancels.end(), ids.begin(), ids.end());
    }
    FWorker->Wake();
}

void Engine::CancelAll()
{
    {
        const std::lock_guard lock(FWorker->mutex);
        FWorker->cancelBelow = FWorker->nextId;
    }
    FWorker->Wake();
}

void Engine::Shutdown()
{
    FWorker->Stop();
}

Engine& Engine::Shared()
{
    static Engine engine;
    return engine;
}

void Engine::ShutdownShared()
{
    Shared().Shutdown();
}

bool Engine::RefuseAddress(const Request& request, Result& result)
{
    std::string hostKey;
    return !ParseAddress(request, result, hostKey);
}

} // namespace http
