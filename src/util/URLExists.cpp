#include "util/uGlobals.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace {

struct TEasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TEasyHandle = std::unique_ptr<CURL, TEasyHandleDeleter>;

// What the header callback learns about the response that decides the outcome.
struct TResponseHead {
    bool location = false;
    // libcurl takes a connection closed before the blank line as the end of the head; a
    // head cut short is a failed read all the same.
    bool ended = false;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// libcurl hands over the head of every response, interim 100s included; a status line
// starts a new response, so a Location seen on an interim one is forgotten and only the
// final response's headers count.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* userdata) noexcept
{
    auto* head = static_cast<TResponseHead*>(userdata);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (StartsWithNoCase(line, "http/")) {
        head->location = false;
        head->ended = false;
    } else if (StartsWithNoCase(line, "location:")) {
        head->location = true;
    } else if (line == "\r\n" || line == "\n") {
        head->ended = true;
    }
    return length;
}

// HEAD carries no body, but a server may send bytes anyway; without a writer of our own
// libcurl would copy them to stdout.
size_t DiscardBody(char*, size_t size, size_t count, void*) noexcept
{
    return size * count;
}

bool GlobalInitOnce()
{
    // A function-local static is initialised exactly once even when the first probes
    // start on several threads at the same time.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// libcurl reads 0 as "no limit"; a caller's zero or negative bound must never mean
// waiting forever.
long ToCurlMilliseconds(std::chrono::milliseconds bound)
{
    return bound.count() < 1 ? 1L : static_cast<long>(bound.count());
}

bool Probe(const std::string& url, const TProbeTimeouts& timeouts)
{
    // libcurl sees a C string: an embedded zero would make it probe, and name as
    // Referer, a shorter address than the one asked about.
    if (url.find('\0') != std::string::npos)
        return false;
    if (!GlobalInitOnce())
        return false;

    TEasyHandle handle(curl_easy_init());
    if (!handle)
        return false;
    CURL* h = handle.get();
    TResponseHead head;

    bool configured =
        curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        // Only plain http: https and every other scheme fail before anything is sent.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_REFERER, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) ==
            CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTP09_ALLOWED, 0L) == CURLE_OK &&
        // The editor connects straight to the host; proxy variables of the session are ignored.
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*") == CURLE_OK &&
        // Signals are process-wide and the probe runs off the GUI thread.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ToCurlMilliseconds(timeouts.connect)) ==
            CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ToCurlMilliseconds(timeouts.total)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeaderLine) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &head) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody) == CURLE_OK;
    if (!configured)
        return false;

    if (curl_easy_perform(h) != CURLE_OK)
        return false;

    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return false;
    // A Location on a 2xx still means the resource is elsewhere, and redirects are not followed.
    return status >= 200 && status <= 299 && head.ended && !head.location;
}

} // namespace

bool URLExists(const std::string& url, const TProbeTimeouts& timeouts)
{
    try {
        return Probe(url, timeouts);
    } catch (...) {
        return false;
    }
}
