/*
 * Uploads the saved bytes under a hidden temporary name, swaps them into the place of the target
 * file, and fetches the public address to compare what readers get. Each step is a call on the
 * remote folder or the engine whose callback picks the next one, through the phases Transfer, Swap
 * and Verify, or Clean when the temporary file has to go. Finish is the one way out and reports
 * once. FMutex guards the phase and the flags that Cancel, Finished and Interrupted share with the
 * callbacks. A list of weak pointers lets the quit find the jobs still running.
 */
#include "publish/PublishJob.h"

#include "net/SshHostKey.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

namespace publish {

namespace {

using http::UploadFailure;

// Refused before a byte was written: there is no temporary file, and a second login would
// only be refused again.
bool NeedsNoCleanUp(UploadFailure failure)
{
    switch (failure) {
    case UploadFailure::Login:
    case UploadFailure::HostKeyUnknown:
    case UploadFailure::HostKeyChanged:
    case UploadFailure::TlsUntrusted:
    case UploadFailure::TlsMissing:
    case UploadFailure::FolderMissing:
    case UploadFailure::Unreachable:
        return true;
    // Other failures, such as a lost connection or a full disk, may leave part of the temporary
    // file behind, so they go through the clean-up.
    default:
        return false;
    }
}

bool Succeeded(const http::Result& result)
{
    return result.outcome == http::Outcome::Found;
}

// The jobs started in this process, for the quit.
std::mutex gJobsMutex;
// Weak, so that the list keeps no job alive. Finished() takes FMutex while gJobsMutex is held;
// taking the two in the opposite order elsewhere could deadlock.
std::vector<std::weak_ptr<Job>> gJobs;

} // namespace

std::string ChangedHostKeyText(const std::string& host, int port, const http::HostKey& shown,
                               const std::string& knownHostsFile)
{
    const std::string shows =
        shown.fingerprint.empty()
            ? " now shows a key of another type than the one remembered in "
            : " now shows the key " + shown.fingerprint + ", not the one remembered in ";
    // The file's lines are hashed: no one finds the old line by eye.
    return "The server's SSH key has changed: " + host + shows + knownHostsFile +
           ". Nothing was uploaded. If the server's owner confirms the new key, remove the old "
           "one with " +
           http::ForgetHostCommand(knownHostsFile, host, port) + " and try again.";
}

// The status starts as Warning, and only a body equal to the saved bytes turns it into Published.
// The redirect is tested first, so the right bytes behind a redirect still give a warning.
Result JudgePublicCopy(const std::string& publicAddress, const std::string& saved,
                       const http::Result& fetched)
{
    Result result;
    result.status = Status::Warning;
    const std::string uploaded = "The file was uploaded, but " + publicAddress;
    if (fetched.redirected && fetched.outcome != http::Outcome::Failed) {
        // Readers are not sent on: Add and Edit refuse such addresses for the same reason.
        result.message = uploaded + " redirects to " + fetched.redirectedTo +
                         ". Give the address the file is served at, as Add and Edit ask of "
                         "image addresses.";
    } else if (fetched.outcome == http::Outcome::Found && fetched.body == saved) {
        result.status = Status::Published;
        result.message = "Published. The file at " + publicAddress + " is the one you saved.";
    } else if (fetched.outcome == http::Outcome::Found ||
               fetched.outcome == http::Outcome::TooLarge) {
        // TooLarge belongs here because Verify limits the fetch to one byte more than was saved: a
        // copy beyond that limit differs by its length alone.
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
        // NotFound also comes with statuses other than 404; for those the server's own reason says
        // more than a hint about the folder.
        result.message = uploaded + " answers " + fetched.reason + ".";
    } else {
        result.message = uploaded + " cannot be reached: " + fetched.reason + ".";
    }
    return result;
}

// Fills in the login fields that ParseUploadAddress leaves empty. folder is taken by value, so the
// password goes into this copy and not into the caller's address.
std::shared_ptr<http::RemoteFolder> OpenFolder(http::Engine& engine, http::FolderAddress folder,
                                               const Settings& settings)
{
    folder.user = settings.user;
    folder.password = settings.password;
    folder.keyFile = settings.keyFile;
    folder.knownHostsFile =
        settings.knownHostsFile.empty() ? Job::DefaultKnownHosts() : settings.knownHostsFile;
    folder.caFile = settings.caFile;
    folder.maxBytesPerSecond = settings.maxBytesPerSecond;
    folder.timeouts = settings.timeouts;
    return http::OpenRemoteFolder(engine, std::move(folder));
}

std::string Job::DefaultKnownHosts()
{
    // getenv gives null when HOME is not set, and a std::string must not be built from null.
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.ssh/known_hosts";
}

Job::Job(http::Engine& engine, Settings settings, std::shared_ptr<const std::string> bytes,
         Progress progress, Done done, std::shared_ptr<http::RemoteFolder> folder)
    : FEngine(engine), FSettings(std::move(settings)), FBytes(std::move(bytes)),
      FProgress(std::move(progress)), FDone(std::move(done)), FFolder(std::move(folder))
{
    // Filled in here although OpenFolder has the same fallback: Failure names this file when a
    // host key has changed, and a folder handed in by the caller does not pass through OpenFolder.
    if (FSettings.knownHostsFile.empty())
        FSettings.knownHostsFile = DefaultKnownHosts();
}

// Begin runs apart from the constructor because Then calls shared_from_this, which works only once
// a shared_ptr owns the job. A refused address finishes the job inside Begin, so done can run
// before Start has returned.
std::shared_ptr<Job> Job::Start(http::Engine& engine, Settings settings,
                                std::shared_ptr<const std::string> bytes, Progress progress,
                                Done done, std::shared_ptr<http::RemoteFolder> folder)
{
    auto job = std::make_shared<Job>(engine, std::move(settings), std::move(bytes),
                                     std::move(progress), std::move(done), std::move(folder));
    {
        const std::lock_guard lock(gJobsMutex);
        // Entries of dead or finished jobs are dropped here, at the next start, and not when a job
        // ends.
        gJobs.erase(std::remove_if(gJobs.begin(), gJobs.end(),
                                   [](const std::weak_ptr<Job>& known) {
                                       const auto alive = known.lock();
                                       return !alive || alive->Finished();
                                   }),
                    gJobs.end());
        gJobs.push_back(job);
    }
    job->Begin();
    return job;
}

// Hands out owning pointers, so the jobs found stay alive while the caller waits for them.
std::vector<std::shared_ptr<Job>> Job::Unfinished()
{
    std::vector<std::shared_ptr<Job>> unfinished;
    const std::lock_guard lock(gJobsMutex);
    for (const std::weak_ptr<Job>& known : gJobs) {
        if (auto job = known.lock(); job && !job->Finished())
            unfinished.push_back(std::move(job));
    }
    return unfinished;
}

bool Job::Finished() const
{
    const std::lock_guard lock(FMutex);
    return FFinished;
}

// True from EnterSwap until the job moves on to Verify, Clean or its end. This is the stretch in
// which the target's name may be missing on the server.
bool Job::Placing() const
{
    const std::lock_guard lock(FMutex);
    return !FFinished && FPhase == Phase::Swap;
}

// Tells what an unfinished job may have left on the server, judged by its phase and flags alone,
// without asking the server. Empty when there is nothing to tell.
std::string Job::Interrupted() const
{
    const std::lock_guard lock(FMutex);
    if (FFinished)
        return {};
    const std::string file = FAddress.name + " on " + FAddress.host();
    switch (FPhase) {
    case Phase::Transfer:
    case Phase::Clean:
        // Before the swap, or after a failed one put the old file back.
        return file + " was left as it was; the hidden file " + FTemporary +
               " may be left beside it.";
    case Phase::Swap:
        // FPlaced is tested before FAsideUsed because both are true while the old file is being
        // removed; the other order would report a file as missing that is in place.
        if (FPlaced)
            return file + " holds the new bytes; the old ones may be left in the hidden file " +
                   FAside + ".";
        if (FAsideUsed)
            return FAddress.name + " may be missing on " + FAddress.host() +
                   ": the old bytes may be in the hidden file " + FAside +
                   ", the new ones in the hidden file " + FTemporary + ".";
        // Neither flag is set, so the new file was being renamed straight to the target's name,
        // and the answer to that rename is still out.
        return file +
               " holds the old bytes or the new ones; the new ones may be left in the "
               "hidden file " +
               FTemporary + " beside it.";
    default:
        return {}; // in place; only the check of the public address was left
    }
}

// Cancels the unfinished jobs, waits for them up to bound, and returns a note for each one that
// did not end in time and may have left something. A job already in its swap is not broken off by
// Cancel, which is why there is a wait at all.
std::vector<std::string> FinishBeforeQuit(std::chrono::milliseconds bound,
                                          const std::function<void()>& waiting)
{
    const std::vector<std::shared_ptr<Job>> jobs = Job::Unfinished();
    for (const auto& job : jobs)
        job->Cancel();
    // The steady clock keeps the bound right even if the system time is set during the wait.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto running = [&jobs] {
        return std::any_of(jobs.begin(), jobs.end(),
                           [](const auto& job) { return !job->Finished(); });
    };
    while (running() && std::chrono::steady_clock::now() < deadline) {
        // The caller's chance to keep its own work going, about every 10 ms; an empty function is
        // allowed.
        if (waiting)
            waiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> notes;
    // A job that ended in time gives an empty text and so no note, whether its publish succeeded
    // or not.
    for (const auto& job : jobs) {
        const std::string where = job->Interrupted();
        if (!where.empty())
            notes.push_back("The last publish of " + job->Address() + " was interrupted: " + where);
    }
    return notes;
}

// Wraps a step as a folder callback that owns the job. This ownership keeps the plain this and
// Job& in the nested callbacks valid after the caller of Start has dropped its pointer.
template <typename Step>
http::RemoteFolder::Done Job::Then(Step step)
{
    return [self = shared_from_this(), step](http::Result result) { step(*self, result); };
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
    // Checked before a folder is opened, so that no password leaves over a readable connection
    // without the user's consent.
    if (FAddress.Plain() && !FSettings.plainConfirmed) {
        refused.status = Status::PlainRefused;
        refused.message = "Over " +
                          FSettings.uploadAddress.substr(0, FSettings.uploadAddress.find(':')) +
                          " the password crosses the network readable.";
        Finish(refused);
        return;
    }
    // A folder given to Start is used as it is; the login settings are then not applied to it.
    if (!FFolder)
        FFolder = OpenFolder(FEngine, FAddress.folder, FSettings);
    // Both names are fixed before the first request: the later steps and Interrupted rely on them,
    // and each call of HiddenName draws a new token.
    FTemporary = HiddenName(FAddress.name, "publishing");
    FAside = HiddenName(FAddress.name, "replaced");
    FFolder->Put(FTemporary, FBytes, FProgress,
                 Then([](Job& job, const http::Result& r) { job.OnUploaded(r); }));
}

// Decides how the upload goes on. A cancel counts even when the upload itself succeeded, since the
// target has not been touched yet.
void Job::OnUploaded(const http::Result& result)
{
    if (result.outcome == http::Outcome::Cancelled || CancelRequested()) {
        CleanUp(CancelledBeforeSwap());
    } else if (!Succeeded(result)) {
        if (NeedsNoCleanUp(result.failure))
            Finish(Failure(result));
        else
            CleanUp(Failure(result));
    } else if (FFolder->RenameReplaces()) {
        // Where a rename replaces an existing file, one rename does the whole swap and FAsideUsed
        // stays false. Elsewhere the job must first learn whether there is an old file to move
        // away.
        if (EnterSwap())
            RenameIn();
        else
            CleanUp(CancelledBeforeSwap());
    } else {
        // The old file must step aside first, if there is one.
        FFolder->Look(FAddress.name,
                      Then([](Job& job, const http::Result& r) { job.OnTargetLooked(r, 0); }));
    }
}

// Goes on from the look at the target. attempt is 0 for the first look and 1 for the repeat; only
// a failure that is not a refusal is tried again.
void Job::OnTargetLooked(const http::Result& result, int attempt)
{
    const bool cancelled = result.outcome == http::Outcome::Cancelled || CancelRequested();
    if (!cancelled && result.outcome == http::Outcome::Failed) {
        if (attempt == 0 && !http::Refused(result))
            FFolder->Look(FAddress.name,
                          Then([](Job& job, const http::Result& r) { job.OnTargetLooked(r, 1); }));
        else
            CleanUp(Failure(result));
        return;
    }
    if (!cancelled && result.outcome == http::Outcome::Found) {
        // The file is replaced, not rewritten: the new one takes the old one's mode first (a
        // file kept from other users stays so). Without it the publish still goes on.
        FFolder->CopyMode(FAddress.name, FTemporary, Then([](Job& job, const http::Result& r) {
                              // Other failures of CopyMode are let pass, but a cancel is not.
                              // EnterSwap comes after the mode is copied, so a cancel during the
                              // copy still leaves the old file where it is.
                              if (r.outcome == http::Outcome::Cancelled || !job.EnterSwap())
                                  job.CleanUp(job.CancelledBeforeSwap());
                              else
                                  job.MoveAside();
                          }));
        return;
    }
    // The swap is entered only once the look has answered and no Cancel came first.
    if (cancelled || !EnterSwap()) {
        CleanUp(CancelledBeforeSwap());
    } else if (result.outcome == http::Outcome::NotFound) {
        RenameIn(); // the first publish: nothing to keep
    } else {
        // An answer that is neither Found nor NotFound does not prove that the name is free, so
        // the file is treated as being there.
        MoveAside();
    }
}

// Expects the swap to have been entered. The flag is set before the rename is sent: if the answer
// never comes, Interrupted must still say that the old file may be under its hidden name.
void Job::MoveAside()
{
    {
        const std::lock_guard lock(FMutex);
        FAsideUsed = true;
    }
    FFolder->Rename(FAddress.name, FAside,
                    Then([](Job& job, const http::Result& r) { job.OnMovedAside(r); }));
}

// A refusal means that the old file stayed, and only the temporary one has to go. For an unclear
// failure the job asks whether the old name is gone: 1 goes on with the swap, 0 cleans up, -1
// tries to move the file back.
void Job::OnMovedAside(const http::Result& result)
{
    if (Succeeded(result)) {
        RenameIn();
    } else if (http::Refused(result)) {
        SetPhase(Phase::Clean);
        CleanUp(Failure(result));
    } else {
        // Turned into a Result at once and captured by value, because the reference to result may
        // not outlive this callback, while the look answers later.
        const Result failed = Failure(result);
        WasDone(FAddress.name, [this, failed](int done) {
            if (done == 1) {
                RenameIn();
            } else if (done == 0) {
                SetPhase(Phase::Clean);
                CleanUp(failed);
            } else {
                // Whether the old file stepped aside is not known: bring it back if it did.
                FPending = failed;
                MoveBack(0);
            }
        });
    }
}

// Serves both ways of swapping: over the old file where a rename replaces, or onto the name that
// MoveAside has freed.
void Job::RenameIn()
{
    FFolder->Rename(FTemporary, FAddress.name,
                    Then([](Job& job, const http::Result& r) { job.OnRenamedIn(r); }));
}

void Job::OnRenamedIn(const http::Result& result)
{
    // With the old file moved aside, the target's name is empty, so moving it back comes before
    // cleaning up. The failure waits in FPending until that has ended.
    const auto failed = [this](const Result& failure) {
        if (FAsideUsed) {
            FPending = failure;
            MoveBack(0);
        } else {
            SetPhase(Phase::Clean);
            CleanUp(failure);
        }
    };
    // From here on the publish counts as done: trouble with removing the old file is only
    // mentioned in the message.
    const auto placed = [this] {
        {
            const std::lock_guard lock(FMutex);
            FPlaced = true;
        }
        if (FAsideUsed)
            RemoveAside(0);
        else
            Verify();
    };
    if (Succeeded(result)) {
        placed();
    } else if (http::Refused(result)) {
        failed(Failure(result));
    } else {
        const Result failure = Failure(result);
        // If the temporary name is gone, the rename did happen and only its answer was lost;
        // treating that as a failure would undo a good publish.
        WasDone(FTemporary, [placed, failed, failure](int done) {
            if (done == 1)
                placed();
            else
                failed(failure); // not done, or not known: the old file goes back (or stays)
        });
    }
}

// Needs FPending set by the caller, since that failure is what gets reported once the old file is
// back.
void Job::MoveBack(int attempt)
{
    FFolder->Rename(FAside, FAddress.name, Then([attempt](Job& job, const http::Result& r) {
                        job.OnMovedBack(r, attempt);
                    }));
}

void Job::OnMovedBack(const http::Result& result, int attempt)
{
    if (Succeeded(result)) {
        SetPhase(Phase::Clean);
        CleanUp(FPending);
        return;
    }
    // If the aside name is gone, the old file has returned, or it never left, which is possible
    // when OnMovedAside got no clear answer. Otherwise the move is tried once more, and after that
    // LastResort takes over.
    WasDone(FAside, [this, attempt](int done) {
        if (done == 1) {
            SetPhase(Phase::Clean);
            CleanUp(FPending);
        } else if (attempt == 0) {
            MoveBack(1);
        } else {
            LastResort();
        }
    });
}

// The old file cannot be put back: the new one takes its place if it can, rather than leave
// no file at the address.
void Job::LastResort()
{
    FFolder->Rename(FTemporary, FAddress.name, Then([](Job& job, const http::Result& r) {
                        if (Succeeded(r)) {
                            {
                                const std::lock_guard lock(job.FMutex);
                                job.FPlaced = true;
                            }
                            job.RemoveAside(0);
                            return;
                        }
                        // A failure text may end with the sentence from Kept, which is false now.
                        // "The disk of h is full. The file on the server was left as it was." is
                        // cut back to "The disk of h is full." before the missing file is named.
                        // Some texts do not end with it, hence the comparison.
                        Result missing = job.FPending;
                        std::string& message = missing.message;
                        const std::string kept = job.Kept();
                        if (message.size() >= kept.size() &&
                            message.compare(message.size() - kept.size(), kept.size(), kept) == 0)
                            message.resize(message.size() - kept.size());
                        message += " " + job.FAddress.name + " is missing on " +
                                   job.FAddress.host() +
                                   ": the old file could not be put back. It is kept as " +
                                   job.FAside + ", the new one as " + job.FTemporary + ".";
                        // Ends without CleanUp on purpose: that would delete the temporary file,
                        // which the message has just named as the place of the new bytes.
                        job.Finish(missing);
                    }));
}

// Removes the old file once the new one is in place, in two tries at most. If the second fails
// too, the name is added to FLeftovers and the job goes on to Verify, since the publish itself has
// worked.
void Job::RemoveAside(int attempt)
{
    FFolder->Remove(FAside, Then([attempt](Job& job, const http::Result& r) {
                        if (Succeeded(r) || attempt > 0) {
                            if (!Succeeded(r))
                                job.FLeftovers += " " + job.FAside;
                            job.Verify();
                            return;
                        }
                        // The removal may have worked although its answer was lost, so the job
                        // looks before it tries again.
                        job.WasDone(job.FAside, [&job](int done) {
                            if (done == 1)
                                job.Verify();
                            else
                                job.RemoveAside(1);
                        });
                    }));
}

// Compares the public copy with the saved bytes. Since the file is in place by now, a cancel only
// skips the check, and the message says that the file was published.
void Job::Verify()
{
    bool cancelled = false;
    {
        const std::lock_guard lock(FMutex);
        // The phase is set and FCancelled read under one lock: a cancel is either seen here or
        // finds the phase Verify.
        FPhase = Phase::Verify;
        cancelled = FCancelled;
    }
    if (cancelled) {
        Result stopped;
        stopped.status = Status::Cancelled;
        stopped.message = "The file was published before the publish was cancelled; the "
                          "public address was not checked." +
                          LeftoverNote();
        Finish(stopped);
        return;
    }
    if (FSettings.publicAddress.empty()) {
        Result uploaded;
        uploaded.status = Status::Warning;
        uploaded.message =
            "The file was uploaded; there is no public address to check it at." + LeftoverNote();
        Finish(uploaded);
        return;
    }
    http::Request fetch;
    fetch.method = http::Method::Fetch;
    fetch.url = FSettings.publicAddress;
    fetch.timeouts = FSettings.timeouts;
    fetch.caFile = FSettings.caFile;
    // A cache between here and the server must not answer for it.
    fetch.headers = {"Cache-Control: no-cache"};
    // One byte more than saved is enough to know that the copy differs.
    fetch.maxBytes = FBytes->size() + 1;
    auto self = shared_from_this();
    const http::RequestId id = FEngine.Submit(std::move(fetch), [self](const http::Result& result) {
        bool cancelled = false;
        {
            const std::lock_guard lock(self->FMutex);
            // A cancel that came while the answer was on its way counts too, even if the fetch
            // itself succeeded.
            cancelled = self->FCancelled || result.outcome == http::Outcome::Cancelled;
        }
        Result ended;
        if (cancelled) {
            ended.status = Status::Cancelled;
            ended.message = "The file was published before the publish was cancelled; the "
                            "public address was not checked.";
        } else {
            ended = JudgePublicCopy(self->FSettings.publicAddress, *self->FBytes, result);
        }
        ended.message += self->LeftoverNote();
        self->Finish(ended);
    });
    bool cancelNow = false;
    {
        const std::lock_guard lock(FMutex);
        // The callback may have finished the job before Submit returned; its id is then of no use
        // to Cancel.
        if (!FFinished)
            FCheck = id;
        // A cancel between setting the phase and storing the id found FCheck at 0 and could stop
        // nothing, so the fetch is cancelled here in its place.
        cancelNow = FCancelled && !FFinished;
    }
    if (cancelNow)
        FEngine.Cancel(id);
}

// Deletes the temporary file and then reports outcome, which waits in FPending meanwhile. Only for
// cases where the target needs no more repair, because the new bytes are gone afterwards.
void Job::CleanUp(Result outcome)
{
    SetPhase(Phase::Clean);
    FPending = std::move(outcome);
    RemoveTemporary(0);
}

void Job::RemoveTemporary(int attempt)
{
    FFolder->Remove(FTemporary, Then([attempt](Job& job, const http::Result& r) {
                        // NotFound is as good as a removal: all that matters is that the name is
                        // no longer there.
                        if (Succeeded(r) || r.outcome == http::Outcome::NotFound) {
                            job.Finish(job.FPending);
                            return;
                        }
                        job.WasDone(job.FTemporary, [&job, attempt](int done) {
                            if (done == 1) {
                                job.Finish(job.FPending);
                            } else if (attempt == 0) {
                                job.RemoveTemporary(1);
                            } else {
                                // Named as there only when the server said so.
                                (done == 0 ? job.FLeftovers : job.FMaybeLeft) +=
                                    " " + job.FTemporary;
                                Result ended = job.FPending;
                                ended.message += job.LeftoverNote();
                                job.Finish(ended);
                            }
                        });
                    }));
}

// Finds out whether a rename or removal with a lost answer took place, by looking for the name it
// would have taken away: 1 when the name is gone, 0 when it is still there, -1 when two looks gave
// no answer. source and done are copied into the callback, as they must outlast this call.
void Job::WasDone(const std::string& source, const std::function<void(int)>& done, int attempt)
{
    FFolder->Look(source, Then([source, done, attempt](Job& job, const http::Result& r) {
                      if (r.outcome == http::Outcome::NotFound)
                          done(1);
                      else if (r.outcome == http::Outcome::Found)
                          done(0);
                      else if (attempt == 0)
                          job.WasDone(source, done, 1);
                      else
                          done(-1);
                  }));
}

bool Job::CancelRequested()
{
    const std::lock_guard lock(FMutex);
    return FCancelled;
}

// The point of no return for a cancel. Test and phase change share one lock, so a Cancel either
// comes first and stops the swap, or finds the phase Swap and lets it run to its end.
bool Job::EnterSwap()
{
    const std::lock_guard lock(FMutex);
    if (FCancelled)
        return false;
    FPhase = Phase::Swap;
    return true;
}

void Job::SetPhase(Phase phase)
{
    const std::lock_guard lock(FMutex);
    FPhase = phase;
}

// Sets the flag and then stops what the phase allows: the upload or the public fetch. In Swap and
// Clean no request is broken off, as that could leave the server without the file or with a stray
// one. A second call does nothing.
void Job::Cancel()
{
    Phase phase = Phase::Done;
    http::RequestId check = 0;
    {
        const std::lock_guard lock(FMutex);
        if (FFinished || FCancelled)
            return;
        FCancelled = true;
        phase = FPhase;
        check = FCheck;
    }
    // Called with the lock released, because a callback that runs as a result takes FMutex itself.
    if (phase == Phase::Transfer && FFolder)
        FFolder->Cancel();
    else if (phase == Phase::Verify && check != 0)
        FEngine.Cancel(check);
}

// The first call wins and later ones are ignored, so FDone runs at most once. It runs outside the
// lock and may therefore ask Finished() or Interrupted(). Host and port are still unset when the
// address was refused.
void Job::Finish(Result outcome)
{
    {
        const std::lock_guard lock(FMutex);
        if (FFinished)
            return;
        FFinished = true;
        FPhase = Phase::Done;
    }
    outcome.host = FAddress.host();
    outcome.port = FAddress.port();
    if (FDone)
        FDone(std::move(outcome));
}

// Starts with a space because it is appended to other sentences. LastResort cuts exactly this text
// off the end of a message, so Failure must keep it last.
std::string Job::Kept() const
{
    return " The file on the server was left as it was.";
}

// Each name was stored with a space before it, so " .a.replaced" reads on from "hidden file" and
// several names stay apart. Empty when nothing was left.
std::string Job::LeftoverNote() const
{
    std::string note;
    if (!FLeftovers.empty())
        note += " The server kept the hidden file" + FLeftovers + ".";
    if (!FMaybeLeft.empty())
        note += " The server could not say whether the hidden file" + FMaybeLeft + " is left.";
    return note;
}

// Promises that the file was left as it was, so it may be used only while the target has not been
// renamed.
Result Job::CancelledBeforeSwap() const
{
    Result stopped;
    stopped.status = Status::Cancelled;
    stopped.message = "Publishing was cancelled." + Kept();
    return stopped;
}

// Puts a failed request into a sentence for the user and hands on its failure kind and host key.
// Kept is added where the upload may have begun; failures met while connecting or logging in do
// without it.
Result Job::Failure(const http::Result& result) const
{
    Result failed;
    failed.failure = result.failure;
    failed.hostKey = result.hostKey;
    const std::string& host = FAddress.host();
    const std::string kept = Kept();
    switch (result.failure) {
    case UploadFailure::Login:
        failed.message = "Wrong user name or password: " + host + " refused the login.";
        break;
    case UploadFailure::HostKeyUnknown:
        // The one failure here with a status of its own, so that the caller can tell an unknown
        // server from a failed publish.
        failed.status = Status::HostKeyUnknown;
        failed.message = "The server " + host + " is not known yet. Its SSH key's fingerprint is " +
                         result.hostKey.fingerprint + ".";
        break;
    case UploadFailure::HostKeyChanged:
        failed.message =
            ChangedHostKeyText(host, FAddress.port(), result.hostKey, FSettings.knownHostsFile);
        break;
    case UploadFailure::FolderMissing:
        failed.message = "The folder " + FAddress.folder.path + " does not exist on " + host + ".";
        break;
    case UploadFailure::PermissionDenied:
        failed.message = "Permission denied: " + host + " does not let this user write " +
                         FAddress.folder.path + FAddress.name + "." + kept;
        break;
    case UploadFailure::DiskFull:
        failed.message = "The disk of " + host + " is full." + kept;
        break;
    case UploadFailure::Unreachable:
        failed.message = "Could not connect to " + host + ":" + std::to_string(FAddress.port()) +
                         ": " + result.reason;
        break;
    case UploadFailure::ConnectionLost:
        failed.message = "The connection to " + host + " was lost (" + result.reason + ")." + kept;
        break;
    case UploadFailure::TlsUntrusted:
        failed.message = "The TLS certificate of " + host + " is not trusted. Nothing was sent.";
        break;
    case UploadFailure::TlsMissing:
        failed.message = host + " does not offer TLS. Nothing was sent.";
        break;
    case UploadFailure::CommandFailed:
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
