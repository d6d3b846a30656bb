// The address check: one HEAD request with the rules of Add and Edit.
#include "net/Transfer.h"

namespace http {

bool ConfigureProbe(Transfer& transfer)
{
    CURL* h = transfer.easy;
    return curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK &&
           curl_easy_setopt(h, CURLOPT_REFERER, transfer.request.url.c_str()) == CURLE_OK;
}

Result JudgeProbe(Transfer& transfer, CURLcode code)
{
    Result result;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &result.status);
    if (code != CURLE_OK) {
        result.reason = CommonReason(transfer, code, result.outcome);
        return result;
    }
    const ResponseHead& head = transfer.head;
    // A Location on a 2xx still means the resource is elsewhere, and redirects are not
    // followed.
    if (head.hasLocation) {
        result.outcome = Outcome::Redirected;
        result.reason = "redirected to " + head.location;
    } else if (!head.ended) {
        result.reason = "the answer ended inside its headers";
    } else {
        const bool success = result.status >= 200 && result.status <= 299;
        result.outcome = success ? Outcome::Found : Outcome::NotFound;
        result.reason =
            head.statusLine.empty() ? "status " + std::to_string(result.status) : head.statusLine;
    }
    return result;
}

} // namespace http
