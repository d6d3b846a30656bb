#pragma once

// Pictures from the user's computer put on the owner's server: each picture and its
// thumbnail uploaded to a hidden temporary name and renamed into place, as a publish does,
// one file after the other over one connection where the protocol allows. The pictures
// folder and its thumbs/ folder are made when missing (those two levels only). Every step
// is a request on the network engine; nothing here waits, and Cancel returns at once.
//
// Cancel leaves the server as it was: every file of the batch, temporary or already in
// place, is removed, and so are the folders the batch made. A file that cannot be uploaded
// fails its picture only; its temporary file is removed, and so is the picture of a
// thumbnail that failed. A refused login or an unknown server ends the whole batch.

#include "net/HttpEngine.h"
#include "publish/PublishAddress.h"
#include "publish/PublishJob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace publish {

// One folder of a batch, as its upload address reads.
struct PictureFolder {
    http::FileProtocol protocol = http::FileProtocol::Sftp;
    std::string host;
    int port = 0;
    std::string folderUrl; // the address libcurl takes for the folder, ending in '/'
    std::string folder;    // the folder's path as the server names it (decoded), ending in '/'
    std::string name;      // unused: a folder

    // The address of a file in the folder (name as given, encoded here).
    std::string UrlOf(const std::string& fileName) const;
    // The path of a file in the folder for a server command.
    std::string PathOf(const std::string& fileName) const { return folder + fileName; }
    bool Ssh() const { return protocol == http::FileProtocol::Sftp; }
    bool Plain() const
    {
        return protocol == http::FileProtocol::Ftp || protocol == http::FileProtocol::WebDavPlain;
    }
    bool Ftp() const
    {
        return protocol == http::FileProtocol::Ftp || protocol == http::FileProtocol::Ftps;
    }
};

// The pictures folder and its thumbs/ folder, read from the folder's upload address
// ("sftp://host/site/pictures/"; a missing final '/' is added).
struct PictureFolders {
    PictureFolder pictures;
    PictureFolder thumbs;
    std::string parentUrl; // the folder the pictures folder is made in
};
bool ParsePictureFolders(const std::string& address, PictureFolders& folders, std::string& error);

// What is on the server already.
struct FolderContents {
    bool picturesExist = false;
    bool thumbsExist = false;
    std::vector<std::string> pictures; // names in the pictures folder
    std::vector<std::string> thumbs;   // names in thumbs/
};

// Lists both folders (a missing one is empty). done runs once, on the engine's worker or at
// once on the caller's thread when the address is refused; Result's status is Published
// when the server answered, else as a publish names its failure.
void ListPictureFolders(http::Engine& engine, const Settings& settings,
                        const std::string& folderAddress,
                        std::function<void(Result, FolderContents)> done);

struct PictureFile {
    std::string localPath; // read when its turn comes, and sent as it is on disk
    std::string name;      // in the pictures folder
    std::shared_ptr<const std::string> thumbnail;
    std::string thumbnailName; // in thumbs/
};

struct PictureOutcome {
    bool uploaded = false;
    std::string message; // why not, as a sentence
    http::UploadFailure failure = http::UploadFailure::None;
};

struct BatchProgress {
    std::size_t filesDone = 0;
    std::size_t files = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytes = 0;
};

struct BatchResult {
    // Published: every picture was tried (see pictures); Failed, HostKeyUnknown, PlainRefused:
    // the batch stopped before or while uploading (message says why; pictures not tried
    // carry it too); Cancelled: nothing of the batch is left on the server.
    Result result;
    std::vector<PictureOutcome> pictures; // one per file, in their order
    // The batch made the pictures folder (and thumbs/ in it): removing what it uploaded may
    // take the folders too.
    bool madeFolders = false;
};

class PictureUpload : public std::enable_shared_from_this<PictureUpload> {
public:
    using Progress = std::function<void(const BatchProgress&)>;
    using Done = std::function<void(BatchResult)>;

    // progress and done run on the engine's worker (done at once on the caller's thread when
    // the address is refused before anything is sent). settings.uploadAddress is not used:
    // the files go to folderAddress.
    static std::shared_ptr<PictureUpload> Start(http::Engine& engine, Settings settings,
                                                std::string folderAddress,
                                                std::vector<PictureFile> files, Progress progress,
                                                Done done);
    // Aborts the running transfer at once; every file of the batch is then removed and done
    // runs with Cancelled.
    void Cancel();

    PictureUpload(http::Engine& engine, Settings settings, std::string folderAddress,
                  std::vector<PictureFile> files, Progress progress, Done done);

private:
    enum class Step {
        ListPictures,
        ListThumbs,
        MakePictures,
        MakeThumbs,
        Picture,     // the picture to its temporary name and renamed (WebDAV: the PUT only)
        PictureMove, // WebDAV: MOVE into place
        Thumb,
        ThumbMove,
        DropFailed, // the files of a picture that failed, removed
        CleanUp,    // after Cancel: every file of the batch removed
    };
    struct Placed {
        bool thumb = false; // in thumbs/, else in the pictures folder
        std::string name;
    };

    void Begin();
    void Submit(Step step, http::Request request);
    void OnStep(Step step, const http::Result& result);
    http::Request Base(bool keep) const;
    http::Request Make(const PictureFolder& folder) const;
    http::Request SendFile(const PictureFolder& folder, const std::string& name,
                           std::shared_ptr<const std::string> bytes, bool last);
    http::Request MoveIn(const PictureFolder& folder, const std::string& name, bool last) const;
    void NextFile();
    void StartThumb();
    void PictureDone();
    void PictureFailed(const http::Result& result, const std::string& what);
    void RemoveThen(const std::vector<Placed>& files, bool folders, Step step);
    void Finish(BatchResult outcome);
    Result BatchFailure(const http::Result& result) const;
    std::string FileFailure(const http::Result& result, const PictureFolder& folder,
                            const std::string& name) const;
    bool LastRequest(bool thumb) const;
    void Report(std::uint64_t sentNow);

    http::Engine& FEngine;
    Settings FSettings;
    std::string FAddress;
    PictureFolders FFolders;
    std::vector<PictureFile> FFiles;
    Progress FProgress;
    Done FDone;
    std::string FTag;

    // The worker's own, one step at a time.
    BatchResult FResult;
    std::size_t FIndex = 0;
    bool FMadePictures = false;
    bool FMadeThumbs = false;
    std::vector<Placed> FPlaced;   // in place, this batch's
    std::vector<Placed> FUnplaced; // of the picture under way: temporary or placed files
    std::vector<std::size_t> FSizes;
    BatchProgress FProgressNow;
    std::uint64_t FBytesBefore = 0; // of the files done
    std::shared_ptr<const std::string> FCurrentBytes;

    std::mutex FMutex;
    http::RequestId FCurrent = 0;
    bool FCancelled = false;
    bool FCleaning = false; // removing after Cancel: runs to its end
    bool FFinished = false;
};

// Removes files a batch left in place (the pictures not added to the channel) and, when
// asked, the two folders it made (over WebDAV a folder goes with whatever it holds: ask only
// when the batch made them); done runs once, on the engine's worker.
void RemovePictureFiles(http::Engine& engine, const Settings& settings,
                        const std::string& folderAddress, std::vector<std::string> pictures,
                        std::vector<std::string> thumbs, bool removeFolders,
                        std::function<void()> done);

} // namespace publish
