#pragma once

// What the engine's parts share about one transfer: its request, its libcurl handle and
// what the callbacks learn while it runs. Each kind of request sets its own options and
// judges its own answer; the scheduler only starts, collects and cancels. Internal to net/.

#include "net/HttpEngine.h"

#include <curl/curl.h>

#include <functional>
#include <string>
#include <string_view>

namespace http {

// libcurl started once for the process; false when it could not be.
bool GlobalInitOnce();

// What the header callback learns about the final response.
struct ResponseHead {
    std::string statusLine; // "404 Not Found"
    std::string location;
    bool hasLocation = false;
    std::string lastModified;
    // libcurl takes a connection closed before the blank line as the end of the head; a
    // head cut short is a failed read all the same.
    bool ended = false;
    // The first Location of the exchange: kept across the responses of followed redirects.
    std::string firstLocation;
};

struct Transfer {
    RequestId id = 0;
    Request request;
    std::function<void(Result)> done;
    std::string hostKey; // "host:port", the per-host limit's key
    CURL* easy = nullptr;
    ResponseHead head;
    std::string body;
    bool tooLarge = false;
    // Upload and Look.
    std::size_t sent = 0;
    curl_slist* commands = nullptr;
    curl_slist* headers = nullptr;
    bool hostKeyChecked = false;
    UploadFailure hostKeyFailure = UploadFailure::None;
    HostKey serverKey;
    bool retried = false; // sent once more after a server's known fault
    bool tlsNoted = false;
    bool tls13 = false; // ftps: the connection spoke TLS 1.3
    // libcurl's own words on a failure: for deciding, never for people (they may quote the
    // user's input).
    char errors[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();
    // Forgets what the last attempt learnt, for a second one.
    void Reset();
};

// Refuses a request that must not be sent; fills hostKey otherwise.
bool ParseRequest(const Request& request, Result& result, std::string& hostKey);

// The options every transfer shares, then those of its kind. False when libcurl refused one.
bool Configure(Transfer& transfer);
bool ConfigureProbe(Transfer& transfer);
bool ConfigureFetch(Transfer& transfer);
bool ConfigureUpload(Transfer& transfer);
bool ConfigureSftp(Transfer& transfer);
bool ConfigureFtp(Transfer& transfer);
bool ConfigureWebDav(Transfer& transfer);
bool AppendAll(curl_slist*& list, const std::vector<std::string>& lines);

// The answer of a finished transfer, by its kind.
Result Judge(Transfer& transfer, CURLcode code);
Result JudgeProbe(Transfer& transfer, CURLcode code);
Result JudgeFetch(Transfer& transfer, CURLcode code);
Result JudgeUpload(Transfer& transfer, CURLcode code);

// Whether a finished transfer goes once more, after a server's known fault (ftps: TLS 1.3).
bool RetryAfter(Transfer& transfer, CURLcode code);
bool RetryFtpsWithTls12(Transfer& transfer, CURLcode code);
// ftps: notes the TLS version while the transfer runs.
void NoteTlsVersion(Transfer& transfer);
// ftps to a server held to TLS 1.2 (see FtpsHeldToTls12).
bool HeldToTls12(const Transfer& transfer);

// ---- Failures in people's words (TransferErrors.cpp)

// The reason of a failed exchange that every kind names alike, empty when code is not one:
// "connection refused", "host not found", "no answer within 30 s", ...
std::string CommonReason(const Transfer& transfer, CURLcode code, Outcome& outcome);
UploadFailure UploadFailureOf(const Transfer& transfer, CURLcode code, long status);
// Text from a server ends up in a report line: no line breaks or other controls, and no
// more than a line's worth.
std::string OneLine(std::string_view text);
std::string SizeText(std::size_t bytes);

// ---- Text

char Lower(char c);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// libcurl reads 0 as "no limit"; a caller's zero or negative bound must never mean waiting
// forever.
long ToCurlMilliseconds(std::chrono::milliseconds bound);

} // namespace http
