#include "net/Transfer.h"

#include "net/Address.h"

#include <algorithm>

namespace http {

namespace {

// libcurl hands over the head of every response, interim 100s and followed redirects
// included; a status line starts a new response, so only the final one counts.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* userdata) noexcept
{
    auto* head = static_cast<ResponseHead*>(userdata);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    try {
        if (StartsWithNoCase(line, "http/")) {
            ResponseHead next;
            next.firstLocation = std::move(head->firstLocation);
            *head = std::move(next);
            const auto space = line.find(' ');
            head->statusLine =
                space == std::string_view::npos ? "" : OneLine(line.substr(space + 1));
        } else if (StartsWithNoCase(line, "location:")) {
            head->hasLocation = true;
            head->location = OneLine(line.substr(9));
            if (head->firstLocation.empty())
                head->firstLocation = head->location;
        } else if (StartsWithNoCase(line, "last-modified:")) {
            head->lastModified = OneLine(line.substr(14));
        } else if (line == "\r\n" || line == "\n") {
            head->ended = true;
        }
    } catch (...) {
        return 0; // out of memory: the transfer fails instead of the worker
    }
    return length;
}

// A body arrives for a fetch only; HEAD carries none, but a server may send bytes anyway,
// and without a writer of our own libcurl would copy them to stdout.
size_t OnBody(char* data, size_t size, size_t count, void* userdata) noexcept
{
    auto* transfer = static_cast<Transfer*>(userdata);
    const std::size_t length = size * count;
    if (transfer->request.method != Method::Fetch && transfer->request.method != Method::List)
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

bool FileTransfer(Method method)
{
    return method == Method::Upload || method == Method::Look || method == Method::List;
}

} // namespace

bool GlobalInitOnce()
{
    // A function-local static is initialised exactly once even when the first requests
    // come from several threads at the same time.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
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

long ToCurlMilliseconds(std::chrono::milliseconds bound)
{
    return bound.count() < 1 ? 1L : static_cast<long>(bound.count());
}

Transfer::~Transfer()
{
    curl_slist_free_all(commands);
    curl_slist_free_all(headers);
}

void Transfer::Reset()
{
    curl_slist_free_all(commands);
    curl_slist_free_all(headers);
    commands = nullptr;
    headers = nullptr;
    head = ResponseHead();
    body.clear();
    tooLarge = false;
    sent = 0;
    hostKeyChecked = false;
    hostKeyFailure = UploadFailure::None;
    serverKey = HostKey();
    tlsNoted = false;
    tls13 = false;
    errors[0] = '\0';
}

bool ParseRequest(const Request& request, Result& result, std::string& hostKey)
{
    result = Result();
    const bool file = FileTransfer(request.method);
    Address address;
    const AddressProblem problem = ReadAddress(request.url, address, file);
    switch (problem) {
    case AddressProblem::Empty:
        result.reason = "empty address";
        return false;
    case AddressProblem::ZeroByte:
        result.reason = "the address holds a zero byte";
        return false;
    case AddressProblem::ControlCharacter:
        result.reason = "the address holds a control character";
        return false;
    default:
        break;
    }
    const std::string& scheme = address.scheme;
    if (scheme == "https" && request.method == Method::Probe) {
        result.outcome = Outcome::NotChecked;
        result.reason = "https is not checked";
        return false;
    }
    if (file && scheme != "http" && scheme != "https" && scheme != "sftp" && scheme != "ftp") {
        result.reason = "not an address to upload to";
        return false;
    }
    if (!file && scheme != "http" && !(scheme == "https" && request.method == Method::Fetch)) {
        result.reason = "not an http address";
        return false;
    }
    if (problem == AddressProblem::Invalid) {
        result.reason = "not a valid address";
        return false;
    }
    // Commands and headers are lines of a protocol: a line break in one would send another.
    if (file) {
        const auto controlled = [](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [](const std::string& line) { return HoldsControlCharacter(line); });
        };
        if (controlled(request.commands) || controlled(request.headers) ||
            HoldsControlCharacter(request.customMethod)) {
            result.reason = "a command holds a control character";
            return false;
        }
    }
    if (!GlobalInitOnce()) {
        result.reason = "the network library could not start";
        return false;
    }
    hostKey = address.HostPort();
    return true;
}

bool Configure(Transfer& transfer)
{
    CURL* h = transfer.easy;
    const Request& request = transfer.request;
    const bool probe = request.method == Method::Probe;
    const bool file = FileTransfer(request.method);
    const char* protocols = probe ? "http" : file ? "http,https,ftp,sftp" : "http,https";
    // Every request opens its own connection and closes it: nothing of one check carries over
    // into the next, and the per-host limit is a limit on sockets. A batch of files may ask
    // to log in once; a second attempt never goes over the connection of the first. Nor does
    // a transfer to an ftps server held to TLS 1.2: libcurl hands a kept ftp connection on
    // whatever its TLS versions, so one kept from before the hold would carry TLS 1.3 on, and
    // the options that would tell the connections apart (an alternative to USER, an account)
    // are copied by libcurl for every transfer and never freed when it takes a kept one.
    const bool reuse = file && (request.keepConnection || request.reuseConnection) &&
                       !transfer.retried && !HeldToTls12(transfer);
    const long fresh = reuse ? 0L : 1L;
    const long forbidReuse = reuse && request.keepConnection ? 0L : 1L;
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
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, fresh) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, forbidReuse) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         ToCurlMilliseconds(request.timeouts.connect)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ToCurlMilliseconds(request.timeouts.total)) ==
            CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeaderLine) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer.head) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PRIVATE, &transfer) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.errors) == CURLE_OK;
    if (!request.caFile.empty())
        ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str()) == CURLE_OK;
    switch (request.method) {
    case Method::Probe:
        return ok && ConfigureProbe(transfer);
    case Method::Fetch:
        return ok && ConfigureFetch(transfer);
    case Method::Upload:
    case Method::Look:
    case Method::List:
        return ok && ConfigureUpload(transfer);
    }
    return false;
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

Result Judge(Transfer& transfer, CURLcode code)
{
    switch (transfer.request.method) {
    case Method::Probe:
        return JudgeProbe(transfer, code);
    case Method::Fetch:
        return JudgeFetch(transfer, code);
    case Method::Upload:
    case Method::Look:
    case Method::List:
        return JudgeUpload(transfer, code);
    }
    return Result();
}

bool RetryAfter(Transfer& transfer, CURLcode code)
{

    if (transfer.retried || transfer.request.method != Method::Upload)
        return false;
    return RetryFtpsWithTls12(transfer, code);
}

} // namespace http
