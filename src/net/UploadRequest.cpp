// A file transfer to an upload server, whatever its protocol: the login, the bytes sent, the
// progress, and the answer. The protocols' own options are in UploadSftp, UploadFtp and
// UploadWebDav.
#include "net/Transfer.h"

#include <algorithm>
#include <cstring>

namespace http {

namespace {

size_t OnUploadRead(char* buffer, size_t size, size_t count, void* userdata) noexcept
{
    auto* transfer = static_cast<Transfer*>(userdata);
    const std::string& bytes = *transfer->request.upload;
    const std::size_t length = std::min(size * count, bytes.size() - transfer->sent);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): curl's buffer takes bytes, no C string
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
    if (now > 0)
        NoteTlsVersion(*transfer);
    if (transfer->request.progress) {
        try {
            transfer->request.progress(static_cast<std::uint64_t>(now),
                                       static_cast<std::uint64_t>(total));
        } catch (...) {
        }
    }
    return 0;
}

bool NotFoundAnswer(const Transfer& transfer, CURLcode code, long status)
{
    if (code == CURLE_REMOTE_FILE_NOT_FOUND)
        return true;
    return code == CURLE_OK && StartsWithNoCase(transfer.request.url, "http") &&
           (status == 404 || status == 410);
}

} // namespace

bool ConfigureUpload(Transfer& transfer)
{
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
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
    if (StartsWithNoCase(request.url, "sftp"))
        ok = ok && ConfigureSftp(transfer);
    else if (StartsWithNoCase(request.url, "ftp"))
        ok = ok && ConfigureFtp(transfer);
    else
        ok = ok && ConfigureWebDav(transfer);
    const bool look = request.method == Method::Look;
    if (!look && request.upload) {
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
    } else if (!look && !request.customMethod.empty()) {
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.customMethod.c_str()) == CURLE_OK;
    } else if (request.method == Method::List) {
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_DIRLISTONLY, request.longListing ? 0L : 1L) == CURLE_OK;
    } else {
        // A Look (sftp: a stat; ftp: SIZE; WebDAV: HEAD), or commands that move no file.
        ok = ok && curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
    }
    return ok;
}

Result JudgeUpload(Transfer& transfer, CURLcode code)
{
    Result result;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &result.status);
    result.hostKey = transfer.serverKey;
    if (transfer.request.method == Method::Look && transfer.hostKeyFailure == UploadFailure::None &&
        NotFoundAnswer(transfer, code, result.status)) {
        result.outcome = Outcome::NotFound;
        result.reason = "no such file";
        return result;
    }
    result.failure = UploadFailureOf(transfer, code, result.status);
    result.outcome = code == CURLE_OK && result.failure == UploadFailure::None ? Outcome::Found
                                                                               : Outcome::Failed;
    if (transfer.request.method == Method::List && result.Found())
        result.body = std::move(transfer.body);
    // Never the libcurl text of a login: it may quote the user's input.
    if (code != CURLE_OK) {
        Outcome kind = Outcome::Failed;
        result.reason = CommonReason(transfer, code, kind);
    } else {
        result.reason = transfer.head.statusLine.empty() ? "status " + std::to_string(result.status)
                                                         : transfer.head.statusLine;
    }
    return result;
}

} // namespace http
