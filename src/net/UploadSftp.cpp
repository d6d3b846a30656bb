// sftp as libcurl speaks it through libssh2: the login (key file, password or agent), the
// server's key checked against the known hosts, and commands.
#include "net/SshHostKey.h"
#include "net/Transfer.h"

namespace http {

namespace {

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

} // namespace

bool ConfigureSftp(Transfer& transfer)
{
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
    bool ok = true;
    long methods = CURLSSH_AUTH_PUBLICKEY;
    if (!request.keyFile.empty()) {
        // An empty public key file lets libssh2 take the public half from the private key.
        ok =
            curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, request.keyFile.c_str()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, "") == CURLE_OK;
        // An empty passphrase is not the same as none for libssh2's key reader.
        if (!request.password.empty())
            ok = ok && curl_easy_setopt(h, CURLOPT_KEYPASSWD, request.password.c_str()) == CURLE_OK;
    } else if (!request.password.empty()) {
        methods = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        ok = curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()) == CURLE_OK;
    } else {
        methods = CURLSSH_AUTH_AGENT;
    }
    ok = ok && curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, methods) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, request.knownHostsFile.c_str()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &OnHostKey) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, &transfer) == CURLE_OK &&
         // The folder must exist: a missing one is a wrong address, not something to make.
         curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS,
                          static_cast<long>(CURLFTP_CREATE_DIR_NONE)) == CURLE_OK;
    // Commands with absolute paths. Without an upload they are the request; with one they run
    // after it, on the same connection (a batch's rename of the file just sent).
    ok = ok && AppendAll(transfer.commands, request.commands);
    if (transfer.commands)
        ok = ok && curl_easy_setopt(h, request.upload ? CURLOPT_POSTQUOTE : CURLOPT_QUOTE,
                                    transfer.commands) == CURLE_OK;
    return ok;
}

} // namespace http
