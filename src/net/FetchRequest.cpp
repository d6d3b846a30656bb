// A GET of a whole answer, capped: the preview's pictures and the public copy of a publish.
#include "net/Transfer.h"

namespace http {

namespace {

// A Location may be relative to the address it answers for; people read it whole.
std::string Resolved(const std::string& base, const std::string& location)
{
    CURLU* url = curl_url();
    char* whole = nullptr;
    std::string resolved = location;
    if (url && curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &whole, 0) == CURLUE_OK && whole)
        resolved = whole;
    curl_free(whole);
    curl_url_cleanup(url);
    return resolved;
}

} // namespace

bool ConfigureFetch(Transfer& transfer)
{
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
    bool ok = curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(request.maxBytes)) == CURLE_OK;
    ok = ok && AppendAll(transfer.headers, request.headers);
    if (transfer.headers)
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK;
    return ok;
}

Result JudgeFetch(Transfer& transfer, CURLcode code)
{
    Result result;
    CURL* h = transfer.easy;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    if (code != CURLE_OK) {
        result.reason = CommonReason(transfer, code, result.outcome);
        return result;
    }
    const ResponseHead& head = transfer.head;
    const bool success = result.status >= 200 && result.status <= 299;
    result.outcome = success ? Outcome::Found : Outcome::NotFound;
    result.reason =
        head.statusLine.empty() ? "status " + std::to_string(result.status) : head.statusLine;
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    // What a probe of the same address would have called Redirected.
    result.redirected = redirects > 0 || head.hasLocation;
    if (result.redirected)
        result.redirectedTo = Resolved(transfer.request.url, head.firstLocation);
    if (success)
        result.body = std::move(transfer.body);
    result.lastModified = head.lastModified;
    return result;
}

} // namespace http
