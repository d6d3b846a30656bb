#pragma once

// A folder on an upload server, and every operation any feature runs there: put a file,
// rename one, remove one, look whether one is there, list the folder, make it, remove it. The
// real folder runs each operation as a request on the engine, all with one login where the
// server keeps the connection; tests put a scripted server in memory in its place, that can
// fail after any operation. Nothing else builds a request that writes to or lists a server.
//
// One operation runs at a time; a caller starts the next one from the answer of the last
// (a batch of files is a sequence of Puts). Names are file names inside the folder. Every
// command goes with the path it must have on the server, however deep the folder is.

#include "net/HttpEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace http {

enum class FileProtocol {
    Sftp,
    Ftps,        // ftps://: ftp with explicit TLS (AUTH TLS)
    Ftp,         // plain: the password crosses the network readable
    WebDav,      // https://
    WebDavPlain, // http://: readable like plain ftp
};

// Where the folder is and how to log in there.
struct FolderAddress {
    FileProtocol protocol = FileProtocol::Sftp;
    std::string host; // as the address writes it: "example.com", "[::1]"
    int port = 0;
    std::string url;  // the folder's address as libcurl takes it, ending in '/'
    std::string path; // the folder's path as the server names it (decoded), ending in '/'

    std::string user;
    std::string password;       // in memory only
    std::string keyFile;        // sftp: a private key; the password then unlocks it
    std::string knownHostsFile; // sftp
    std::string caFile;         // certificates trusted besides the system's
    std::int64_t maxBytesPerSecond = 0;
    TProbeTimeouts timeouts;

    // The address of a file in the folder (the name encoded here).
    std::string UrlOf(const std::string& name) const;
    bool Plain() const
    {
        return protocol == FileProtocol::Ftp || protocol == FileProtocol::WebDavPlain;
    }
};

class RemoteFolder {
public:
    // Runs once per operation: Found when it was done, NotFound (Look) when there is no such
    // file, Cancelled after Cancel, Failed with the failure otherwise. A failure or a Cancel
    // does not say whether the server did the operation before the answer was lost; Look does.
    using Done = std::function<void(Result)>;
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
    // A listing: Found with the names, or Failed (FolderMissing for a folder that is not there).
    using Listed = std::function<void(Result, std::vector<std::string>)>;

    virtual ~RemoteFolder() = default;

    // Writes bytes to name, replacing a file of that name.
    virtual void Put(const std::string& name, std::shared_ptr<const std::string> bytes,
                     Progress progress, Done done) = 0;
    // Renames from to to. Over an existing to only where RenameReplaces().
    virtual void Rename(const std::string& from, const std::string& to, Done done) = 0;
    virtual void Remove(const std::string& name, Done done) = 0;
    virtual void Look(const std::string& name, Done done) = 0;
    // Renames from to a name that must be free: refused where the protocol can refuse (sftp,
    // WebDAV without Overwrite); over ftp it replaces, so a caller looks first (PlaceReplaces).
    virtual void Place(const std::string& from, const std::string& to, Done done) = 0;
    // The names in the folder, without "." and "..".
    virtual void List(Listed done) = 0;
    // Makes this folder in its parent; one that is there already is refused.
    virtual void MakeFolder(Done done) = 0;
    // Removes this folder: it must be empty (WebDAV takes what it holds along).
    virtual void RemoveFolder(Done done) = 0;
    // The folder name inside this one, with the same login; an operation of its own at a time.
    virtual std::shared_ptr<RemoteFolder> Child(const std::string& name) = 0;
    // Gives to the permission bits of from, where the protocol lets a client set them (sftp);
    // elsewhere answers Found at once and changes nothing. NotFound when from is not there.
    virtual void CopyMode(const std::string& from, const std::string& to, Done done);
    // Aborts the running operation at once; its answer is Cancelled. Any thread.
    virtual void Cancel() = 0;
    // OpenSSH's sftp server refuses to rename onto an existing file; ftp and WebDAV replace it.
    virtual bool RenameReplaces() const = 0;
    // Only ftp's rename cannot refuse a name that is taken.
    virtual bool PlaceReplaces() const = 0;
    // The folder's path as the server names it, ending in '/', for messages.
    virtual std::string Path() const = 0;
};

// The server answered, and said no: the operation was not done. Anything else (a lost
// connection, a Cancel, an answer that could not be read) leaves it open, and Look decides.
bool Refused(const Result& result);

// The folder on the engine.
std::shared_ptr<RemoteFolder> OpenRemoteFolder(Engine& engine, FolderAddress address);

} // namespace http
