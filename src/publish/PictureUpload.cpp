#include "publish/PictureUpload.h"

#include "net/FolderListing.h"
#include "publish/ServerNames.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace publish {

namespace {

bool StopsTheBatch(http::UploadFailure failure)
{
    // Nothing further can be sent to this server until the user acts.
    switch (failure) {
    case http::UploadFailure::Login:
    case http::UploadFailure::HostKeyUnknown:
    case http::UploadFailure::HostKeyChanged:
    case http::UploadFailure::TlsUntrusted:
    case http::UploadFailure::TlsMissing:
        return true;
    default:
        return false;
    }
}

bool IsWebDav(const PictureFolder& address)
{
    return address.protocol == http::FileProtocol::WebDav ||
           address.protocol == http::FileProtocol::WebDavPlain;
}

// libcurl reads sftp command arguments as words; quotes keep spaces in a path.
std::string Quoted(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An ftp command before a transfer runs in the login folder, where the address's path starts.
std::string FtpRelative(const std::string& path)
{
    return WithoutTrailingSlash(path.empty() || path[0] != '/' ? path : path.substr(1));
}

std::string PathOfUrl(const std::string& url)
{
    const auto scheme = url.find("://");
    const auto slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

http::Request BaseRequest(const Settings& settings, const PictureFolder& address)
{
    http::Request request;
    request.method = http::Method::Upload;
    request.user = settings.user;
    request.password = settings.password;
    request.keyFile = settings.keyFile;
    request.knownHostsFile =
        settings.knownHostsFile.empty() ? Job::DefaultKnownHosts() : settings.knownHostsFile;
    request.requireTls = address.protocol == http::FileProtocol::Ftps;
    request.caFile = settings.caFile;
    request.timeouts = settings.timeouts;
    return request;
}

http::Request ListRequest(const Settings& settings, const PictureFolder& folder, bool keep)
{
    http::Request request = BaseRequest(settings, folder);
    request.method = http::Method::List;
    request.url = folder.folderUrl;
    request.reuseConnection = true;
    request.keepConnection = keep;
    if (IsWebDav(folder)) {
        request.customMethod = "PROPFIND";
        request.headers = {"Depth: 1"};
    }
    return request;
}

std::vector<std::string> ListedNames(const PictureFolder& folder, const std::string& body)
{
    return IsWebDav(folder) ? http::NamesOfDavListing(body, PathOfUrl(folder.folderUrl))
                            : http::NamesOfPlainListing(body);
}

bool Missing(const http::Result& result)
{
    return result.failure == http::UploadFailure::FolderMissing;
}

// A few requests one after the other, each whatever the one before answered; done once the
// last has answered.
void RunInTurn(http::Engine& engine, std::vector<http::Request> requests,
               std::function<void()> done)
{
    struct Chain {
        http::Engine& engine;
        std::vector<http::Request> requests;
        std::function<void()> done;
        std::size_t next = 0;
        static void Go(const std::shared_ptr<Chain>& chain)
        {
            if (chain->next == chain->requests.size()) {
                if (chain->done)
                    chain->done();
                return;
            }
            http::Request request = std::move(chain->requests[chain->next++]);
            chain->engine.Submit(std::move(request), [chain](const http::Result&) { Go(chain); });
        }
    };
    auto chain = std::make_shared<Chain>(Chain{engine, std::move(requests), std::move(done)});
    Chain::Go(chain);
}

struct Removal {
    bool thumb;
    std::string name;
};

// The requests that remove files of the two folders and, when asked, the folders (thumbs/
// first): over sftp and ftp one request of commands, each allowed to fail (a file that was
// never made is no reason to stop), over WebDAV a DELETE each.
std::vector<http::Request> RemovalRequests(const Settings& settings, const PictureFolders& folders,
                                           const std::vector<Removal>& files, bool thumbsFolder,
                                           bool picturesFolder)
{
    std::vector<http::Request> requests;
    const PictureFolder& pictures = folders.pictures;
    const auto folderOf = [&](bool thumb) -> const PictureFolder& {
        return thumb ? folders.thumbs : folders.pictures;
    };
    if (IsWebDav(pictures)) {
        for (const Removal& file : files) {
            http::Request remove = BaseRequest(settings, pictures);
            remove.url = folderOf(file.thumb).UrlOf(file.name);
            remove.customMethod = "DELETE";
            remove.reuseConnection = remove.keepConnection = true;
            requests.push_back(std::move(remove));
        }
        for (const auto& [wanted, folder] : {std::pair{thumbsFolder, &folders.thumbs},
                                             std::pair{picturesFolder, &folders.pictures}}) {
            if (!wanted)
                continue;
            http::Request remove = BaseRequest(settings, pictures);
            remove.url = folder->folderUrl;
            remove.customMethod = "DELETE";
            remove.reuseConnection = remove.keepConnection = true;
            requests.push_back(std::move(remove));
        }
        if (!requests.empty())
            requests.back().keepConnection = false;
        return requests;
    }
    std::vector<std::string> commands;
    const bool ssh = pictures.Ssh();
    for (const Removal& file : files) {
        const std::string path = folderOf(file.thumb).PathOf(file.name);
        commands.push_back(ssh ? "*rm " + Quoted(path) : "*DELE " + FtpRelative(path));
    }
    for (const auto& [wanted, folder] :
         {std::pair{thumbsFolder, &folders.thumbs}, std::pair{picturesFolder, &folders.pictures}}) {
        if (!wanted)
            continue;
        commands.push_back(ssh ? "*rmdir " + Quoted(WithoutTrailingSlash(folder->folder))
                               : "*RMD " + FtpRelative(folder->folder));
    }
    if (commands.empty())
        return requests;
    http::Request remove = BaseRequest(settings, pictures);
    remove.url = folders.parentUrl;
    remove.commands = std::move(commands);
    // An ftp command runs where the connection stands, which a reused one does not know.
    remove.reuseConnection = ssh;
    requests.push_back(std::move(remove));
    return requests;
}

std::string HostOf(const PictureFolders& folders)
{
    return folders.pictures.host;
}

} // namespace

std::string PictureFolder::UrlOf(const std::string& fileName) const
{
    http::FolderAddress address;
    address.url = folderUrl;
    return address.UrlOf(fileName);
}

namespace {

// Reads the folder of a file's upload address.
bool ParseFolder(const std::string& address, PictureFolder& folder, std::string& error)
{
    UploadAddress parsed;
    if (!ParseUploadAddress(address, parsed, error))
        return false;
    folder.protocol = parsed.folder.protocol;
    folder.host = parsed.folder.host;
    folder.port = parsed.folder.port;
    folder.folderUrl = parsed.folder.url;
    folder.folder = parsed.folder.path;
    return true;
}

} // namespace

bool ParsePictureFolders(const std::string& address, PictureFolders& folders, std::string& error)
{
    folders = PictureFolders();
    std::string folder = address;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // The address parser reads a file's address: a name is put in to read the folder.
    if (!ParseFolder(folder + "x", folders.pictures, error))
        return false;
    if (folders.pictures.folder == "/") {
        error = "The pictures folder must be a folder below the server's top folder.";
        return false;
    }
    if (!ParseFolder(folder + "thumbs/x", folders.thumbs, error))
        return false;
    folders.pictures.name.clear();
    folders.thumbs.name.clear();
    const std::string& url = folders.pictures.folderUrl; // ends in '/'
    const auto slash = url.rfind('/', url.size() - 2);
    folders.parentUrl = url.substr(0, slash + 1);
    return true;
}

void ListPictureFolders(http::Engine& engine, const Settings& settings,
                        const std::string& folderAddress,
                        std::function<void(Result, FolderContents)> done)
{
    struct Listing {
        http::Engine& engine;
        Settings settings;
        PictureFolders folders;
        std::function<void(Result, FolderContents)> done;
        FolderContents contents;
    };
    Result refused;
    auto listing = std::make_shared<Listing>(Listing{engine, settings, {}, std::move(done), {}});
    std::string error;
    if (!ParsePictureFolders(folderAddress, listing->folders, error)) {
        refused.message = error;
        listing->done(refused, {});
        return;
    }
    const PictureFolders& folders = listing->folders;
    refused.host = folders.pictures.host;
    refused.port = folders.pictures.port;
    if (folders.pictures.Plain() && !settings.plainConfirmed) {
        refused.status = Status::PlainRefused;
        refused.message = "Over " + folderAddress.substr(0, folderAddress.find(':')) +
                          " the password crosses the network readable.";
        listing->done(refused, {});
        return;
    }
    const auto failed = [listing](const http::Result& result) {
        Result outcome;
        outcome.failure = result.failure;
        outcome.hostKey = result.hostKey;
        outcome.host = listing->folders.pictures.host;
        outcome.port = listing->folders.pictures.port;
        const std::string& host = outcome.host;
        switch (result.failure) {
        case http::UploadFailure::Login:
            outcome.message = "Wrong user name or password: " + host + " refused the login.";
            break;
        case http::UploadFailure::HostKeyUnknown:
            outcome.status = Status::HostKeyUnknown;
            outcome.message = "The server " + host +
                              " is not known yet. Its SSH key's fingerprint is " +
                              result.hostKey.fingerprint + ".";
            break;
        case http::UploadFailure::HostKeyChanged:
            outcome.message = ChangedHostKeyText(
                host, outcome.port, result.hostKey,
                BaseRequest(listing->settings, listing->folders.pictures).knownHostsFile);
            break;
        case http::UploadFailure::TlsUntrusted:
            outcome.message = "The TLS certificate of " + host + " is not trusted.";
            break;
        case http::UploadFailure::TlsMissing:
            outcome.message = host + " does not offer TLS.";
            break;
        default:
            outcome.message = "The folder " + listing->folders.pictures.folder + " on " + host +
                              " could not be read: " + result.reason + ".";
            break;
        }
        listing->done(outcome, {});
    };
    const auto answered = [listing] {
        Result ok;
        ok.status = Status::Published;
        ok.host = listing->folders.pictures.host;
        ok.port = listing->folders.pictures.port;
        listing->done(ok, std::move(listing->contents));
    };
    engine.Submit(ListRequest(settings, folders.pictures, true), [listing, failed, answered](
                                                                     const http::Result& pictures) {
        if (Missing(pictures)) {
            // The connection left open for thumbs/ is closed by the next listing of a
            // batch, or by the server; nothing is asked of a folder that cannot exist.
            answered();
            return;
        }
        if (!pictures.Found()) {
            failed(pictures);
            return;
        }
        listing->contents.picturesExist = true;
        listing->contents.pictures = ListedNames(listing->folders.pictures, pictures.body);
        listing->engine.Submit(ListRequest(listing->settings, listing->folders.thumbs, false),
                               [listing, failed, answered](const http::Result& thumbs) {
                                   if (thumbs.Found()) {
                                       listing->contents.thumbsExist = true;
                                       listing->contents.thumbs =
                                           ListedNames(listing->folders.thumbs, thumbs.body);
                                   } else if (!Missing(thumbs)) {
                                       failed(thumbs);
                                       return;
                                   }
                                   answered();
                               });
    });
}

PictureUpload::PictureUpload(http::Engine& engine, Settings settings, std::string folderAddress,
                             std::vector<PictureFile> files, Progress progress, Done done)
    : FEngine(engine), FSettings(std::move(settings)), FAddress(std::move(folderAddress)),
      FFiles(std::move(files)), FProgress(std::move(progress)), FDone(std::move(done)),
      FTag(NewBatchTag())
{
    FResult.pictures.resize(FFiles.size());
    FProgressNow.files = FFiles.size() * 2;
    for (const PictureFile& file : FFiles) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file.localPath, error);
        FSizes.push_back(error ? 0 : std::size_t(size));
        FProgressNow.bytes += FSizes.back() + (file.thumbnail ? file.thumbnail->size() : 0);
    }
}

std::shared_ptr<PictureUpload> PictureUpload::Start(http::Engine& engine, Settings settings,
                                                    std::string folderAddress,
                                                    std::vector<PictureFile> files,
                                                    Progress progress, Done done)
{
    auto job =
        std::make_shared<PictureUpload>(engine, std::move(settings), std::move(folderAddress),
                                        std::move(files), std::move(progress), std::move(done));
    job->Begin();
    return job;
}

void PictureUpload::Begin()
{
    Result refused;
    std::string error;
    if (!ParsePictureFolders(FAddress, FFolders, error)) {
        refused.message = error;
        Finish({refused, std::vector<PictureOutcome>(FFiles.size(), {false, error, {}})});
        return;
    }
    if (FFolders.pictures.Plain() && !FSettings.plainConfirmed) {
        refused.status = Status::PlainRefused;
        refused.message = "Over " + FAddress.substr(0, FAddress.find(':')) +
                          " the password crosses the network readable.";
        Finish({refused, std::vector<PictureOutcome>(FFiles.size(), {false, refused.message, {}})});
        return;
    }
    Submit(Step::ListPictures, ListRequest(FSettings, FFolders.pictures, true));
}

http::Request PictureUpload::Base(bool keep) const
{
    http::Request request = BaseRequest(FSettings, FFolders.pictures);
    request.reuseConnection = true;
    request.keepConnection = keep;
    return request;
}

http::Request PictureUpload::Make(const PictureFolder& folder) const
{
    http::Request make = Base(true);
    if (IsWebDav(folder)) {
        make.url = folder.folderUrl;
        make.customMethod = "MKCOL";
    } else if (folder.Ssh()) {
        make.url = FFolders.parentUrl;
        make.commands = {"mkdir " + Quoted(WithoutTrailingSlash(folder.folder))};
    } else {
        make.url = FFolders.parentUrl;
        make.commands = {"MKD " + FtpRelative(folder.folder)};
        make.reuseConnection = false;
    }
    return make;
}

http::Request PictureUpload::SendFile(const PictureFolder& folder, const std::string& name,
                                      std::shared_ptr<const std::string> bytes, bool last)
{
    http::Request send = Base(!last);
    const std::string temporary = UploadingName(name, FTag);
    send.url = folder.UrlOf(temporary);
    send.upload = std::move(bytes);
    send.maxBytesPerSecond = FSettings.maxBytesPerSecond;
    std::weak_ptr<PictureUpload> weak = weak_from_this();
    send.progress = [weak](std::uint64_t sent, std::uint64_t) {
        if (auto self = weak.lock())
            self->Report(sent);
    };
    // A new name only: where the name was taken meanwhile, the rename fails (sftp as OpenSSH
    // serves it, WebDAV without Overwrite) rather than replace somebody's file.
    if (folder.Ssh())
        send.commands = {"rename " + Quoted(folder.PathOf(temporary)) + " " +
                         Quoted(folder.PathOf(name))};
    else if (folder.Ftp())
        send.commands = {"RNFR " + temporary, "RNTO " + name}; // in the file's folder by now
    return send;
}

http::Request PictureUpload::MoveIn(const PictureFolder& folder, const std::string& name,
                                    bool last) const
{
    http::Request move = Base(!last);
    move.url = folder.UrlOf(UploadingName(name, FTag));
    move.customMethod = "MOVE";
    move.headers = {"Destination: " + folder.UrlOf(name), "Overwrite: F"};
    return move;
}

bool PictureUpload::LastRequest(bool thumb) const
{
    // The batch's last request closes the connection it shares.
    return thumb && FIndex + 1 == FFiles.size();
}

void PictureUpload::Report(std::uint64_t sentNow)
{
    if (!FProgress)
        return;
    BatchProgress now = FProgressNow;
    now.bytesSent = FBytesBefore + sentNow;
    FProgress(now);
}

void PictureUpload::Submit(Step step, http::Request request)
{
    auto self = shared_from_this();
    const http::RequestId id =
        FEngine.Submit(std::move(request),
                       [self, step](const http::Result& result) { self->OnStep(step, result); });
    bool cancelNow = false;
    {
        const std::lock_guard lock(FMutex);
        if (id > FCurrent)
            FCurrent = id;
        cancelNow = FCancelled && !FCleaning;
    }
    if (cancelNow)
        FEngine.Cancel(id);
}

void PictureUpload::Cancel()
{
    http::RequestId current = 0;
    {
        const std::lock_guard lock(FMutex);
        if (FFinished || FCancelled)
            return;
        FCancelled = true;
        current = FCurrent;
    }
    FEngine.Cancel(current);
}

void PictureUpload::OnStep(Step step, const http::Result& result)
{
    bool cancelled = false;
    {
        const std::lock_guard lock(FMutex);
        cancelled = FCancelled && !FCleaning;
    }
    const bool ok = result.Found();
    const PictureFile* file = FIndex < FFiles.size() ? &FFiles[FIndex] : nullptr;
    if (cancelled && step != Step::CleanUp) {
        // A transfer that ended before the Cancel reached it may have put its file in place.
        if (file && (step == Step::Picture || step == Step::PictureMove) && ok)
            FUnplaced.push_back({false, file->name});
        if (file && (step == Step::Thumb || step == Step::ThumbMove) && ok)
            FUnplaced.push_back({true, file->thumbnailName});
        if (step == Step::MakePictures && ok)
            FMadePictures = true;
        if (step == Step::MakeThumbs && ok)
            FMadeThumbs = true;
        {
            const std::lock_guard lock(FMutex);
            FCleaning = true;
        }
        std::vector<Placed> all = FPlaced;
        all.insert(all.end(), FUnplaced.begin(), FUnplaced.end());
        RemoveThen(all, true, Step::CleanUp);
        return;
    }

    switch (step) {
    case Step::ListPictures:
        if (ok) {
            Submit(Step::ListThumbs, ListRequest(FSettings, FFolders.thumbs, true));
        } else if (Missing(result)) {
            Submit(Step::MakePictures, Make(FFolders.pictures));
        } else {
            const Result failed = BatchFailure(result);
            Finish({failed, std::vector<PictureOutcome>(FFiles.size(),
                                                        {false, failed.message, failed.failure})});
        }
        break;
    case Step::ListThumbs:
        if (ok) {
            NextFile();
        } else if (Missing(result)) {
            Submit(Step::MakeThumbs, Make(FFolders.thumbs));
        } else {
            const Result failed = BatchFailure(result);
            Finish({failed, std::vector<PictureOutcome>(FFiles.size(),
                                                        {false, failed.message, failed.failure})});
        }
        break;
    case Step::MakePictures:
    case Step::MakeThumbs: {
        const bool pictures = step == Step::MakePictures;
        const PictureFolder& folder = pictures ? FFolders.pictures : FFolders.thumbs;
        // WebDAV answers 405 for a folder that is there already.
        if (ok || (IsWebDav(folder) && result.status == 405)) {
            (pictures ? FMadePictures : FMadeThumbs) = ok;
            if (pictures)
                Submit(Step::MakeThumbs, Make(FFolders.thumbs));
            else
                NextFile();
            break;
        }
        Result failed = BatchFailure(result);
        if (!StopsTheBatch(result.failure))
            failed.message = "The folder " + folder.folder + " could not be made on " +
                             HostOf(FFolders) + " (" + result.reason + "). Nothing was uploaded.";
        BatchResult outcome{failed, std::vector<PictureOutcome>(
                                        FFiles.size(), {false, failed.message, failed.failure})};
        if (FMadePictures) {
            // The folder made a moment ago goes again.
            RunInTurn(FEngine, RemovalRequests(FSettings, FFolders, {}, false, true),
                      [self = shared_from_this(), outcome]() mutable {
                          self->Finish(std::move(outcome));
                      });
        } else {
            Finish(std::move(outcome));
        }
        break;
    }
    case Step::Picture:
        if (!ok) {
            PictureFailed(result, "picture");
        } else if (IsWebDav(FFolders.pictures)) {
            Submit(Step::PictureMove, MoveIn(FFolders.pictures, file->name, false));
        } else {
            FUnplaced = {{false, file->name}};
            StartThumb();
        }
        break;
    case Step::PictureMove:
        if (!ok) {
            PictureFailed(result, "picture");
        } else {
            FUnplaced = {{false, file->name}};
            StartThumb();
        }
        break;
    case Step::Thumb:
        if (!ok) {
            PictureFailed(result, "thumbnail");
        } else if (IsWebDav(FFolders.thumbs)) {
            Submit(Step::ThumbMove,
                   MoveIn(FFolders.thumbs, file->thumbnailName, LastRequest(true)));
        } else {
            FUnplaced.back() = {true, file->thumbnailName};
            PictureDone();
        }
        break;
    case Step::ThumbMove:
        if (!ok) {
            PictureFailed(result, "thumbnail");
        } else {
            FUnplaced.back() = {true, file->thumbnailName};
            PictureDone();
        }
        break;
    case Step::DropFailed:
    case Step::CleanUp:
        break; // answered through RemoveThen
    }
}

void PictureUpload::NextFile()
{
    for (;;) {
        {
            const std::lock_guard lock(FMutex);
            if (FCancelled && !FCleaning) {
                FCleaning = true;
                RemoveThen(FPlaced, true, Step::CleanUp);
                return;
            }
        }
        if (FIndex >= FFiles.size()) {
            Result done;
            done.status = Status::Published;
            done.host = FFolders.pictures.host;
            done.port = FFolders.pictures.port;
            Finish({done, std::move(FResult.pictures)});
            return;
        }
        const PictureFile& file = FFiles[FIndex];
        // Read whole, in one call: the engine's thread reads it, and the connection waits.
        std::string bytes;
        std::ifstream in(file.localPath, std::ios::binary | std::ios::ate);
        if (in) {
            const std::streamoff size = in.tellg();
            in.seekg(0);
            if (size >= 0) {
                bytes.resize(std::size_t(size));
                in.read(bytes.data(), size);
            }
        }
        if (!in || !file.thumbnail) {
            PictureOutcome& outcome = FResult.pictures[FIndex];
            outcome.message = "The file " + file.localPath + " could not be read.";
            FBytesBefore += FSizes[FIndex] + (file.thumbnail ? file.thumbnail->size() : 0);
            FProgressNow.filesDone += 2;
            ++FIndex;
            continue;
        }
        FCurrentBytes = std::make_shared<const std::string>(std::move(bytes));
        FUnplaced = {{false, UploadingName(file.name, FTag)}};
        Report(0);
        Submit(Step::Picture, SendFile(FFolders.pictures, file.name, FCurrentBytes, false));
        return;
    }
}

void PictureUpload::StartThumb()
{
    const PictureFile& file = FFiles[FIndex];
    FBytesBefore += FCurrentBytes ? FCurrentBytes->size() : 0;
    ++FProgressNow.filesDone;
    FCurrentBytes.reset();
    FUnplaced.push_back({true, UploadingName(file.thumbnailName, FTag)});
    Report(0);
    Submit(Step::Thumb, SendFile(FFolders.thumbs, file.thumbnailName, file.thumbnail,
                                 !IsWebDav(FFolders.thumbs) && LastRequest(true)));
}

void PictureUpload::PictureDone()
{
    const PictureFile& file = FFiles[FIndex];
    FResult.pictures[FIndex].uploaded = true;
    FPlaced.insert(FPlaced.end(), FUnplaced.begin(), FUnplaced.end());
    FUnplaced.clear();
    FBytesBefore += file.thumbnail->size();
    ++FProgressNow.filesDone;
    ++FIndex;
    Report(0);
    NextFile();
}

void PictureUpload::PictureFailed(const http::Result& result, const std::string& what)
{
    const PictureFile& file = FFiles[FIndex];
    const bool thumb = what == "thumbnail";
    if (StopsTheBatch(result.failure)) {
        const Result failed = BatchFailure(result);
        for (std::size_t i = FIndex; i < FFiles.size(); ++i)
            FResult.pictures[i] = {false, failed.message, failed.failure};
        BatchResult outcome{failed, std::move(FResult.pictures)};
        std::vector<Removal> files;
        for (const Placed& placed : FUnplaced)
            files.push_back({placed.thumb, placed.name});
        FUnplaced.clear();
        RunInTurn(
            FEngine, RemovalRequests(FSettings, FFolders, files, false, false),
            [self = shared_from_this(), outcome]() mutable { self->Finish(std::move(outcome)); });
        return;
    }
    PictureOutcome& outcome = FResult.pictures[FIndex];
    outcome.failure = result.failure;
    outcome.message = FileFailure(result, thumb ? FFolders.thumbs : FFolders.pictures,
                                  thumb ? file.thumbnailName : file.name);
    if (thumb)
        outcome.message = "The thumbnail: " + outcome.message;
    FBytesBefore += (FCurrentBytes ? FCurrentBytes->size() : 0) + file.thumbnail->size();
    FCurrentBytes.reset();
    FProgressNow.filesDone += thumb ? 1 : 2;
    std::vector<Placed> drop = std::move(FUnplaced);
    FUnplaced.clear();
    ++FIndex;
    RemoveThen(drop, false, Step::DropFailed);
}

void PictureUpload::RemoveThen(const std::vector<Placed>& placed, bool folders, Step step)
{
    std::vector<Removal> files;
    files.reserve(placed.size());
    for (const Placed& file : placed)
        files.push_back({file.thumb, file.name});
    auto requests = RemovalRequests(FSettings, FFolders, files, folders && FMadeThumbs,
                                    folders && FMadePictures);
    auto self = shared_from_this();
    RunInTurn(FEngine, std::move(requests), [self, step] {
        if (step == Step::CleanUp) {
            Result cancelled;
            cancelled.status = Status::Cancelled;
            cancelled.message = "Cancelled. No file of the batch was left on the server.";
            self->Finish({cancelled, std::vector<PictureOutcome>(self->FFiles.size(),
                                                                 {false, cancelled.message, {}})});
        } else {
            self->NextFile();
        }
    });
}

void PictureUpload::Finish(BatchResult outcome)
{
    {
        const std::lock_guard lock(FMutex);
        if (FFinished)
            return;
        FFinished = true;
    }
    outcome.result.host = FFolders.pictures.host;
    outcome.result.port = FFolders.pictures.port;
    outcome.madeFolders = FMadePictures;
    if (FDone)
        FDone(std::move(outcome));
}

Result PictureUpload::BatchFailure(const http::Result& result) const
{
    Result failed;
    failed.failure = result.failure;
    failed.hostKey = result.hostKey;
    const std::string& host = FFolders.pictures.host;
    const std::string nothing = " Nothing was uploaded.";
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
        failed.message =
            ChangedHostKeyText(host, FFolders.pictures.port, result.hostKey,
                               BaseRequest(FSettings, FFolders.pictures).knownHostsFile);
        break;
    case http::UploadFailure::TlsUntrusted:
        failed.message = "The TLS certificate of " + host + " is not trusted." + nothing;
        break;
    case http::UploadFailure::TlsMissing:
        failed.message = host + " does not offer TLS." + nothing;
        break;
    default:
        failed.message = "The folder " + FFolders.pictures.folder + " on " + host +
                         " could not be read (" + result.reason + ")." + nothing;
        break;
    }
    return failed;
}

std::string PictureUpload::FileFailure(const http::Result& result, const PictureFolder& folder,
                                       const std::string& name) const
{
    const std::string& host = folder.host;
    switch (result.failure) {
    case http::UploadFailure::FolderMissing:
        return "The folder " + folder.folder + " does not exist on " + host + ".";
    case http::UploadFailure::PermissionDenied:
        return "Permission denied: " + host + " does not let this user write " + folder.folder +
               ".";
    case http::UploadFailure::DiskFull:
        return "The disk of " + host + " is full.";
    case http::UploadFailure::ConnectionLost:
        return "The connection to " + host + " was lost (" + result.reason + ").";
    case http::UploadFailure::CommandFailed:
        return host + " refused to put the file in place as " + name + ".";
    default:
        if (result.status == 412)
            return "A file named " + name + " is on " + host + " already.";
        return "Uploading to " + host + " failed: " + result.reason + ".";
    }
}

void RemovePictureFiles(http::Engine& engine, const Settings& settings,
                        const std::string& folderAddress, std::vector<std::string> pictures,
                        std::vector<std::string> thumbs, bool removeFolders,
                        std::function<void()> done)
{
    PictureFolders folders;
    std::string error;
    if (!ParsePictureFolders(folderAddress, folders, error)) {
        if (done)
            done();
        return;
    }
    std::vector<Removal> files;
    files.reserve(pictures.size() + thumbs.size());
    for (auto& name : pictures)
        files.push_back({false, std::move(name)});
    for (auto& name : thumbs)
        files.push_back({true, std::move(name)});
    RunInTurn(engine, RemovalRequests(settings, folders, files, removeFolders, removeFolders),
              std::move(done));
}

} // namespace publish
