// WebDAV: PUT of the file, MOVE and DELETE as custom methods with their headers.
#include "net/Transfer.h"

namespace http {

bool ConfigureWebDav(Transfer& transfer)
{
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
    // Basic only: a challenge would make libcurl send the body twice.
    bool ok = curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
    ok = ok && AppendAll(transfer.headers, request.headers);
    if (transfer.headers)
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK;
    return ok;
}

} // namespace http
