#pragma once

// Pictures from the user's computer put on the owner's server by the rules of a publish: each
// picture, then its thumbnail, put under a hidden name of its own and placed under its name,
// never over a file (over ftp, whose rename replaces one, the name is looked up right before
// the rename, and one that has appeared meanwhile gives way to the next free name); a step
// whose answer was lost is looked up before the batch goes on; the batch removes only what it
// made. The pictures folder and its thumbs/ folder are made when missing. Every step is an
// operation on the folder's RemoteFolder; nothing here waits or reads a disk, and Cancel
// returns at once.
//
// Cancel leaves the server as it was: every file of the batch, hidden or in place, is
// removed, and so are the folders the batch made; then each is looked up again (a WebDAV
// server may write an aborted upload once its connection is gone), and the message names
// whatever is still there. A file that cannot be uploaded fails its picture only, and its
// files go; a refused login or an unknown server ends the whole batch.

#include "net/RemoteFolder.h"
#include "publish/PublishJob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace publish {

// What is on the server already.
struct FolderContents {
    bool picturesExist = false;
    bool thumbsExist = false;
    std::vector<std::string> pictures; // names in the pictures folder
    std::vector<std::string> thumbs;   // names in thumbs/
};

// Lists both folders (a missing one is empty). done runs once, on the engine's worker or at
// once on the caller's thread when the address is refused; Result's status is Answered when
// the server answered, else as a publish names its failure.
void ListPictureFolders(http::Engine& engine, const Settings& settings,
                        const std::string& folderAddress,
                        std::function<void(Result, FolderContents)> done);

struct PictureFile {
    std::shared_ptr<const std::string> bytes; // the picture's file, read once, sent as it is
    std::string name;                         // in the pictures folder
    std::shared_ptr<const std::string> thumbnail;
    std::string thumbnailName; // in thumbs/
};

struct PictureOutcome {
    bool uploaded = false;
    std::string message; // why not, as a sentence
    http::UploadFailure failure = http::UploadFailure::None;
    // The names the files were placed under: the asked ones, unless one of them appeared on
    // the server while the batch ran.
    std::string name;
    std::string thumbnailName;
};

struct BatchProgress {
    std::size_t filesDone = 0;
    std::size_t files = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytes = 0;
};

struct BatchResult {
    // Answered: every picture was tried (see pictures); Failed, HostKeyUnknown, PlainRefused:
    // the batch stopped before or while uploading (message says why; pictures not tried
    // carry it too); Cancelled: the message says whether anything of the batch is left.
    Result result;
    std::vector<PictureOutcome> pictures; // one per file, in their order
    // The batch made the pictures folder (and thumbs/ in it): removing what it uploaded may
    // take the folders too.
    bool madeFolders = false;
    // Cancelled: what of the batch the server still holds (or could not be asked about), as
    // "NAME in FOLDER"; the message names them too.
    std::vector<std::string> left;
};

class PictureUpload : public std::enable_shared_from_this<PictureUpload> {
public:
    using Progress = std::function<void(const BatchProgress&)>;
    using Done = std::function<void(BatchResult)>;

    // progress and done run on the engine's worker (done at once on the caller's thread when
    // the address is refused before anything is sent). settings.uploadAddress is not used:
    // the files go to folderAddress. folder stands in for the server's pictures folder
    // (tests); without it the batch opens folderAddress on the engine.
    static std::shared_ptr<PictureUpload>
    Start(http::Engine& engine, Settings settings, std::string folderAddress,
          std::vector<PictureFile> files, Progress progress, Done done,
          std::shared_ptr<http::RemoteFolder> folder = nullptr);
    // Aborts the running transfer at once; every file of the batch is then removed and done
    // runs with Cancelled.
    void Cancel();

    PictureUpload(Settings settings, std::string folderAddress, std::vector<PictureFile> files,
                  Progress progress, Done done);

private:
    struct Made {
        bool thumb = false; // in thumbs/, else in the pictures folder
        std::string name;
    };
    using Answer = std::function<void(PictureUpload&, const http::Result&)>;

    void Begin(http::Engine& engine, std::shared_ptr<http::RemoteFolder> folder);
    void OnPicturesListed(const http::Result& result, const std::vector<std::string>& names);
    void OnThumbsListed(const http::Result& result, const std::vector<std::string>& names);
    void MakeFolder(bool thumbs);
    void OnFolderMade(bool thumbs, const http::Result& result);
    void FolderFailed(const http::Result& result, const std::string& path);
    void NextPicture();
    void Send(bool thumb);
    void OnSent(bool thumb, const http::Result& result);
    void PlaceAs(bool thumb, const std::string& candidate);
    void OnPlaced(bool thumb, const std::string& candidate, const http::Result& result);
    void Placed(bool thumb, const std::string& name);
    void PictureFailed(bool thumb, const http::Result& result);
    void RemoveCurrent(std::function<void()> then);
    void CleanUp();
    void RemoveMade(std::size_t at, int round);
    void RemoveFolders(int round);
    void CheckLeft(std::size_t at, int round);
    void FinishCancelled();
    void Finish(BatchResult outcome);

    // An operation's answer, handed to a step of this batch, which it keeps alive until then.
    http::RemoteFolder::Done Then(Answer step);
    // Starts an operation; one a Cancel may abort unless it is part of a clean-up.
    void Ask(http::RemoteFolder& folder, const std::function<void()>& operation, bool abortable);
    bool Stopping();
    http::RemoteFolder& FolderOf(bool thumb) const { return thumb ? *FThumbs : *FPictures; }
    std::string NextFreeName(const std::string& wanted) const;
    void NameTaken(bool thumb, const std::string& name);
    Result BatchFailure(const http::Result& result) const;
    std::string FileFailure(const http::Result& result, bool thumb, const std::string& name) const;
    void Report(std::uint64_t sentNow);
    const std::string& Host() const { return FHost; }

    Settings FSettings;
    std::string FAddress;
    std::vector<PictureFile> FFiles;
    Progress FProgress;
    Done FDone;
    std::shared_ptr<http::RemoteFolder> FPictures;
    std::shared_ptr<http::RemoteFolder> FThumbs;
    std::string FHost;
    int FPort = 0;

    // The worker's own, one step at a time.
    BatchResult FResult;
    std::size_t FIndex = 0;
    std::set<std::string> FTakenPictures; // names known to be in use on the server
    std::set<std::string> FTakenThumbs;
    bool FMadePictures = false;
    bool FMadeThumbs = false;
    std::vector<Made> FMade;        // this batch's files on the server, hidden or placed
    std::size_t FCurrentFrom = 0;   // FMade from here on: the picture under way
    std::string FTemporary;         // the hidden name of the file under way
    PictureOutcome FCurrent;        // the names of the picture under way
    std::vector<std::string> FLeft; // after Cancel: "NAME in FOLDER" still there or unknown
    bool FLeftUnknown = false;
    BatchProgress FProgressNow;
    std::uint64_t FBytesBefore = 0; // of the files done

    std::mutex FMutex;
    bool FCancelled = false;
    bool FCleaning = false; // removing after Cancel: runs to its end
    bool FAbortable = false;
    bool FFinished = false;
};

// Removes files a batch left in place (the pictures not added to the channel) and, when
// asked, the two folders it made (over WebDAV a folder goes with whatever it holds: ask only
// when the batch made them); done runs once, on the engine's worker.
void RemovePictureFiles(http::Engine& engine, const Settings& settings,
                        const std::string& folderAddress, const std::vector<std::string>& pictures,
                        const std::vector<std::string>& thumbs, bool removeFolders,
                        std::function<void()> done);

} // namespace publish
