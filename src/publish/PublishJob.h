#pragma once

// One publish of a saved file, as steps over a remote folder: put the bytes under a hidden
// name of their own beside the file, put that file in the file's place, fetch the public
// address and compare the bytes. Where the server will not rename onto an existing file
// (sftp as OpenSSH serves it), the old file steps aside under a hidden name first and is
// removed once the new one is in place. Nothing here waits, and Cancel returns at once.
//
// Whatever fails (a refused command, a lost connection, Cancel), the file on the server
// holds the old bytes or the new ones, and the message says which. A step whose answer was
// lost is looked up on the server before the job goes on. The names the job makes are its
// own, never the same twice, and it removes nothing else. Once the file is being put in
// place, Cancel waits for that to end.

#include "net/HttpEngine.h"
#include "net/RemoteFolder.h"
#include "publish/PublishAddress.h"

#include <chrono>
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
    // The user said Yes to sending the password readable to this server (PlainServer).
    bool plainConfirmed = false;
    std::string knownHostsFile; // empty: ~/.ssh/known_hosts
    std::string caFile;         // certificates trusted besides the system's (empty: none)
    std::int64_t maxBytesPerSecond = 0;
    TProbeTimeouts timeouts;
};

enum class Status {
    Published,      // uploaded, and the public address serves the same bytes
    Warning,        // uploaded, but the public address serves something else or nothing
    Failed,         // not uploaded: the old remote file is as it was (the message says so)
    HostKeyUnknown, // not uploaded: the server's key has to be put to the user first
    PlainRefused,   // not uploaded: plain ftp or http without the user's Yes
    Cancelled,
    Answered, // a listing or a batch of pictures: the server answered (each picture says how)
};

struct Result {
    Status status = Status::Failed;
    std::string message; // a sentence for the box, without the password
    http::UploadFailure failure = http::UploadFailure::None;
    http::HostKey hostKey; // HostKeyUnknown and a changed key: the key the server showed
    std::string host;
    int port = 0;
};

// The folder of an upload address on the engine, with the login of settings.
std::shared_ptr<http::RemoteFolder> OpenFolder(http::Engine& engine, http::FolderAddress folder,
                                               const Settings& settings);

// A server whose SSH key is not the one the known hosts file holds for it (shown has no
// fingerprint when the server offered only a key of another type), with the command that
// forgets the old key.
std::string ChangedHostKeyText(const std::string& host, int port, const http::HostKey& shown,
                               const std::string& knownHostsFile);

// At quit: cancels every unfinished publish (an upload stops at once; a file being put in place
// finishes its step and is put right) and waits for them until bound has passed, calling
// waiting() between looks (a window's events). Returns, for each publish that did not finish,
// "The last publish of ADDRESS was interrupted: " and what is where.
std::vector<std::string> FinishBeforeQuit(std::chrono::milliseconds bound,
                                          const std::function<void()>& waiting);

// The public address's answer compared with the saved bytes.
Result JudgePublicCopy(const std::string& publicAddress, const std::string& saved,
                       const http::Result& fetched);

class Job : public std::enable_shared_from_this<Job> {
public:
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
    using Done = std::function<void(Result)>;

    // done runs once, on the engine's worker thread (or at once on the caller's when the
    // address is refused before anything is sent). folder stands in for the server's (tests);
    // without it the job opens the address's folder on the engine.
    static std::shared_ptr<Job> Start(http::Engine& engine, Settings settings,
                                      std::shared_ptr<const std::string> bytes, Progress progress,
                                      Done done,
                                      std::shared_ptr<http::RemoteFolder> folder = nullptr);
    // Aborts the upload or the check of the public address at once; a temporary file is then
    // removed and done runs with Cancelled. While the file is being put in place, the job
    // finishes that first and says so.
    void Cancel();

    // The default place of the known hosts: ~/.ssh/known_hosts.
    static std::string DefaultKnownHosts();

    // The jobs of this process that have not finished yet.
    static std::vector<std::shared_ptr<Job>> Unfinished();
    bool Finished() const;
    // Whether the file is being put in place, or put right after a failure: steps that must
    // not be cut off.
    bool Placing() const;
    // What is where on the server should the job stop now, in a sentence for the next start;
    // empty when nothing is out of place (the file is in place, or only its check was left).
    std::string Interrupted() const;
    const std::string& Address() const { return FSettings.uploadAddress; }

    Job(http::Engine& engine, Settings settings, std::shared_ptr<const std::string> bytes,
        Progress progress, Done done, std::shared_ptr<http::RemoteFolder> folder);

private:
    // What Cancel may abort: the upload and the check; never a rename or a clean-up.
    enum class Phase { Transfer, Swap, Clean, Verify, Done };

    void Begin();
    void OnUploaded(const http::Result& result);
    void OnTargetLooked(const http::Result& result, int attempt);
    void MoveAside();
    void OnMovedAside(const http::Result& result);
    void RenameIn();
    void OnRenamedIn(const http::Result& result);
    void MoveBack(int attempt);
    void OnMovedBack(const http::Result& result, int attempt);
    void LastResort();
    void RemoveAside(int attempt);
    void Verify();
    void CleanUp(Result outcome);
    void RemoveTemporary(int attempt);
    void Finish(Result outcome);

    // Whether an operation whose answer was lost was done: looked up by whether its source
    // is still there (twice, as the first look may meet the same broken connection). done
    // gets 1 for done, 0 for not done, -1 when the server could not tell.
    void WasDone(const std::string& source, const std::function<void(int)>& done, int attempt = 0);
    // The answer of an operation, handed to this job's step, which it keeps alive until then.
    template <typename Step>
    http::RemoteFolder::Done Then(Step step);
    bool CancelRequested();
    // Enters the swap unless a Cancel came first.
    bool EnterSwap();
    void SetPhase(Phase phase);

    Result Failure(const http::Result& result) const;
    Result CancelledBeforeSwap() const;
    std::string Kept() const; // " The file on the server was left as it was."
    std::string LeftoverNote() const;

    http::Engine& FEngine;
    Settings FSettings;
    UploadAddress FAddress;
    std::shared_ptr<const std::string> FBytes;
    Progress FProgress;
    Done FDone;
    std::shared_ptr<http::RemoteFolder> FFolder;

    // The names this job makes on the server.
    std::string FTemporary;
    std::string FAside;
    bool FAsideUsed = false; // the old file went (or may have gone) to FAside
    bool FPlaced = false;    // the new file is in place (what Interrupted says)
    std::string FLeftovers;  // hidden names the server would not let go
    std::string FMaybeLeft;  // hidden names the server could not be asked about
    Result FPending;         // what the publish ends with once the clean-up is done

    mutable std::mutex FMutex;
    Phase FPhase = Phase::Transfer;
    bool FCancelled = false;
    bool FFinished = false;
    http::RequestId FCheck = 0; // the fetch of the public address
};

} // namespace publish
