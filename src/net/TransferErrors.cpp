// libcurl's failures in the words the editor shows: one reason per cause, the same for every
// kind of request, and the upload failures a message can be chosen by.
#include "net/Address.h"
#include "net/SshHostKey.h"
#include "net/Transfer.h"

#include <cerrno>

namespace http {

namespace {

// The connect time stays 0 until the TCP connection stands, and also when libcurl cannot be asked,
// so a failed query counts as not connected.
bool Connected(const Transfer& transfer)
{
    curl_off_t connected = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connected);
    return connected != 0;
}

// libcurl asks an sftp server only for the key types the known hosts hold for it: a server
// that now has a key of another type ends the handshake before showing it, which is a changed
// key all the same.
bool KeyOfAnotherType(const Transfer& transfer, CURLcode code)
{
    const Request& request = transfer.request;
    // hostKeyChecked is set as soon as the key callback runs; while it is unset the server has
    // shown no key. The code alone would also fit other early failures, hence the look into the
    // known hosts below.
    if (code != CURLE_FAILED_INIT || transfer.hostKeyChecked ||
        !StartsWithNoCase(request.url, "sftp:") || request.knownHostsFile.empty())
        return false;
    Address address;
    ReadAddress(request.url, address, true);
    // What ReadAddress returns is not used: an empty host stands for an address that gave nothing
    // to look up, and the failure is then judged by its code alone.
    return !address.host.empty() &&
           KnownHostNamed(request.knownHostsFile, address.host, address.port);
}

} // namespace

// Controls are dropped, not replaced by spaces, so "a\r\nb" comes out as "ab". Bytes from 0x80 up
// pass unchanged, which keeps UTF-8 text readable.
std::string OneLine(std::string_view text)
{
    constexpr std::size_t kMaxLength = 300;
    std::string line;
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would count as a control below
        // 0x20 without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            line += c;
    }
    // A text of spaces only finds no first position; substr would throw on npos, so that case
    // gives an empty line.
    const auto first = line.find_first_not_of(' ');
    const auto last = line.find_last_not_of(' ');
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (line.size() > kMaxLength)
        line = line.substr(0, kMaxLength) + "…";
    return line;
}

// Only whole multiples get the larger unit, so a limit is never shown rounded: 2097152 is "2 MB",
// 1536 is "1536 bytes". The lower bounds keep 0, which divides evenly by both, at "0 bytes".
std::string SizeText(std::size_t bytes)
{
    constexpr std::size_t kMB = std::size_t{1024} * 1024;
    constexpr std::size_t kKB = 1024;
    if (bytes >= kMB && bytes % kMB == 0)
        return std::to_string(bytes / kMB) + " MB";
    if (bytes >= kKB && bytes % kKB == 0)
        return std::to_string(bytes / kKB) + " KB";
    return std::to_string(bytes) + " bytes";
}

std::string SecondsText(std::chrono::milliseconds duration)
{
    const auto ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros: 1050 ms leaves 50, which becomes "1050", then
        // "050", and without its trailing zero "05", so the text is "1.05 s".
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

// Empty only for CURLE_OK; a code without words of its own falls back on libcurl's fixed text for
// it, not on transfer.errors, which may quote the user's input. outcome is always written, Failed
// unless a case below knows better.
std::string CommonReason(const Transfer& transfer, CURLcode code, Outcome& outcome)
{
    const Request& request = transfer.request;
    outcome = Outcome::Failed;
    switch (code) {
    case CURLE_OK:
        return {};
    case CURLE_OPERATION_TIMEDOUT:
        outcome = Outcome::TimedOut;
        // Which bound ran out is worked out from the connection. With 5 s to connect and 30 s in
        // total, no connection means the 5 s ended it; when the connect bound is not the shorter
        // one, the total is named instead.
        if (!Connected(transfer) && request.timeouts.connect < request.timeouts.total)
            return "no connection within " + SecondsText(request.timeouts.connect);
        // ConfigureUpload uses the total as the time without progress, not as a limit on the whole
        // upload, and libcurl reports such a stall with the same code as a timeout.
        if (request.method == Method::Upload)
            return "the server stopped taking bytes for " + SecondsText(request.timeouts.total);
        return "no answer within " + SecondsText(request.timeouts.total);
    case CURLE_COULDNT_CONNECT: {
        // Stays 0 when libcurl has no system error to give, which ends in the general wording.
        long osError = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &osError);
        switch (osError) {
        case ECONNREFUSED:
            outcome = Outcome::Refused;
            return "connection refused";
        case ENETUNREACH:
            return "network unreachable";
        case EHOSTUNREACH:
            return "host unreachable";
        case ETIMEDOUT:
            outcome = Outcome::TimedOut;
            return "no connection within " + SecondsText(request.timeouts.connect);
        default:
            return "could not connect";
        }
    }
    case CURLE_COULDNT_RESOLVE_HOST:
        return "host not found";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects";
    case CURLE_FILESIZE_EXCEEDED:
        outcome = Outcome::TooLarge;
        return "larger than " + SizeText(request.maxBytes);
    // libcurl gives this code whenever a write callback does not take its data; tooLarge tells the
    // size limit apart from the other cause.
    case CURLE_WRITE_ERROR:
        if (transfer.tooLarge) {
            outcome = Outcome::TooLarge;
            return "larger than " + SizeText(request.maxBytes);
        }
        return "out of memory";
    case CURLE_GOT_NOTHING:
        return "closed without an answer";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return "the connection broke off";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return request.method == Method::Probe || request.method == Method::Fetch
                   ? "not an HTTP answer"
                   : "not an answer of that protocol";
    case CURLE_PARTIAL_FILE:
        return request.method == Method::Upload ? "the server did not take the whole file"
                                                : "the answer was cut short";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return "no secure connection";
    default:
        return curl_easy_strerror(code);
    }
}

// The order matters: what the key callback noted comes first, since libcurl's code for a rejected
// key does not tell a new key from a changed one. Codes that settle the matter return from the
// switch; only CURLE_OK goes on to the HTTP status.
UploadFailure UploadFailureOf(const Transfer& transfer, CURLcode code, long status)
{
    if (transfer.hostKeyFailure != UploadFailure::None)
        return transfer.hostKeyFailure;
    if (KeyOfAnotherType(transfer, code))
        return UploadFailure::HostKeyChanged;
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return UploadFailure::Login;
    // Once OnUploadRead has handed out bytes the login must have passed, so a later SSH failure is
    // a broken connection.
    case CURLE_SSH:
        // libssh2 reports a refused login as a generic SSH failure after the key check.
        return transfer.hostKeyChecked && transfer.sent == 0 ? UploadFailure::Login
                                                             : UploadFailure::ConnectionLost;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return UploadFailure::FolderMissing;
    // The prefix "ftp" covers ftp: and ftps: addresses but not sftp:, which starts with an s.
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
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return UploadFailure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        // Before a connection the server could not be reached; after it, a stall is a lost
        // connection.
        return Connected(transfer) ? UploadFailure::ConnectionLost : UploadFailure::Unreachable;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
        return UploadFailure::ConnectionLost;
    default:
        return UploadFailure::Other;
    }
    // An HTTP exchange that ran to its end is CURLE_OK even when the server said no, so its status
    // is judged here. Redirects are not followed for uploads, which makes a 302 a failure too.
    if (StartsWithNoCase(transfer.request.url, "http") && (status < 200 || status > 299)) {
        switch (status) {
        case 401:
            return UploadFailure::Login;
        case 403:
        case 405:
            return UploadFailure::PermissionDenied;
        case 404:
        // WebDAV answers 409 when the parent folder of the target is missing.
        case 409:
            return UploadFailure::FolderMissing;
        case 413:
        case 507:
            return UploadFailure::DiskFull;
        // A 412 ends here as well; whoever words the message can still tell it by the status.
        default:
            return UploadFailure::Other;
        }
    }
    return UploadFailure::None;
}

} // namespace http
