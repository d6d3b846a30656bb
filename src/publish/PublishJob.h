#pragma once

// One publish of a saved file: upload it to a temporary name beside the remote file,
// rename it over the file, then fetch the public address and compare the bytes. Every
// step is a request on the network engine; nothing here waits, and Cancel returns at once.
//
// The remote file is never left half written: on any failure or Cancel before the rename
// the old file stays as it was and the temporary one is removed where the server allows.
// Where the server refuses to rename onto an existing file (sftp as OpenSSH serves it),
// the old file is moved aside, the new one renamed in, and the old one removed, or moved
// back when the new one could not be renamed in.

#include "net/HttpEngine.h"
#include "publish/PublishAddress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace publish {

struct Settings {
    std::string uploadAddress;
    std::string user;
    std::string password; // in memory only
    std::string keyFile;  // sftp: a private key; the password then unlocks it
    std::string publicAddress;
    // The user said Yes to sending the password readable over plain ftp or http.
    bool plainConfirmed = false;
    std::string knownHostsFile; // empty: ~/.ssh/known_hosts
    std::string caFile;         // certificates trusted besides the system's (empty: none)
    std::int64_t maxBytesPerSecond = 0;
    TProbeTimeouts timeouts;
};

enum class Status {
    Published,      // uploaded, and the public address serves the same bytes
    Warning,        // uploaded, but the public address serves something else or nothing
    Failed,         // not uploaded: the old remote file is as it was
    HostKeyUnknown, // not uploaded: the server's key has to be put to the user first
    PlainRefused,   // not uploaded: plain ftp or http without the user's Yes
    Cancelled,
};

struct Result {
    Status status = Status::Failed;
    std::string message; // a sentence for the box, without the password
    http::UploadFailure failure = http::UploadFailure::None;
    http::HostKey hostKey; // HostKeyUnknown and a changed key: the key the server showed
    std::string host;
    int port = 0;
};

// The public address's answer compared with the saved bytes.
Result JudgePublicCopy(const std::string& publicAddress, const std::string& saved,
                       const http::Result& fetched);

class Job : public std::enable_shared_from_this<Job> {
public:
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
    using Done = std::function<void(Result)>;

    // done runs once, on the engine's worker thread (or at once on the caller's when the
    // address is refused before anything is sent).
    static std::shared_ptr<Job> Start(http::Engine& engine, Settings settings,
                                      std::shared_ptr<const std::string> bytes, Progress progress,
                                      Done done);
    // Aborts the running transfer at once; the temporary file is then removed and done
    // runs with Cancelled. Once the new file is being renamed in, the renames finish, so
    // that the remote file is never left missing.
    void Cancel();

    // The default place of the known hosts: ~/.ssh/known_hosts.
    static std::string DefaultKnownHosts();

    Job(http::Engine& engine, Settings settings, std::shared_ptr<const std::string> bytes,
        Progress progress, Done done);

private:
    enum class Step {
        Upload,      // to the temporary name, renamed over the file (sftp: with the move-aside)
        Restore,     // sftp: the old file back after the upload's renames failed
        MoveAside,   // sftp: the old file to its aside name
        RenameIn,    // sftp: the temporary file to the file's name
        RemoveAside, // sftp: the old file removed
        MoveBack,    // sftp: the old file back, when the new one could not be renamed in
        Move,        // WebDAV: MOVE with Overwrite
        Verify,      // the public address fetched
        Clean,       // the temporary file removed
    };

    void Begin();
    bool WebDav() const;
    void SetRenaming(bool renaming);
    void Submit(Step step, http::Request request);
    void OnStep(Step step, http::Result result);
    http::Request Base() const;
    http::Request Commands(std::vector<std::string> commands) const;
    std::string Quoted(const std::string& path) const;
    void Verify();
    void CleanUp(Result outcome);
    void Finish(Result outcome);
    Result Failure(const http::Result& result) const;

    http::Engine& FEngine;
    Settings FSettings;
    UploadAddress FAddress;
    std::shared_ptr<const std::string> FBytes;
    Progress FProgress;
    Done FDone;

    std::mutex FMutex;
    http::RequestId FCurrent = 0;
    bool FCancelled = false;
    bool FRenaming = false; // the old file may be aside: finish before stopping
    bool FFinished = false;
    Result FPending; // what the publish ends with once the temporary file is removed
};

} // namespace publish
