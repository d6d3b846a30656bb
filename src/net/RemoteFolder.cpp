/*
 * Carries out operations on one remote folder by turning each into a request for the Engine, in
 * the terms of sftp, ftp or WebDAV. A method fills in a request from Base, which holds the login
 * and the settings of the address, and hands it to Run, which submits it and keeps track of it for
 * Cancel. Answers come through the callback, normally on the engine's worker thread. The state
 * under FMutex describes a single operation, so the next one should start only when the last has
 * answered, for instance from its callback.
 */
#include "net/RemoteFolder.h"

#include "net/FolderListing.h"
#include "net/FileModes.h"
#include "net/Transfer.h"

#include <mutex>

namespace http {

namespace {

// libcurl reads sftp command arguments as words; quotes keep spaces in a path.
std::string Quoted(const std::string& path)
{
    // The path a"b c becomes "a\"b c" with its outer quotes; a backslash is doubled, so it does
    // not escape what follows it.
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

// The address of the folder a folder address ("scheme://host/a/b/") is in, and the folder's
// own name there (as the server names it).
std::string ParentUrl(const std::string& url)
{
    const auto slash = url.rfind('/', url.size() >= 2 ? url.size() - 2 : 0);
    return slash == std::string::npos ? url : url.substr(0, slash + 1);
}

std::string LastName(const std::string& path)
{
    const std::string folder = WithoutTrailingSlash(path);
    // "/a/b/" gives "b". Without any slash, npos + 1 wraps to 0 and the whole text is the name.
    return folder.substr(folder.rfind('/') + 1);
}

// The path keeps its percent escapes; NamesOfDavListing decodes it before comparing it with the
// hrefs.
std::string PathOfUrl(const std::string& url)
{
    const auto scheme = url.find("://");
    const auto slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

bool IsWebDav(FileProtocol protocol)
{
    return protocol == FileProtocol::WebDav || protocol == FileProtocol::WebDavPlain;
}

// Must be owned by a shared_ptr: Run takes one to itself into the callback, so the folder lives
// until its operation is answered, even when the caller has let go of it.
class EngineFolder : public RemoteFolder, public std::enable_shared_from_this<EngineFolder> {
public:
    EngineFolder(Engine& engine, FolderAddress address)
        : FEngine(engine), FAddress(std::move(address))
    {
    }

    void Put(const std::string& name, std::shared_ptr<const std::string> bytes, Progress progress,
             Done done) override
    {
        Request request = Base(FAddress.UrlOf(name));
        request.upload = std::move(bytes);
        request.progress = std::move(progress);
        request.maxBytesPerSecond = FAddress.maxBytesPerSecond;
        Run(std::move(request), std::move(done));
    }

    void Rename(const std::string& from, const std::string& to, Done done) override
    {
        Run(Renaming(from, to, true), std::move(done));
    }

    void Place(const std::string& from, const std::string& to, Done done) override
    {
        Run(Renaming(from, to, false), std::move(done));
    }

    void Remove(const std::string& name, Done done) override
    {
        // Over sftp and ftp the request goes to the folder's address and only carries a command:
        // sftp names the file by its full path, ftp by its bare name, relative to the folder.
        // WebDAV addresses the file itself.
        Request request = Base(FAddress.url);
        switch (FAddress.protocol) {
        case FileProtocol::Sftp:
            request.commands = {"rm " + Quoted(FAddress.path + name)};
            break;
        case FileProtocol::Ftps:
        case FileProtocol::Ftp:
            request.commands = {"DELE " + name};
            break;
        case FileProtocol::WebDav:
        case FileProtocol::WebDavPlain:
            request.url = FAddress.UrlOf(name);
            request.customMethod = "DELETE";
            break;
        }
        Run(std::move(request), std::move(done));
    }

    void Look(const std::string& name, Done done) override
    {
        Request request = Base(FAddress.UrlOf(name));
        request.method = Method::Look;
        Run(std::move(request), std::move(done));
    }

    void List(Listed done) override
    {
        Request request = Base(FAddress.url);
        request.method = Method::List;
        if (IsWebDav(FAddress.protocol)) {
            request.customMethod = "PROPFIND";
            request.headers = {"Depth: 1"};
        }
        const bool dav = IsWebDav(FAddress.protocol);
        const std::string path = PathOfUrl(FAddress.url);
        // The flag and the path are copied into the callback, which runs after this method has
        // returned. When the listing fails, the names stay empty and the result tells why.
        Run(std::move(request), [dav, path, done = std::move(done)](Result result) {
            std::vector<std::string> names;
            if (result.Found())
                names =
                    dav ? NamesOfDavListing(result.body, path) : NamesOfPlainListing(result.body);
            result.body.clear();
            if (done)
                done(std::move(result), std::move(names));
        });
    }

    void MakeFolder(Done done) override
    {
        // Made from the parent, as the folder itself does not exist yet and can't be entered.
        // WebDAV needs no such detour: MKCOL goes to the address of the new folder.
        Request request = Base(ParentUrl(FAddress.url));
        switch (FAddress.protocol) {
        case FileProtocol::Sftp:
            request.commands = {"mkdir " + Quoted(WithoutTrailingSlash(FAddress.path))};
            break;
        case FileProtocol::Ftps:
        case FileProtocol::Ftp:
            // libcurl stands in the parent folder by now, however deep it is.
            request.commands = {"MKD " + LastName(FAddress.path)};
            break;
        case FileProtocol::WebDav:
        case FileProtocol::WebDavPlain:
            request.url = FAddress.url;
            request.customMethod = "MKCOL";
            break;
        }
        Run(std::move(request), std::move(done));
    }

    void RemoveFolder(Done done) override
    {
        // Removed from the parent as well, so that an ftp session does not stand in the folder it
        // removes.
        Request request = Base(ParentUrl(FAddress.url));
        switch (FAddress.protocol) {
        case FileProtocol::Sftp:
            request.commands = {"rmdir " + Quoted(WithoutTrailingSlash(FAddress.path))};
            break;
        case FileProtocol::Ftps:
        case FileProtocol::Ftp:
            request.commands = {"RMD " + LastName(FAddress.path)};
            break;
        case FileProtocol::WebDav:
        case FileProtocol::WebDavPlain:
            request.url = FAddress.url;
            request.customMethod = "DELETE";
            break;
        }
        Run(std::move(request), std::move(done));
    }

    std::shared_ptr<RemoteFolder> Child(const std::string& name) override
    {
        // The address takes the name percent-encoded, the path takes it plain: "my pics" adds
        // "my%20pics/" to one and "my pics/" to the other. The child has its own state, so Cancel
        // on the parent does not reach it.
        FolderAddress child = FAddress;
        child.url = FAddress.UrlOf(name) + "/";
        child.path = FAddress.path + name + "/";
        return std::make_shared<EngineFolder>(FEngine, std::move(child));
    }

    // Takes two operations over sftp: a long listing to read the mode of from, then a chmod of to.
    // The second starts in the callback of the first.
    void CopyMode(const std::string& from, const std::string& to, Done done) override
    {
        if (FAddress.protocol != FileProtocol::Sftp) {
            RemoteFolder::CopyMode(from, to, std::move(done));
            return;
        }
        // sftp has no command that reads a mode: the folder's long listing shows it.
        Request list = Base(FAddress.url);
        list.method = Method::List;
        list.longListing = true;
        auto self = shared_from_this();
        Run(std::move(list), [self, from, to, done = std::move(done)](Result listed) {
            const int mode = listed.Found() ? ModeInLongListing(listed.body, from) : -1;
            // A failed listing is passed on with its own failure. One that succeeded without
            // showing the file is turned into NotFound, so the caller does not take it for a
            // copied mode.
            if (mode < 0) {
                if (listed.Found()) {
                    listed.outcome = Outcome::NotFound;
                    listed.reason = "no such file";
                }
                listed.body.clear();
                done(std::move(listed));
                return;
            }
            // Three octal digits: the bits are 0777 at most.
            std::string octal;
            // For 0640 the shifts 6, 3 and 0 pick the digits 6, 4 and 0, which gives "640".
            for (int shift = 6; shift >= 0; shift -= 3)
                octal += static_cast<char>('0' + ((mode >> shift) & 7));
            Request chmod = self->Base(self->FAddress.url);
            chmod.commands = {"chmod " + octal + " " + Quoted(self->FAddress.path + to)};
            self->Run(std::move(chmod), done);
        });
    }

    void Cancel() override
    {
        RequestId current = 0;
        {
            const std::lock_guard lock(FMutex);
            // FCurrent may still hold the id of an answered operation, so FRunning decides whether
            // there is anything to cancel.
            if (!FRunning)
                return;
            // Covers the time in which Submit has not yet returned the id: FCurrent is 0 then, and
            // Run sends the cancellation once it knows the id.
            FCancelPending = true;
            current = FCurrent;
        }
        if (current)
            FEngine.Cancel(current);
    }

    // Rename replaces an existing target over ftp and WebDAV, Place over ftp alone. Callers have
    // to ask, since sftp and ftp get the same command from both methods.
    bool RenameReplaces() const override { return FAddress.protocol != FileProtocol::Sftp; }
    bool PlaceReplaces() const override
    {
        return FAddress.protocol == FileProtocol::Ftp || FAddress.protocol == FileProtocol::Ftps;
    }
    std::string Path() const override { return FAddress.path; }

private:
    // Only WebDAV can express replace, through the Overwrite header. With "F" a server answers 412
    // when the target exists, which Refused recognizes by its status. The ftp commands form a
    // pair, and RNTO must directly follow RNFR.
    Request Renaming(const std::string& from, const std::string& to, bool replace) const
    {
        Request request = Base(FAddress.url);
        switch (FAddress.protocol) {
        case FileProtocol::Sftp:
            request.commands = {"rename " + Quoted(FAddress.path + from) + " " +
                                Quoted(FAddress.path + to)};
            break;
        case FileProtocol::Ftps:
        case FileProtocol::Ftp:
            request.commands = {"RNFR " + from, "RNTO " + to};
            break;
        case FileProtocol::WebDav:
        case FileProtocol::WebDavPlain:
            request.url = FAddress.UrlOf(from);
            request.customMethod = "MOVE";
            request.headers = {"Destination: " + FAddress.UrlOf(to),
                               replace ? "Overwrite: T" : "Overwrite: F"};
            break;
        }
        return request;
    }

    // The method is Upload even for requests that send no file: without an upload, only the
    // commands or the custom method run. Look and List set their own method afterwards.
    Request Base(std::string url) const
    {
        Request request;
        request.method = Method::Upload;
        request.url = std::move(url);
        request.user = FAddress.user;
        request.password = FAddress.password;
        request.keyFile = FAddress.keyFile;
        request.knownHostsFile = FAddress.knownHostsFile;
        request.requireTls = FAddress.protocol == FileProtocol::Ftps;
        request.caFile = FAddress.caFile;
        request.timeouts = FAddress.timeouts;
        return request;
    }

    // Marks the operation as running, submits it and then records its id, if it is still the
    // current one.
    void Run(Request request, Done done)
    {
        std::uint64_t operation = 0;
        {
            const std::lock_guard lock(FMutex);
            operation = ++FOperation;
            FRunning = true;
            FCancelPending = false;
            FCurrent = 0;
            // A connection that failed once is not trusted with the next operation.
            request.keepConnection = !FFailed;
        }
        // Submitted without holding FMutex: after a shutdown the engine calls back at once on this
        // thread, and the callback locks the same mutex.
        auto self = shared_from_this();
        const RequestId id =
            FEngine.Submit(std::move(request), [self, done = std::move(done)](Result result) {
                {
                    const std::lock_guard lock(self->FMutex);
                    // Cleared before done is called, and the lock is released by then, so done can
                    // start the next operation on this folder.
                    self->FRunning = false;
                    // A refusal comes over a connection as good as before.
                    self->FFailed = result.outcome != Outcome::Found &&
                                    result.outcome != Outcome::NotFound && !Refused(result);
                }
                if (done)
                    done(std::move(result));
            });
        bool cancel = false;
        {
            const std::lock_guard lock(FMutex);
            // The answer, and the next operation, may have come on the worker already.
            if (FRunning && FOperation == operation) {
                FCurrent = id;
                cancel = FCancelPending;
            }
        }
        if (cancel)
            FEngine.Cancel(id);
    }

    // Held by reference, so the engine must outlive the folder.
    Engine& FEngine;
    const FolderAddress FAddress;
    std::mutex FMutex;
    // 0 while the id is not known; the engine's ids start at 1.
    RequestId FCurrent = 0;
    std::uint64_t FOperation = 0;
    bool FRunning = false;
    bool FCancelPending = false;
    // Whether the last operation ended in a way that puts its connection in doubt, a cancellation
    // included. The operation after it then does not keep its connection, and a success clears the
    // flag.
    bool FFailed = false;
};

} // namespace

// Tells an answer in which the server said no from a transfer that broke off or was cancelled. Run
// uses it to decide whether the connection can be kept.
bool Refused(const Result& result)
{
    if (result.outcome == Outcome::Cancelled)
        return false;
    switch (result.failure) {
    case UploadFailure::None:
    case UploadFailure::ConnectionLost:
        return false;
    case UploadFailure::Other:
        // A WebDAV server that answers with a status of its own ("412 Precondition Failed").
        return result.status >= 400;
    default:
        return true;
    }
}

// The default for protocols without a mode to copy: nothing is sent, and done is called with Found
// before this returns, on the caller's thread.
void RemoteFolder::CopyMode(const std::string&, const std::string&, Done done)
{
    Result unchanged;
    unchanged.outcome = Outcome::Found;
    const Done answer = std::move(done);
    answer(std::move(unchanged));
}

std::string FolderAddress::UrlOf(const std::string& name) const
{
    // Escapes the name as a single part of the path, so "a b#1.txt" becomes "a%20b%231.txt" and a
    // '/' becomes "%2F". The folder's url has to end in a slash, as none is added.
    char* text = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()));
    std::string encoded = text ? text : "";
    curl_free(text);
    return url + encoded;
}

std::shared_ptr<RemoteFolder> OpenRemoteFolder(Engine& engine, FolderAddress address)
{
    // Connects to nothing yet; the first operation does. make_shared is needed for the
    // shared_from_this in Run.
    return std::make_shared<EngineFolder>(engine, std::move(address));
}

} // namespace http
