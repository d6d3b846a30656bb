/*
 * Puts a batch of pictures and their thumbnails into a server folder and its "thumbs" folder, and
 * also lists such folders and removes files from them. A PictureUpload is a chain of answers: it
 * lists or makes both folders, sends each file under a hidden name, renames it into place, and
 * takes the thumbnail after its picture. A failed picture is removed and the next one tried, while
 * a cancelled batch is removed as a whole. FMade records what may be on the server and drives both
 * removals. Callbacks keep the job alive, FMutex guards the flags shared with Cancel, and Finish
 * reports the end once.
 */
#include "publish/PictureUpload.h"

#include "publish/ServerNames.h"

#include <utility>

namespace publish {

namespace {

using http::UploadFailure;

// A lost connection, a full disk or a missing folder is not among these: PictureFailed then goes
// on to the next picture.
bool StopsTheBatch(UploadFailure failure)
{
    // Nothing further can be sent to this server until the user acts.
    switch (failure) {
    case UploadFailure::Login:
    case UploadFailure::HostKeyUnknown:
    case UploadFailure::HostKeyChanged:
    case UploadFailure::TlsUntrusted:
    case UploadFailure::TlsMissing:
        return true;
    default:
        return false;
    }
}

PictureOutcome NotUploaded(const std::string& message, UploadFailure failure = UploadFailure::None)
{
    PictureOutcome outcome;
    outcome.message = message;
    outcome.failure = failure;
    return outcome;
}

BatchResult Ended(Result result, std::vector<PictureOutcome> pictures)
{
    BatchResult ended;
    ended.result = std::move(result);
    ended.pictures = std::move(pictures);
    return ended;
}

// Goes by the failure kind, not the outcome. For http addresses a 404 and a 409 both become this
// kind.
bool Missing(const http::Result& result)
{
    return result.failure == UploadFailure::FolderMissing;
}

// The pictures folder of an upload address ("sftp://host/site/pictures"; the final '/' may
// be left out), below the server's top folder.
bool ParsePicturesFolder(const std::string& address, UploadAddress& folder, std::string& error)
{
    std::string text = address;
    if (text.empty() || text.back() != '/')
        text += '/';
    // The address parser reads a file's address: a name is put in to read the folder.
    if (!ParseUploadAddress(text + "x", folder, error))
        return false;
    if (folder.folder.path == "/") {
        error = "The pictures folder must be a folder below the server's top folder.";
        return false;
    }
    return true;
}

// Refuses what a batch or a listing must not start with; empty when it may go on.
std::string Refusal(const std::string& address, const Settings& settings, UploadAddress& folder,
                    Result& refused)
{
    std::string error;
    if (!ParsePicturesFolder(address, folder, error))
        return error;
    // Filled before the next check, so that a refusal of an unencrypted address names its server.
    refused.host = folder.host();
    refused.port = folder.port();
    if (folder.Plain() && !settings.plainConfirmed) {
        refused.status = Status::PlainRefused;
        return "Over " + address.substr(0, address.find(':')) +
               " the password crosses the network readable.";
    }
    return {};
}

// Used here for naming the file in the changed-key messages; OpenFolder gets the settings
// themselves.
std::string KnownHosts(const Settings& settings)
{
    return settings.knownHostsFile.empty() ? Job::DefaultKnownHosts() : settings.knownHostsFile;
}

// A few steps one after the other, each whatever the one before answered.
using Step = std::function<void(const std::function<void()>& next)>;
// Each step must call next exactly once. A step that never does leaves the rest and done waiting
// for good, and a second call would start another step too early. The chain lives in the next
// functions, so it lasts until the final one is gone. Without steps, done runs before InTurn
// returns.
void InTurn(std::vector<Step> steps, std::function<void()> done)
{
    struct Chain {
        std::vector<Step> steps;
        std::function<void()> done;
        std::size_t next = 0;
        static void Go(const std::shared_ptr<Chain>& chain)
        {
            if (chain->next == chain->steps.size()) {
                if (chain->done)
                    chain->done();
                return;
            }
            // The step is moved out and the index advanced before the call, because a step may
            // call next at once and so enter Go again.
            Step step = std::move(chain->steps[chain->next++]);
            step([chain] { Go(chain); });
        }
    };
    Chain::Go(std::make_shared<Chain>(Chain{std::move(steps), std::move(done)}));
}

} // namespace

// Lists the pictures folder first and its thumbs folder after it, then answers through done once.
// A refused address is answered before this function returns. A missing folder is a valid answer,
// not a failure: its exist flag is simply not set.
void ListPictureFolders(http::Engine& engine, const Settings& settings,
                        const std::string& folderAddress,
                        std::function<void(Result, FolderContents)> done)
{
    Result refused;
    UploadAddress address;
    refused.message = Refusal(folderAddress, settings, address, refused);
    if (!refused.message.empty()) {
        done(refused, {});
        return;
    }
    // Shared by the callbacks of both listings, it keeps the two folder objects and done alive
    // until the last answer is in.
    struct Listing {
        std::shared_ptr<http::RemoteFolder> pictures;
        std::shared_ptr<http::RemoteFolder> thumbs;
        UploadAddress address;
        std::string knownHosts;
        std::function<void(Result, FolderContents)> done;
        FolderContents contents;

        // Passes empty contents on: when the thumbs listing fails, the picture names already read
        // are dropped too, so a caller never sees half a listing.
        void Failed(const http::Result& result)
        {
            Result outcome;
            outcome.failure = result.failure;
            outcome.hostKey = result.hostKey;
            outcome.host = address.host();
            outcome.port = address.port();
            const std::string& host = outcome.host;
            switch (result.failure) {
            case UploadFailure::Login:
                outcome.message = "Wrong user name or password: " + host + " refused the login.";
                break;
            case UploadFailure::HostKeyUnknown:
                // With this status and the host key, the caller can put the fingerprint to the
                // user.
                outcome.status = Status::HostKeyUnknown;
                outcome.message = "The server " + host +
                                  " is not known yet. Its SSH key's fingerprint is " +
                                  result.hostKey.fingerprint + ".";
                break;
            case UploadFailure::HostKeyChanged:
                outcome.message =
                    ChangedHostKeyText(host, outcome.port, result.hostKey, knownHosts);
                break;
            case UploadFailure::TlsUntrusted:
                outcome.message = "The TLS certificate of " + host + " is not trusted.";
                break;
            case UploadFailure::TlsMissing:
                outcome.message = host + " does not offer TLS.";
                break;
            default:
                outcome.message = "The folder " + address.folder.path + " on " + host +
                                  " could not be read: " + result.reason + ".";
                break;
            }
            done(outcome, {});
        }
        void Answered()
        {
            Result ok;
            ok.status = Status::Answered;
            ok.host = address.host();
            ok.port = address.port();
            done(ok, std::move(contents));
        }
    };
    auto listing = std::make_shared<Listing>();
    listing->pictures = OpenFolder(engine, address.folder, settings);
    listing->thumbs = listing->pictures->Child("thumbs");
    listing->address = address;
    listing->knownHosts = KnownHosts(settings);
    listing->done = std::move(done);
    listing->pictures->List(
        [listing](const http::Result& pictures, std::vector<std::string> names) {
            if (Missing(pictures)) {
                listing->Answered(); // nothing is asked of a folder that cannot exist
                return;
            }
            if (!pictures.Found()) {
                listing->Failed(pictures);
                return;
            }
            listing->contents.picturesExist = true;
            listing->contents.pictures = std::move(names);
            listing->thumbs->List(
                [listing](const http::Result& thumbs, std::vector<std::string> thumbNames) {
                    // Without a thumbs folder the pictures are still handed over; any failure
                    // other than a missing folder ends the whole listing.
                    if (thumbs.Found()) {
                        listing->contents.thumbsExist = true;
                        listing->contents.thumbs = std::move(thumbNames);
                    } else if (!Missing(thumbs)) {
                        listing->Failed(thumbs);
                        return;
                    }
                    listing->Answered();
                });
        });
}

PictureUpload::PictureUpload(Settings settings, std::string folderAddress,
                             std::vector<PictureFile> files, Progress progress, Done done)
    : FSettings(std::move(settings)), FAddress(std::move(folderAddress)), FFiles(std::move(files)),
      FProgress(std::move(progress)), FDone(std::move(done))
{
    // One outcome per file, at the same index as in FFiles, so a failed picture can be filled in
    // at its place.
    FResult.pictures.resize(FFiles.size());
    // A picture counts twice, once for itself and once for its thumbnail: three pictures make 6.
    // Every path that passes a picture must add 2 to filesDone in all. A file without bytes adds
    // nothing to the byte total.
    FProgressNow.files = FFiles.size() * 2;
    for (const PictureFile& file : FFiles)
        FProgressNow.bytes +=
            (file.bytes ? file.bytes->size() : 0) + (file.thumbnail ? file.thumbnail->size() : 0);
}

// Begin needs shared_from_this, which works only once a shared_ptr owns the job, so it cannot be
// called from the constructor. The returned pointer is needed for Cancel, not to keep the job
// running. With a refused address, done has been called before Start returns.
std::shared_ptr<PictureUpload> PictureUpload::Start(http::Engine& engine, Settings settings,
                                                    std::string folderAddress,
                                                    std::vector<PictureFile> files,
                                                    Progress progress, Done done,
                                                    std::shared_ptr<http::RemoteFolder> folder)
{
    auto job =
        std::make_shared<PictureUpload>(std::move(settings), std::move(folderAddress),
                                        std::move(files), std::move(progress), std::move(done));
    job->Begin(engine, std::move(folder));
    return job;
}

// The captured pointer keeps the job alive until the answer is in, and the step gets the job as a
// reference, so steps need not capture it themselves.
http::RemoteFolder::Done PictureUpload::Then(Answer step)
{
    return [self = shared_from_this(), step = std::move(step)](const http::Result& result) {
        step(*self, result);
    };
}

// Starts one operation and says whether a Cancel may cut it off. The operation runs outside the
// lock: an answer that came at once would lock FMutex again in Stopping, and the mutex is not
// recursive.
void PictureUpload::Ask(http::RemoteFolder& folder, const std::function<void()>& operation,
                        bool abortable)
{
    {
        const std::lock_guard lock(FMutex);
        FAbortable = abortable;
    }
    operation();
    // A Cancel that came while the operation was being asked finds it running now.
    bool cancel = false;
    {
        const std::lock_guard lock(FMutex);
        // Between setting FAbortable and the start of the operation, a Cancel would have found
        // nothing to stop, so it is repeated here. Removals of a clean-up are left out: they must
        // run to their end.
        cancel = abortable && FCancelled && !FCleaning;
    }
    if (cancel)
        folder.Cancel();
}

// True from a Cancel until CleanUp takes over. Steps ask it before they start something new, which
// is how a Cancel that came during a rename takes effect.
bool PictureUpload::Stopping()
{
    const std::lock_guard lock(FMutex);
    return FCancelled && !FCleaning;
}

// Only sets the flag when the operation under way must not be cut off; the step that gets its
// answer then sees Stopping and cleans up. Repeated calls, and calls after the end, do nothing.
void PictureUpload::Cancel()
{
    {
        const std::lock_guard lock(FMutex);
        if (FFinished || FCancelled)
            return;
        FCancelled = true;
        // Aborting now would stop the batch's own removals, or a rename whose result would then be
        // unknown.
        if (FCleaning || !FAbortable)
            return;
    }
    // One operation runs at a time, in one of the two folders.
    FPictures->Cancel();
    FThumbs->Cancel();
}

void PictureUpload::Begin(http::Engine& engine, std::shared_ptr<http::RemoteFolder> folder)
{
    Result refused;
    UploadAddress address;
    refused.message = Refusal(FAddress, FSettings, address, refused);
    // Set before the refusal is handled, because Finish copies both into the result.
    FHost = address.host();
    FPort = address.port();
    if (!refused.message.empty()) {
        Finish(Ended(refused,
                     std::vector<PictureOutcome>(FFiles.size(), NotUploaded(refused.message))));
        return;
    }
    // A folder handed in is used as it is; otherwise one is opened from the address. Either way
    // the thumbs folder is derived from it.
    FPictures = folder ? std::move(folder) : OpenFolder(engine, address.folder, FSettings);
    FThumbs = FPictures->Child("thumbs");
    Ask(
        *FPictures,
        [this] {
            // The answer comes after Begin has returned, so it holds the job; the function around
            // it runs inside Ask and can do with this.
            FPictures->List([self = shared_from_this()](const http::Result& result,
                                                        const std::vector<std::string>& names) {
                self->OnPicturesListed(result, names);
            });
        },
        true);
}

void PictureUpload::OnPicturesListed(const http::Result& result,
                                     const std::vector<std::string>& names)
{
    if (Stopping()) {
        CleanUp();
    } else if (result.Found()) {
        // Names already on the server count as taken when NextFreeName looks for one.
        FTakenPictures.insert(names.begin(), names.end());
        Ask(
            *FThumbs,
            [this] {
                FThumbs->List([self = shared_from_this()](const http::Result& listed,
                                                          const std::vector<std::string>& thumbs) {
                    self->OnThumbsListed(listed, thumbs);
                });
            },
            true);
    } else if (Missing(result)) {
        // The thumbs folder is not listed on this path: OnFolderMade goes straight on to making
        // it.
        MakeFolder(false);
    } else {
        // The empty path tells FolderFailed that a listing failed, not the making of a folder, so
        // the message keeps its "could not be read".
        FolderFailed(result, {});
    }
}

void PictureUpload::OnThumbsListed(const http::Result& result,
                                   const std::vector<std::string>& names)
{
    if (Stopping()) {
        CleanUp();
    } else if (result.Found()) {
        FTakenThumbs.insert(names.begin(), names.end());
        // Sending starts only now, with the names of both folders known, since a free picture name
        // depends on the thumbnails too.
        NextPicture();
    } else if (Missing(result)) {
        MakeFolder(true);
    } else {
        FolderFailed(result, {});
    }
}

// Called for the pictures folder first, then from its answer for the thumbs folder inside it.
void PictureUpload::MakeFolder(bool thumbs)
{
    http::RemoteFolder& folder = FolderOf(thumbs);
    Ask(
        folder,
        [&folder, this, thumbs] {
            folder.MakeFolder(Then([thumbs](PictureUpload& job, const http::Result& r) {
                job.OnFolderMade(thumbs, r);
            }));
        },
        true);
}

void PictureUpload::OnFolderMade(bool thumbs, const http::Result& result)
{
    // The folder was missing a moment ago: whatever of it is there now, the batch made. A
    // lost or cancelled answer may hide a folder made all the same.
    const bool maybeMade = result.Found() || !http::Refused(result);
    // Noted before the check for a Cancel, so that CleanUp also removes a folder whose answer was
    // lost. A refusal leaves the flag alone, and a folder that the batch did not make is then not
    // removed.
    if (maybeMade)
        (thumbs ? FMadeThumbs : FMadePictures) = true;
    if (Stopping()) {
        CleanUp();
        return;
    }
    // WebDAV answers 405 for a folder that is there already.
    const bool there = result.Found() || result.status == 405;
    // The pictures folder is followed by its thumbs folder; with that one there too, the first
    // picture can go.
    if (there && !thumbs)
        MakeFolder(true);
    else if (there)
        NextPicture();
    else
        FolderFailed(result, FolderOf(thumbs).Path());
}

// Ends the batch before any picture was sent: each picture gets the same message, and folders made
// so far are removed before the result is reported.
void PictureUpload::FolderFailed(const http::Result& result, const std::string& path)
{
    Result failed = BatchFailure(result);
    // A failed login or an untrusted server keeps its own message, because the folder is not what
    // the user has to look at.
    if (!path.empty() && !StopsTheBatch(result.failure))
        failed.message = "The folder " + path + " could not be made on " + Host() + " (" +
                         result.reason + "). Nothing was uploaded.";
    BatchResult outcome =
        Ended(failed, std::vector<PictureOutcome>(FFiles.size(),
                                                  NotUploaded(failed.message, failed.failure)));
    std::vector<Step> steps;
    // The folders made a moment ago go again.
    for (const bool thumbs : {true, false}) {
        if (!(thumbs ? FMadeThumbs : FMadePictures))
            continue;
        // The raw this stays valid because the function that runs at the end of the chain holds
        // the job. The answer is not looked at: a folder that cannot be removed must not keep the
        // result back.
        steps.emplace_back([this, thumbs](const std::function<void()>& next) {
            FolderOf(thumbs).RemoveFolder(
                [self = shared_from_this(), next](const http::Result&) { next(); });
        });
    }
    // Cleared as soon as the steps are built; they carry their own thumbs value and no longer need
    // the flags. Finish reads FMadePictures and would otherwise report a folder that was meant to
    // go.
    FMadePictures = FMadeThumbs = false;
    InTurn(std::move(steps), [self = shared_from_this(), outcome = std::move(outcome)]() mutable {
        self->Finish(std::move(outcome));
    });
}

// The loop turns only over files that could not be read. A picture that is sent leaves it, and
// Placed or PictureFailed calls back here once FIndex points to the next one.
void PictureUpload::NextPicture()
{
    while (!Stopping()) {
        // The batch counts as answered even when some pictures failed; their own outcomes tell
        // which.
        if (FIndex >= FFiles.size()) {
            Result done;
            done.status = Status::Answered;
            Finish(Ended(done, std::move(FResult.pictures)));
            return;
        }
        const PictureFile& file = FFiles[FIndex];
        // One missing half is enough to skip the picture, before anything of it is sent. Both of
        // its files count as done, so filesDone still reaches the total.
        if (!file.bytes || !file.thumbnail) {
            FResult.pictures[FIndex].message = "The file " + file.name + " could not be read.";
            FProgressNow.filesDone += 2;
            ++FIndex;
            continue;
        }
        FCurrent = {false, {}, UploadFailure::None, file.name, file.thumbnailName};
        // Where this picture's entries begin in FMade: after two complete pictures that is 4, and
        // RemoveCurrent takes entries 4 and up.
        FCurrentFrom = FMade.size();
        Send(false);
        return;
    }
    // Only a Cancel leads out of the loop to here.
    CleanUp();
}

// Runs twice per picture, with false for the picture and, once that is in place, true for its
// thumbnail.
void PictureUpload::Send(bool thumb)
{
    const PictureFile& file = FFiles[FIndex];
    const std::string& name = thumb ? FCurrent.thumbnailName : FCurrent.name;
    // Until the rename, an unfinished upload stands only under this name, never under the one
    // visitors are to find.
    FTemporary = HiddenName(name, "uploading");
    // Made from the moment it is asked: an aborted upload may still leave its file.
    FMade.push_back({thumb, FTemporary});
    Report(0);
    // Progress calls do not keep the job alive, the answer given to Then does.
    std::weak_ptr<PictureUpload> weak = weak_from_this();
    http::RemoteFolder& folder = FolderOf(thumb);
    // Capturing by reference is fine here because Ask runs the function before it returns; what
    // outlives it is captured by value or held by the job.
    Ask(
        folder,
        [&, thumb] {
            folder.Put(
                FTemporary, thumb ? file.thumbnail : file.bytes,
                [weak](std::uint64_t sent, std::uint64_t) {
                    if (auto self = weak.lock())
                        self->Report(sent);
                },
                Then([thumb](PictureUpload& job, const http::Result& r) { job.OnSent(thumb, r); }));
        },
        true);
}

void PictureUpload::OnSent(bool thumb, const http::Result& result)
{
    // A cancelled outcome cleans up even when Stopping does not say so.
    if (Stopping() || result.outcome == http::Outcome::Cancelled)
        CleanUp();
    else if (!result.Found())
        PictureFailed(thumb, result);
    else
        PlaceAs(thumb, thumb ? FCurrent.thumbnailName : NextFreeName(FCurrent.name));
}

// The taken names hold those listed at the start and those placed since, so two files of the same
// name in one batch get different names as well.
std::string PictureUpload::NextFreeName(const std::string& wanted) const
{
    // A picture's name is free when its thumbnail's is too, whichever kind it is.
    return UniqueServerName(wanted, [this](const std::string& name) {
        // Both endings are asked for: a .png thumbnail left by another picture blocks the name
        // even if this picture's thumbnail is a .jpg.
        return FTakenPictures.count(name) > 0 ||
               FTakenThumbs.count(ThumbnailName(name, ".jpg")) > 0 ||
               FTakenThumbs.count(ThumbnailName(name, ".png")) > 0;
    });
}

void PictureUpload::NameTaken(bool thumb, const std::string& name)
{
    (thumb ? FTakenThumbs : FTakenPictures).insert(name);
    // The name was just added to the taken ones, so NextFreeName cannot offer it again and each
    // round moves on to another.
    if (!thumb) {
        PlaceAs(false, NextFreeName(name));
        return;
    }
    // A thumbnail keeps its picture's name: the picture fails rather than part from it.
    http::Result taken;
    // FileFailure recognises this pair, Other with status 412, and says that the name is on the
    // server already. PictureFailed then also removes the picture that was placed before its
    // thumbnail.
    taken.failure = UploadFailure::Other;
    taken.status = 412;
    PictureFailed(true, taken);
}

// Renames the hidden file to candidate. Where the server refuses a taken name the rename is the
// check itself; where it would replace the file, a Look comes first and only a clear "not found"
// lets the rename go ahead.
void PictureUpload::PlaceAs(bool thumb, const std::string& candidate)
{
    http::RemoteFolder& folder = FolderOf(thumb);
    // Captures by value because it may run later, from the answer to the Look. The rename is not
    // abortable: cut off halfway, it would leave unknown which of the two names the file has.
    const auto place = [this, thumb, candidate, &folder] {
        Ask(
            folder,
            [&] {
                folder.Place(FTemporary, candidate,
                             Then([thumb, candidate](PictureUpload& job, const http::Result& r) {
                                 job.OnPlaced(thumb, candidate, r);
                             }));
            },
            false);
    };
    if (!folder.PlaceReplaces()) {
        place(); // the server refuses a name that is taken
        return;
    }
    // Over ftp the rename would replace a file that has appeared since the listing.
    Ask(
        folder,
        [&] {
            folder.Look(candidate,
                        Then([thumb, candidate, place](PictureUpload& job, const http::Result& r) {
                            // A name found gives way to another, and an unclear answer fails the
                            // picture rather than risk replacing a file.
                            if (r.outcome == http::Outcome::NotFound && !job.Stopping()) {
                                place();
                            } else if (r.Found() && !job.Stopping()) {
                                job.NameTaken(thumb, candidate);
                            } else if (job.Stopping() || r.outcome == http::Outcome::Cancelled) {
                                job.CleanUp();
                            } else {
                                job.PictureFailed(thumb, r);
                            }
                        }));
        },
        true);
}

// Sorts the answers to a rename into done, refused and unknown. The last two need a second
// question to the server before the batch can go on.
void PictureUpload::OnPlaced(bool thumb, const std::string& candidate, const http::Result& result)
{
    if (result.Found()) {
        Placed(thumb, candidate);
        return;
    }
    http::RemoteFolder& folder = FolderOf(thumb);
    // The Look goes out without Ask, so FAbortable is still false from the rename and a Cancel
    // waits for the answer. If the name is not taken, the picture fails with the rename's own
    // result, not with that of the Look.
    if (http::Refused(result)) {
        // Refused: the name may have been taken meanwhile; a name taken gives way to the next.
        folder.Look(candidate,
                    Then([thumb, candidate, result](PictureUpload& job, const http::Result& r) {
                        if (r.Found() && !job.Stopping()) {
                            job.NameTaken(thumb, candidate);
                        } else if (job.Stopping()) {
                            job.CleanUp();
                        } else {
                            job.PictureFailed(thumb, result);
                        }
                    }));
        return;
    }
    // The answer was lost: the hidden file tells whether the rename was done.
    folder.Look(FTemporary,
                Then([thumb, candidate, result](PictureUpload& job, const http::Result& r) {
                    // The hidden file is gone, so the rename took place. This is checked before
                    // Stopping, because FMade must get the new name first, or a clean-up would
                    // look for the old one and leave the file behind.
                    if (r.outcome == http::Outcome::NotFound)
                        job.Placed(thumb, candidate);
                    else if (job.Stopping())
                        job.CleanUp();
                    else
                        job.PictureFailed(thumb, result);
                }));
}

void PictureUpload::Placed(bool thumb, const std::string& name)
{
    // The last entry is the one Send added for this file. From here on removals use the final
    // name.
    FMade.back().name = name; // the hidden file is in place now, under its name
    (thumb ? FTakenThumbs : FTakenPictures).insert(name);
    const PictureFile& file = FFiles[FIndex];
    if (!thumb) {
        // With another name for the picture, the thumbnail's name is made anew from it and keeps
        // its own ending: "small.png" passes on ".png", and a name without a dot passes on an
        // empty ending.
        if (name != FCurrent.name) {
            // The thumbnail follows its picture's name.
            const auto dot = file.thumbnailName.rfind('.');
            FCurrent.thumbnailName = ThumbnailName(
                name, dot == std::string::npos ? std::string() : file.thumbnailName.substr(dot));
        }
        FCurrent.name = name;
        FBytesBefore += file.bytes->size();
        ++FProgressNow.filesDone;
        // A Cancel during the rename was only noted; this is the first point where it can take
        // effect.
        if (Stopping())
            CleanUp();
        else
            Send(true);
        return;
    }
    FCurrent.thumbnailName = name;
    FCurrent.uploaded = true;
    // Written only when both files are in place: a picture without its thumbnail does not count as
    // uploaded.
    FResult.pictures[FIndex] = FCurrent;
    FBytesBefore += file.thumbnail->size();
    ++FProgressNow.filesDone;
    ++FIndex;
    // After the last picture no Send follows to report, so the final count is given here.
    Report(0);
    NextPicture();
}

// For a failure that concerns one picture, notes it, removes that picture's files and goes on. A
// failure that concerns the server ends the batch, and pictures finished earlier keep their
// outcomes and their files.
void PictureUpload::PictureFailed(bool thumb, const http::Result& result)
{
    const PictureFile& file = FFiles[FIndex];
    if (StopsTheBatch(result.failure)) {
        const Result failed = BatchFailure(result);
        // The pictures not yet tried get the same message as the one that failed.
        for (std::size_t i = FIndex; i < FFiles.size(); ++i)
            FResult.pictures[i] = NotUploaded(failed.message, failed.failure);
        RemoveCurrent([self = shared_from_this(), failed] {
            self->Finish(Ended(failed, std::move(self->FResult.pictures)));
        });
        return;
    }
    PictureOutcome& outcome = FResult.pictures[FIndex];
    outcome.failure = result.failure;
    outcome.message = FileFailure(result, thumb, thumb ? FCurrent.thumbnailName : FCurrent.name);
    if (thumb)
        outcome.message = "The thumbnail: " + outcome.message;
    // The failed part counts as passed, so the bar can still reach its end. With 900 bytes of
    // picture and 100 of thumbnail, a failed picture adds 1000 and 2 files; a failed thumbnail
    // adds 100 and 1, as Placed has counted the picture already.
    FBytesBefore += (thumb ? 0 : file.bytes->size()) + file.thumbnail->size();
    FProgressNow.filesDone += thumb ? 1 : 2;
    // Advanced before the removals, so that NextPicture finds the following file when they are
    // done.
    ++FIndex;
    RemoveCurrent([self = shared_from_this()] { self->NextPicture(); });
}

// The files of the picture under way go (a second try goes over a new connection); what the
// server would not let go stays on the list for a Cancel.
void PictureUpload::RemoveCurrent(std::function<void()> then)
{
    {
        const std::lock_guard lock(FMutex);
        FAbortable = false; // a Cancel waits for the removals, then cleans up the rest
    }
    std::vector<Made> current(FMade.begin() + std::ptrdiff_t(FCurrentFrom), FMade.end());
    // The entries are taken off first, and only what could not be removed comes back. With 4
    // entries of earlier pictures and 2 of this one, FMade shrinks to 4 and stays there when both
    // removals work.
    FMade.resize(FCurrentFrom);
    std::vector<Step> steps;
    for (const Made& file : current) {
        // Both tries for a file come before the next file, so a file that was put back is the last
        // entry when its second try looks for it.
        for (const bool lastTry : {false, true}) {
            // The raw this relies on then holding the job, as both callers see to.
            steps.emplace_back([this, file, lastTry](const std::function<void()>& next) {
                if (lastTry && (FMade.empty() || FMade.back().name != file.name)) {
                    next(); // gone at the first try
                    return;
                }
                FolderOf(file.thumb)
                    .Remove(file.name,
                            Then([file, lastTry, next](PictureUpload& job, const http::Result& r) {
                                const bool gone = r.Found() || r.outcome == http::Outcome::NotFound;
                                // A file not found counts as gone. A first try that fails puts the
                                // file back on the list, a second that works takes it off again,
                                // and one that fails leaves it there.
                                if (lastTry && gone)
                                    job.FMade.pop_back();
                                else if (!lastTry && !gone)
                                    job.FMade.push_back(file);
                                next();
                            }));
            });
        }
    }
    InTurn(std::move(steps), std::move(then));
}

// Undoes the whole batch, including pictures that were already complete. Several answers may lead
// here, and only the first starts the removals. With FCleaning set, Stopping turns false and
// Cancel no longer aborts anything, so the removals run through.
void PictureUpload::CleanUp()
{
    {
        const std::lock_guard lock(FMutex);
        if (FCleaning)
            return;
        FCleaning = true;
    }
    RemoveMade(0, 0);
}

// Walks FMade one answer at a time and then goes on to the folders. The answers are not judged
// here: CheckLeft finds out what is still there.
void PictureUpload::RemoveMade(std::size_t at, int round)
{
    if (at >= FMade.size()) {
        RemoveFolders(round);
        return;
    }
    const Made file = FMade[at];
    FolderOf(file.thumb)
        .Remove(file.name, Then([at, round](PictureUpload& job, const http::Result&) {
                    job.RemoveMade(at + 1, round);
                }));
}

void PictureUpload::RemoveFolders(int round)
{
    std::vector<Step> steps;
    // The thumbs folder goes first because it lies inside the other, and ftp and sftp servers
    // remove only an empty folder. A flag is cleared only on success, so a folder that stays is
    // tried again in the next round.
    for (const bool thumbs : {true, false}) {
        if (!(thumbs ? FMadeThumbs : FMadePictures))
            continue;
        steps.emplace_back([this, thumbs](const std::function<void()>& next) {
            FolderOf(thumbs).RemoveFolder(
                Then([thumbs, next](PictureUpload& job, const http::Result& r) {
                    if (r.Found())
                        (thumbs ? job.FMadeThumbs : job.FMadePictures) = false;
                    next();
                }));
        });
    }
    InTurn(std::move(steps), [self = shared_from_this(), round] {
        // Started afresh in each round, so the final message tells of the last look only.
        self->FLeft.clear();
        self->FLeftUnknown = false;
        self->CheckLeft(0, round);
    });
}

// Looked up again after the removals: a file that is still there (or there again: a WebDAV
// server writes an aborted upload once its connection has closed) is removed once more.
void PictureUpload::CheckLeft(std::size_t at, int round)
{
    // Counts the first pass too: rounds 0, 1 and 2.
    constexpr int kRounds = 3;
    if (at >= FMade.size()) {
        const bool foldersLeft = FMadePictures || FMadeThumbs;
        // Another round makes sense only while the server answers. Once a Look has failed, what is
        // known so far is reported.
        if ((!FLeft.empty() || foldersLeft) && !FLeftUnknown && round + 1 < kRounds) {
            RemoveMade(0, round + 1);
            return;
        }
        FinishCancelled();
        return;
    }
    const Made file = FMade[at];
    FolderOf(file.thumb)
        .Look(file.name, Then([at, round, file](PictureUpload& job, const http::Result& r) {
                  // A file in a folder that is gone is gone.
                  if (r.outcome == http::Outcome::NotFound || Missing(r)) {
                      // The entry after the erased one moves to the same index, so at stays. Of
                      // three files where only the second is left, index 0 is erased, index 0 is
                      // kept, and index 1 is erased, which ends the walk with one entry.
                      job.FMade.erase(job.FMade.begin() + std::ptrdiff_t(at));
                      job.CheckLeft(at, round);
                      return;
                  }
                  // Neither found nor missing: the file is listed as possibly left, and the
                  // message will say that the server could not be asked.
                  if (!r.Found())
                      job.FLeftUnknown = true;
                  job.FLeft.push_back(file.name + " in " + job.FolderOf(file.thumb).Path());
                  job.CheckLeft(at + 1, round);
              }));
}

// Reports a cancelled batch with whatever CheckLeft still counts as left, folders included, so
// that the user can remove it by hand.
void PictureUpload::FinishCancelled()
{
    Result cancelled;
    cancelled.status = Status::Cancelled;
    if (FLeft.empty() && !FMadePictures && !FMadeThumbs) {
        cancelled.message = "Cancelled. No file of the batch was left on the server.";
    } else {
        std::string left;
        for (const std::string& file : FLeft)
            left += (left.empty() ? "" : ", ") + file;
        for (const bool thumbs : {true, false}) {
            if (thumbs ? FMadeThumbs : FMadePictures)
                left += (left.empty() ? "the folder " : ", the folder ") + FolderOf(thumbs).Path();
        }
        cancelled.message = FLeftUnknown
                                ? "Cancelled. " + Host() +
                                      " could not be asked whether these files of the batch are "
                                      "left: " +
                                      left + "."
                                : "Cancelled. These files of the batch could not be removed "
                                  "from " +
                                      Host() + ": " + left + ".";
    }
    // Pictures that had been placed are marked as not uploaded too, since the clean-up went for
    // their files as well.
    BatchResult outcome = Ended(
        cancelled, std::vector<PictureOutcome>(FFiles.size(), NotUploaded(cancelled.message)));
    outcome.left = FLeft;
    for (const bool thumbs : {true, false}) {
        if (thumbs ? FMadeThumbs : FMadePictures)
            outcome.left.push_back(FolderOf(thumbs).Path());
    }
    Finish(std::move(outcome));
}

// The single way out of a job. The lock is released before FDone runs, so the callback may call
// Cancel, which then returns at once.
void PictureUpload::Finish(BatchResult outcome)
{
    {
        const std::lock_guard lock(FMutex);
        if (FFinished)
            return;
        FFinished = true;
    }
    outcome.result.host = FHost;
    outcome.result.port = FPort;
    // Speaks of the pictures folder only; a thumbs folder made inside an existing one does not
    // count.
    outcome.madeFolders = FMadePictures;
    if (FDone)
        FDone(std::move(outcome));
}

void PictureUpload::Report(std::uint64_t sentNow)
{
    if (!FProgress)
        return;
    BatchProgress now = FProgressNow;
    // Bytes of the files already passed plus those of the one under way: 1000 before and 300 now
    // give 1300. The sum goes into a copy, so FProgressNow keeps just the totals and the file
    // count.
    now.bytesSent = FBytesBefore + sentNow;
    FProgress(now);
}

// Turns a failure that ends the batch into the result for the caller; the host key goes along so
// that a new or changed key can be shown.
Result PictureUpload::BatchFailure(const http::Result& result) const
{
    Result failed;
    failed.failure = result.failure;
    failed.hostKey = result.hostKey;
    const std::string& host = Host();
    const std::string nothing = " Nothing was uploaded.";
    switch (result.failure) {
    case UploadFailure::Login:
        failed.message = "Wrong user name or password: " + host + " refused the login.";
        break;
    case UploadFailure::HostKeyUnknown:
        failed.status = Status::HostKeyUnknown;
        failed.message = "The server " + host + " is not known yet. Its SSH key's fingerprint is " +
                         result.hostKey.fingerprint + ".";
        break;
    case UploadFailure::HostKeyChanged:
        failed.message = ChangedHostKeyText(host, FPort, result.hostKey, KnownHosts(FSettings));
        break;
    case UploadFailure::TlsUntrusted:
        failed.message = "The TLS certificate of " + host + " is not trusted." + nothing;
        break;
    case UploadFailure::TlsMissing:
        failed.message = host + " does not offer TLS." + nothing;
        break;
    // Worded for a failed listing. FolderFailed puts its own text in place when a folder could not
    // be made, and PictureFailed calls this only for the kinds handled above.
    default:
        failed.message = "The folder " + FPictures->Path() + " on " + host +
                         " could not be read (" + result.reason + ")." + nothing;
        break;
    }
    return failed;
}

// Words a failure of one file. Login, host key and TLS failures do not get here, because
// PictureFailed ends the batch on them first.
std::string PictureUpload::FileFailure(const http::Result& result, bool thumb,
                                       const std::string& name) const
{
    const std::string& host = Host();
    const std::string folder = FolderOf(thumb).Path();
    switch (result.failure) {
    case UploadFailure::FolderMissing:
        return "The folder " + folder + " does not exist on " + host + ".";
    case UploadFailure::PermissionDenied:
        return "Permission denied: " + host + " does not let this user write " + folder + ".";
    case UploadFailure::DiskFull:
        return "The disk of " + host + " is full.";
    case UploadFailure::ConnectionLost:
        return "The connection to " + host + " was lost (" + result.reason + ").";
    case UploadFailure::CommandFailed:
        return host + " refused to put the file in place as " + name + ".";
    default:
        // The status comes from NameTaken or from the server itself; UploadFailureOf has no kind
        // of its own for it.
        if (result.status == 412)
            return "A file named " + name + " is on " + host + " already.";
        return "Uploading to " + host + " failed: " + result.reason + ".";
    }
}

// Removes what it can and tells nothing of the result: done takes no argument and is called even
// when the address cannot be read.
void RemovePictureFiles(http::Engine& engine, const Settings& settings,
                        const std::string& folderAddress, const std::vector<std::string>& pictures,
                        const std::vector<std::string>& thumbs, bool removeFolders,
                        std::function<void()> done)
{
    Result refused;
    UploadAddress address;
    std::string error;
    if (!ParsePicturesFolder(folderAddress, address, error)) {
        if (done)
            done();
        return;
    }
    const std::shared_ptr<http::RemoteFolder> picturesFolder =
        OpenFolder(engine, address.folder, settings);
    const std::shared_ptr<http::RemoteFolder> thumbsFolder = picturesFolder->Child("thumbs");
    std::vector<Step> steps;
    // Each allowed to fail: a file that was never made is no reason to stop.
    const auto remove = [&steps](const std::shared_ptr<http::RemoteFolder>& folder,
                                 const std::string& name) {
        // Each step holds its folder, since no job object keeps the two alive after this function
        // has returned.
        steps.emplace_back([folder, name](const std::function<void()>& next) {
            folder->Remove(name, [next](const http::Result&) { next(); });
        });
    };
    for (const std::string& name : pictures)
        remove(picturesFolder, name);
    for (const std::string& name : thumbs)
        remove(thumbsFolder, name);
    if (removeFolders) {
        // After the files, and the inner folder before the one it lies in.
        for (const auto& folder : {thumbsFolder, picturesFolder})
            steps.emplace_back([folder](const std::function<void()>& next) {
                folder->RemoveFolder([next](const http::Result&) { next(); });
            });
    }
    // With nothing to remove, done is called before this function returns.
    InTurn(std::move(steps), std::move(done));
}

} // namespace publish
