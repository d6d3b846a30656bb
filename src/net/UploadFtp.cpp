// ftp, plain or with explicit TLS (AUTH TLS for login and data): the login, the TLS versions,
// and commands run in the address's folder after the transfer.
#include "net/Transfer.h"

#include <openssl/ssl.h>

#include <mutex>
#include <set>
#include <string_view>

namespace http {

namespace {

// Servers that broke the end of a TLS 1.3 data connection: uploads to them stay at TLS 1.2
// for the rest of the run.
struct HeldServers {
    std::mutex mutex;
    std::set<std::string> hostPorts;
};

HeldServers& Held()
{
    static HeldServers held;
    return held;
}

} // namespace

void NoteTlsVersion(Transfer& transfer)
{
    // Asked while bytes flow: the connection and its TLS state are gone once it has ended.
    if (transfer.tlsNoted || !transfer.request.requireTls)
        return;
    transfer.tlsNoted = true;
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK && session &&
        session->backend == CURLSSLBACKEND_OPENSSL && session->internals)
        transfer.tls13 = SSL_version(static_cast<SSL*>(session->internals)) == TLS1_3_VERSION;
}

bool FtpsHeldToTls12(const std::string& hostPort)
{
    HeldServers& held = Held();
    const std::lock_guard lock(held.mutex);
    return held.hostPorts.count(hostPort) > 0;
}

bool HeldToTls12(const Transfer& transfer)
{
    return transfer.request.requireTls && FtpsHeldToTls12(transfer.hostKey);
}

void HoldFtpsToTls12(const std::string& hostPort)
{
    HeldServers& held = Held();
    const std::lock_guard lock(held.mutex);
    held.hostPorts.insert(hostPort);
}

bool ConfigureFtp(Transfer& transfer)
{
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
    bool ok = curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()) == CURLE_OK &&
              // The folder must exist: a missing one is a wrong address, not something to make.
              curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS,
                               static_cast<long>(CURLFTP_CREATE_DIR_NONE)) == CURLE_OK;
    if (request.requireTls) {
        long versions = static_cast<long>(CURL_SSLVERSION_TLSv1_2);
        // Such a server gets no kept connection either (Configure, Transfer.cpp).
        if (HeldToTls12(transfer))
            versions |= static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSLVERSION, versions) == CURLE_OK;
    }
    // After the transfer (or, without one, after entering the folder) libcurl stands in the
    // address's folder, also on a connection an earlier request left elsewhere: names there
    // are plain file names.
    ok = ok && AppendAll(transfer.commands, request.commands);
    if (transfer.commands)
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTQUOTE, transfer.commands) == CURLE_OK;
    return ok;
}

// vsftpd 3.0 (Debian 12's) now and then reads the end of a TLS 1.3 data connection as a
// broken one and answers a whole upload "426 Failure reading network stream". Such a server
// gets the upload once more over TLS 1.2, and keeps TLS 1.2 from then on.
bool RetryFtpsWithTls12(Transfer& transfer, CURLcode code)
{
    const Request& request = transfer.request;
    // The server's last answer is not kept: the 426 is read from libcurl's words.
    if (!request.requireTls || !request.upload || code != CURLE_PARTIAL_FILE ||
        std::string_view(transfer.errors).find("426") == std::string_view::npos ||
        transfer.sent != request.upload->size() || !transfer.tls13)
        return false;
    HoldFtpsToTls12(transfer.hostKey);
    transfer.retried = true;
    return true;
}

} // namespace http
