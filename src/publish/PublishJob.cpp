#include "publish/PublishJob.h"

#include <cstdlib>
#include <utility>

namespace publish {

namespace {

bool NeedsNoCleanUp(http::UploadFailure failure)
{
    // Refused before a byte was written: there is no temporary file, and a second login
    // would only be refused again.
    switch (failure) {
    case http::UploadFailure::Login:
    case http::UploadFailure::HostKeyUnknown:
    case http::UploadFailure::HostKeyChanged:
    case http::UploadFailure::TlsUntrusted:
    case http::UploadFailure::TlsMissing:
    case http::UploadFailure::FolderMissing:
        return true;
    default:
        return false;
    }
}

} // namespace

Result JudgePublicCopy(const std::string& publicAddress, const std::string& saved,
                       const http::Result& fetched)
{
    Result result;
    result.status = Status::Warning;
    const std::string uploaded = "The file was uploaded, but " + publicAddress;
    if (fetched.outcome == http::Outcome::Found && fetched.body == saved) {
        result.status = Status::Published;
        result.message = "Published. The file at " + publicAddress + " is the one you saved.";
    } else if (fetched.outcome == http::Outcome::Found ||
               fetched.outcome == http::Outcome::TooLarge) {
        result.message = uploaded +
                         " serves other bytes than the ones you saved: an older copy, or a "
                         "cache between the server and the readers.";
        if (!fetched.lastModified.empty())
            result.message += " The copy it serves is dated " + fetched.lastModified + ".";
    } else if (fetched.outcome == http::Outcome::NotFound && fetched.status == 404) {
        result.message = uploaded +
                         " answers 404 Not Found: is the public address in the folder the "
                         "file was uploaded to?";
    } else if (fetched.outcome == http::Outcome::NotFound) {
        result.message = uploaded + " answers " + fetched.reason + ".";
    } else {
        result.message = uploaded + " cannot be reached: " + fetched.reason + ".";
    }
    return result;
}

std::string Job::DefaultKnownHosts()
{
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.ssh/known_hosts";
}

Job::Job(http::Engine& engine, Settings settings, std::shared_ptr<const std::string> bytes,
         Progress progress, Done done)
    : FEngine(engine), FSettings(std::move(settings)), FBytes(std::move(bytes)),
      FProgress(std::move(progress)), FDone(std::move(done))
{
    if (FSettings.knownHostsFile.empty())
        FSettings.knownHostsFile = DefaultKnownHosts();
}

std::shared_ptr<Job> Job::Start(http::Engine& engine, Settings settings,
                                std::shared_ptr<const std::string> bytes, Progress progress,
                                Done done)
{
    auto job = std::make_shared<Job>(engine, std::move(settings), std::move(bytes),
                                     std::move(progress), std::move(done));
    job->Begin();
    return job;
}

void Job::Begin()
{
    Result refused;
    std::string error;
    if (!ParseUploadAddress(FSettings.uploadAddress, FAddress, error)) {
        refused.message = error;
        Finish(refused);
        return;
    }
    if (FAddress.Plain() && !FSettings.plainConfirmed) {
        refused.status = Status::PlainRefused;
        refused.message = "Over " +
                          FSettings.uploadAddress.substr(0, FSettings.uploadAddress.find(':')) +
                          " the password crosses the network readable.";
        Finish(refused);
        return;
    }
    http::Request upload = Base();
    upload.url = FAddress.UrlOf(TemporaryName(FAddress.name));
    upload.upload = FBytes;
    upload.progress = FProgress;
    upload.maxBytesPerSecond = FSettings.maxBytesPerSecond;
    if (FAddress.Ssh()) {
        // OpenSSH will not rename onto an existing file: the old one steps aside, the new one
        // takes its name, the old one goes, all on the upload's connection. A missing old
        // file (the first publish) makes the starred commands fail, which is allowed.
        const std::string target = Quoted(FAddress.PathOf(FAddress.name));
        const std::string aside = Quoted(FAddress.PathOf(AsideName(FAddress.name)));
        upload.commands = {"*rename " + target + " " + aside,
                           "rename " + Quoted(FAddress.PathOf(TemporaryName(FAddress.name))) + " " +
                               target,
                           "*rm " + aside};
    } else if (FAddress.Ftp()) {
        // After the upload libcurl stands in the file's folder.
        upload.commands = {"RNFR " + TemporaryName(FAddress.name), "RNTO " + FAddress.name};
    }
    Submit(Step::Upload, std::move(upload));
}

http::Request Job::Base() const
{
    http::Request request;
    request.method = http::Method::Upload;
    request.user = FSettings.user;
    request.password = FSettings.password;
    request.keyFile = FSettings.keyFile;
    request.knownHostsFile = FSettings.knownHostsFile;
    request.requireTls = FAddress.protocol == Protocol::Ftps;
    request.caFile = FSettings.caFile;
    request.timeouts = FSettings.timeouts;
    return request;
}

http::Request Job::Commands(std::vector<std::string> commands) const
{
    http::Request request = Base();
    request.url = FAddress.folderUrl;
    request.commands = std::move(commands);
    return request;
}

// libcurl reads sftp command arguments as words; quotes keep spaces in a path.
std::string Job::Quoted(const std::string& path) const
{
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

void Job::Submit(Step step, http::Request request)
{
    auto self = shared_from_this();
    const http::RequestId id =
        FEngine.Submit(std::move(request), [self, step](http::Result result) {
            self->OnStep(step, std::move(result));
        });
    bool cancelNow = false;
    {
        const std::lock_guard lock(FMutex);
        // The answer, and the next step's request, may already have come.
        if (id > FCurrent)
            FCurrent = id;
        cancelNow = FCancelled && !FRenaming && step != Step::Clean && step != Step::MoveBack;
    }
    if (cancelNow)
        FEngine.Cancel(id);
}

void Job::Cancel()
{
    http::RequestId current = 0;
    {
        const std::lock_guard lock(FMutex);
        if (FFinished || FCancelled)
            return;
        FCancelled = true;
        if (FRenaming)
            return;
        current = FCurrent;
    }
    FEngine.Cancel(current);
}

bool Job::WebDav() const
{
    return FAddress.protocol == Protocol::WebDav || FAddress.protocol == Protocol::WebDavPlain;
}

void Job::SetRenaming(bool renaming)
{
    const std::lock_guard lock(FMutex);
    FRenaming = renaming;
}

void Job::OnStep(Step step, http::Result result)
{
    bool cancelled = false;
    {
        const std::lock_guard lock(FMutex);
        cancelled = FCancelled || result.outcome == http::Outcome::Cancelled;
    }
    const bool ok = result.outcome == http::Outcome::Found;
    Result stopped;
    stopped.status = Status::Cancelled;
    stopped.message = "Publishing was cancelled. The file on the server was left as it was.";
    const std::string temporary = Quoted(FAddress.PathOf(TemporaryName(FAddress.name)));
    const std::string target = Quoted(FAddress.PathOf(FAddress.name));
    const std::string aside = Quoted(FAddress.PathOf(AsideName(FAddress.name)));

    switch (step) {
    case Step::Upload:
        if (ok && WebDav()) {
            http::Request move = Base();
            move.url = FAddress.UrlOf(TemporaryName(FAddress.name));
            move.customMethod = "MOVE";
            move.headers = {"Destination: " + FAddress.UrlOf(FAddress.name), "Overwrite: T"};
            Submit(Step::Move, std::move(move));
        } else if (ok) {
            Verify();
        } else if (cancelled) {
            CleanUp(stopped);
        } else if (FAddress.Ssh() && result.failure == http::UploadFailure::CommandFailed) {
            // The new file did not take the name: the old one goes back where it stood if it
            // had stepped aside (where it had not, the target exists and this fails).
            SetRenaming(true);
            Submit(Step::Restore, Commands({"rename " + aside + " " + target}));
        } else if (NeedsNoCleanUp(result.failure)) {
            Finish(Failure(result));
        } else {
            CleanUp(Failure(result));
        }
        break;
    case Step::Restore:
        // Step by step now, each on a connection of its own, after a leftover of an earlier
        // publish under the aside name is removed: the old file is back in place by now.
        Submit(Step::MoveAside, Commands({"*rm " + aside, "rename " + target + " " + aside}));
        break;
    case Step::MoveAside:
        if (ok) {
            Submit(Step::RenameIn, Commands({"rename " + temporary + " " + target}));
        } else {
            SetRenaming(false);
            CleanUp(Failure(result));
        }
        break;
    case Step::RenameIn:
        if (ok) {
            Submit(Step::RemoveAside, Commands({"rm " + aside}));
        } else {
            FPending = Failure(result);
            Submit(Step::MoveBack, Commands({"rename " + aside + " " + target}));
        }
        break;
    case Step::RemoveAside:
        // An old copy left under its hidden name is no reason to call the publish failed.
        Verify();
        break;
    case Step::MoveBack:
        SetRenaming(false);
        CleanUp(FPending);
        break;
    case Step::Move:
        if (ok)
            Verify();
        else if (cancelled)
            CleanUp(stopped);
        else
            CleanUp(Failure(result));
        break;
    case Step::Verify:
        if (cancelled) {
            stopped.message = "The file was published before the publish was cancelled; the "
                              "public address was not checked.";
            Finish(stopped);
        } else {
            Finish(JudgePublicCopy(FSettings.publicAddress, *FBytes, result));
        }
        break;
    case Step::Clean:
        Finish(FPending);
        break;
    }
}

void Job::Verify()
{
    SetRenaming(false);
    if (FSettings.publicAddress.empty()) {
        Result uploaded;
        uploaded.status = Status::Warning;
        uploaded.message = "The file was uploaded; there is no public address to check it at.";
        Finish(uploaded);
        return;
    }
    http::Request fetch;
    fetch.method = http::Method::Fetch;
    fetch.url = FSettings.publicAddress;
    fetch.timeouts = FSettings.timeouts;
    fetch.caFile = FSettings.caFile;
    // One byte more than saved is enough to know that the copy differs.
    fetch.maxBytes = FBytes->size() + 1;
    Submit(Step::Verify, std::move(fetch));
}

void Job::CleanUp(Result outcome)
{
    FPending = std::move(outcome);
    const std::string name = TemporaryName(FAddress.name);
    if (WebDav()) {
        http::Request remove = Base();
        remove.url = FAddress.UrlOf(name);
        remove.customMethod = "DELETE";
        Submit(Step::Clean, std::move(remove));
    } else if (FAddress.Ssh()) {
        Submit(Step::Clean, Commands({"rm " + Quoted(FAddress.PathOf(name))}));
    } else {
        // Commands before a transfer run in the login folder, where the address's path
        // starts.
        Submit(Step::Clean, Commands({"DELE " + FAddress.PathOf(name).substr(1)}));
    }
}

void Job::Finish(Result outcome)
{
    {
        const std::lock_guard lock(FMutex);
        if (FFinished)
            return;
        FFinished = true;
    }
    outcome.host = FAddress.host;
    outcome.port = FAddress.port;
    if (FDone)
        FDone(std::move(outcome));
}

Result Job::Failure(const http::Result& result) const
{
    Result failed;
    failed.failure = result.failure;
    failed.hostKey = result.hostKey;
    const std::string& host = FAddress.host;
    const std::string kept = " The file on the server was left as it was.";
    switch (result.failure) {
    case http::UploadFailure::Login:
        failed.message = "Wrong user name or password: " + host + " refused the login.";
        break;
    case http::UploadFailure::HostKeyUnknown:
        failed.status = Status::HostKeyUnknown;
        failed.message = "The server " + host + " is not known yet. Its SSH key's fingerprint is " +
                         result.hostKey.fingerprint + ".";
        break;
    case http::UploadFailure::HostKeyChanged:
        failed.message = "The server's SSH key has changed: " + host + " now shows the key " +
                         result.hostKey.fingerprint + ", not the one remembered in " +
                         FSettings.knownHostsFile +
                         ". Nothing was uploaded. If the server's owner confirms the new key, "
                         "remove the old line from that file.";
        break;
    case http::UploadFailure::FolderMissing:
        failed.message = "The folder " + FAddress.folder + " does not exist on " + host + ".";
        break;
    case http::UploadFailure::PermissionDenied:
        failed.message = "Permission denied: " + host + " does not let this user write " +
                         FAddress.folder + FAddress.name + "." + kept;
        break;
    case http::UploadFailure::DiskFull:
        failed.message = "The disk of " + host + " is full." + kept;
        break;
    case http::UploadFailure::ConnectionLost:
        failed.message = "The connection to " + host + " was lost (" + result.reason + ")." + kept;
        break;
    case http::UploadFailure::TlsUntrusted:
        failed.message = "The TLS certificate of " + host + " is not trusted. Nothing was sent.";
        break;
    case http::UploadFailure::TlsMissing:
        failed.message = host + " does not offer TLS. Nothing was sent.";
        break;
    case http::UploadFailure::CommandFailed:
        failed.message =
            host + " refused to put the uploaded file in place of " + FAddress.name + "." + kept;
        break;
    default:
        failed.message = "Publishing to " + host + " failed: " + result.reason + "." + kept;
        break;
    }
    return failed;
}

} // namespace publish
