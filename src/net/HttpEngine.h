#pragma once

// The one place where the editor talks to servers: a single worker thread that owns one
// libcurl multi handle and runs every transfer of the process, however many features ask at
// once. Requests come from any thread; each answer arrives through a callback on the worker.
//
// The parts: the scheduler (HttpEngine.cpp), what every transfer shares (Transfer.cpp), one
// file per kind of request (ProbeRequest, FetchRequest, UploadRequest with UploadSftp,
// UploadFtp and UploadWebDav), and the failures in people's words (TransferErrors.cpp).

#include "net/Timeouts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace http {

enum class Method {
    // HEAD with the rules of an address check: Referer equal to the address, HTTP/1.1,
    // redirects not followed, plain http only, no proxy, a fresh connection, the time-outs.
    // Found only for a final 2xx without Location.
    Probe,
    // GET over http or https, at most 5 redirects followed, the same time-outs, and the
    // body capped at maxBytes (the transfer is aborted past the cap).
    Fetch,
    // A file transfer to a server: sends upload (when set) to url over sftp, ftp or WebDAV
    // (PUT over http or https); without an upload it runs only the commands (sftp, ftp) or
    // the custom method (WebDAV MOVE, DELETE). No total time-out: a transfer ends when the
    // server stops taking bytes for timeouts.total. Found when the transfer and every
    // command succeeded.
    Upload,
    // Whether the file at url exists on an upload server, with the login of an upload:
    // Found, NotFound, or Failed with the failure.
    Look,
    // The names in a folder (url ends in '/'), with the logins and failures of Upload: over
    // sftp and ftp the names one a line, over WebDAV the answer to customMethod "PROPFIND"
    // (with the header "Depth: 1"), in body. A folder that does not exist is FolderMissing.
    List,
};

// How a file transfer failed, for a message in the user's words.
enum class UploadFailure {
    None,
    Login,            // wrong user name, password or key
    HostKeyUnknown,   // the server's SSH key is not in the known hosts (hostKey holds it)
    HostKeyChanged,   // the known hosts name another key for this server
    FolderMissing,    // the folder of the remote file does not exist
    PermissionDenied, // the server refused to write or rename
    DiskFull,         // the server has no room for the file
    Unreachable,      // no connection was made: refused, host not found, no answer in time
    ConnectionLost,   // the connection broke off or the server stopped answering
    TlsUntrusted,     // the server's certificate is not trusted
    TlsMissing,       // an ftp server that does not offer TLS
    CommandFailed,    // a command after the upload (a rename, a removal) was refused
    Other,
};

// An SSH server's key as the server showed it.
struct HostKey {
    std::string type;        // "ssh-ed25519"
    std::string base64;      // the key as a known hosts line holds it
    std::string fingerprint; // "SHA256:..." as OpenSSH prints it
};

struct Request {
    Method method = Method::Probe;
    std::string url;
    TProbeTimeouts timeouts;
    std::size_t maxBytes = std::size_t{32} * 1024 * 1024; // Fetch only

    // Upload and Look. The password stays in memory: it is handed to libcurl as an option
    // and never put into the address, a log or a message.
    std::shared_ptr<const std::string> upload;
    std::vector<std::string> commands; // sftp, ftp: after the upload (ftp: in its folder)
    std::string customMethod;          // WebDAV without an upload: "MOVE", "DELETE"
    std::vector<std::string> headers;  // WebDAV: "Destination: ..."; Fetch: "Cache-Control: ..."
    std::string user;
    std::string password;
    std::string keyFile;                // sftp: a private key instead of the password
    std::string knownHostsFile;         // sftp: where host keys are checked
    bool requireTls = false;            // ftp: explicit TLS (AUTH TLS) for login and data
    std::int64_t maxBytesPerSecond = 0; // 0: as fast as it goes
    std::function<void(std::uint64_t sent, std::uint64_t total)> progress; // on the worker
    // Upload, Look and List: a connection left open by an earlier transfer with the same
    // login may carry this one (a batch of files logs in once). Otherwise every request opens
    // its own. reuseConnection alone takes such a connection and closes it after: the last
    // transfer of a batch.
    bool reuseConnection = false;
    bool keepConnection = false;
    // List over sftp: each entry as ls -l writes it (FileModes.h), not the name alone.
    bool longListing = false;

    // Fetch and Upload: certificates trusted besides the system's (empty: the system's only).
    std::string caFile;
};

enum class Outcome {
    Found,
    NotFound,   // a final status that is not a success ("404 Not Found"), a missing file
    Redirected, // a Location where a probe does not follow it
    TimedOut,
    Refused,
    NotChecked, // https under a probe: nothing is sent
    TooLarge,   // a fetch past its cap
    Cancelled,
    Failed, // everything else: bad address, broken answer, reset, unknown host
};

struct Result {
    Outcome outcome = Outcome::Failed;
    long status = 0;          // the final HTTP status, 0 when none
    std::string reason;       // one line for people: "404 Not Found", "connection refused", ...
    std::string body;         // Fetch and List
    std::string lastModified; // Fetch: the Last-Modified header of the answer, when sent
    UploadFailure failure = UploadFailure::None; // Upload, Look and List
    HostKey hostKey; // Upload over sftp: the key the server showed, when it was checked
    // Fetch only: the address answered with a Location (followed or not), which a probe of
    // it reports as Redirected; redirectedTo is that first Location as the server sent it.
    bool redirected = false;
    std::string redirectedTo;
    bool Found() const { return outcome == Outcome::Found; }
};

using RequestId = std::uint64_t;

class Engine {
public:
    // At most maxTransfers transfers run at once, at most maxPerHost of them to one host
    // name and port; the others wait their turn, and their time-outs start when they run.
    explicit Engine(int maxTransfers = 8, int maxPerHost = 4);
    // Aborts everything (each callback gets Cancelled) and joins the worker without
    // waiting for any server.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // done runs exactly once on the worker thread: with the result, or with Cancelled.
    // After Shutdown, it runs at once on the caller's thread with Cancelled.
    RequestId Submit(Request request, std::function<void(Result)> done);
    // Aborts the transfer at once; an id that has already been answered is ignored.
    void Cancel(RequestId id);
    void Cancel(const std::vector<RequestId>& ids);
    void CancelAll();
    // Aborts everything and stops the worker; later requests are answered Cancelled.
    void Shutdown();

    // The process's engine, made on first use and never moved, so any thread may keep it.
    static Engine& Shared();
    // Called when the application quits: nothing may keep the process alive afterwards.
    static void ShutdownShared();

    // Checks a request without sending it: the address (empty, a zero byte, control
    // characters, the scheme, no host) and, for file transfers, control characters in the
    // decoded path and in every command and header. True, with result filled in, when the
    // request is refused.
    static bool RefuseAddress(const Request& request, Result& result);

private:
    struct Worker;
    std::unique_ptr<Worker> FWorker;
};

// "30 s", "0.5 s": a time-out as the reasons name it.
std::string SecondsText(std::chrono::milliseconds duration);

// Whether uploads to this ftps server ("host:port") are held to TLS 1.2: it broke the end of
// a TLS 1.3 data connection once in this process, as Debian 12's vsftpd does.
bool FtpsHeldToTls12(const std::string& hostPort);
// Holds uploads to this ftps server to TLS 1.2 for the rest of the run, as after it broke a
// TLS 1.3 upload.
void HoldFtpsToTls12(const std::string& hostPort);

} // namespace http
