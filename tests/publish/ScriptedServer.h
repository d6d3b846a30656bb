#pragma once

// A file server in memory for the publish job, and folders on it that fail where a test says:
// after the n-th operation a folder is asked, it is refused, or its answer is lost, or the
// test's own action runs (a Cancel) before the answer goes back. Real servers cannot be made
// to fail between two commands on cue; the publish tests against sshd, vsftpd and lighttpd
// stay beside this.
//
// Nothing runs by itself: operations wait in their folder's queue until the test runs them,
// so every step happens in an order the test chose, on the test's thread.

#include "net/RemoteFolder.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The files, and every operation any folder ran on them, as "put NAME", "rename A B",
// "place A B", "remove NAME", "look NAME", "list FOLDER/", "mkdir FOLDER/", "rmdir FOLDER/". A
// file in a folder below is named with its folder ("thumbs/a.jpg").
struct ScriptedServer {
    std::map<std::string, std::string> files;
    std::set<std::string> folders; // "thumbs/"; the top folder is always there
    std::vector<std::string> log;
};

enum class FaultKind {
    None,
    Refused,        // the server refuses the operation: nothing is done
    ConnectionLost, // the operation is done, but its answer is lost with the connection
    CancelAfter,    // the operation is done, then the test's action runs before the answer
};

class ScriptedFolder : public http::RemoteFolder {
public:
    // renameReplaces: ftp and WebDAV rename onto an existing file; OpenSSH's sftp does not.
    // placeReplaces: only ftp's rename cannot refuse a taken name.
    ScriptedFolder(ScriptedServer& server, bool renameReplaces, bool placeReplaces = false);

    // The fault comes with the n-th operation asked of this folder (1 for the first).
    void FailAt(int operation, FaultKind kind, std::function<void()> action = {});
    // The fault comes with every operation whose log entry starts with prefix.
    void FailEvery(const std::string& prefix, FaultKind kind);
    // Runs the oldest waiting operation; false when none waits.
    bool RunOne();
    // Runs operations until none waits (each answer may ask for the next one).
    void RunAll();
    int Asked() const { return FAsked; }

    void Put(const std::string& name, std::shared_ptr<const std::string> bytes, Progress progress,
             Done done) override;
    void Rename(const std::string& from, const std::string& to, Done done) override;
    void Remove(const std::string& name, Done done) override;
    void Look(const std::string& name, Done done) override;
    void Place(const std::string& from, const std::string& to, Done done) override;
    void List(Listed done) override;
    void MakeFolder(Done done) override;
    void RemoveFolder(Done done) override;
    // A folder below, whose operations wait in this folder's queue with its own.
    std::shared_ptr<http::RemoteFolder> Child(const std::string& name) override;
    void Cancel() override;
    bool RenameReplaces() const override { return FRenameReplaces; }
    bool PlaceReplaces() const override { return FPlaceReplaces; }
    std::string Path() const override { return "/" + FPrefix; }

private:
    struct Operation {
        std::string entry;                 // as the log names it
        std::function<http::Result()> run; // does it, and answers as the server would
        Done done;
        bool cancelled = false;
    };
    void Ask(std::string entry, std::function<http::Result()> run, Done done);

    std::string Named(const std::string& name) const { return FPrefix + name; }

    ScriptedServer& FServer;
    const bool FRenameReplaces;
    const bool FPlaceReplaces;
    std::string FPrefix;           // "thumbs/" below the top folder
    ScriptedFolder* FQueue = this; // the top folder, whose queue every folder below uses
    std::deque<Operation> FWaiting;
    Operation* FRunning = nullptr;
    int FAsked = 0;
    int FFaultAt = 0;
    FaultKind FFault = FaultKind::None;
    std::function<void()> FAction;
    std::vector<std::pair<std::string, FaultKind>> FEvery;
};

} // namespace testsupport
