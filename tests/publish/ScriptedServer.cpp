/*
 * Plays a remote folder tree in memory: operations are queued and run one at a time when the
 * caller steps them, so a fault or cancellation can strike at an exact point. Each request becomes
 * a log entry, a closure that works on the shared ScriptedServer and a completion callback. Ask
 * appends it; RunOne takes it off, applies a scripted fault and reports the result. Folders made
 * by Child have their own path prefix but use the first folder's queue, so faults must be set, and
 * RunOne called, on that first folder.
 */
#include "ScriptedServer.h"

#include <utility>

namespace testsupport {

namespace {

http::Result Answer(http::Outcome outcome, http::UploadFailure failure, std::string reason)
{
    http::Result result;
    result.outcome = outcome;
    result.failure = failure;
    result.reason = std::move(reason);
    return result;
}

http::Result Completed()
{
    return Answer(http::Outcome::Found, http::UploadFailure::None, "done");
}

// What libcurl reports for a command the server answered with an error.
http::Result CommandRefused()
{
    return Answer(http::Outcome::Failed, http::UploadFailure::CommandFailed,
                  "a command was refused");
}

} // namespace

ScriptedFolder::ScriptedFolder(ScriptedServer& server, bool renameReplaces, bool placeReplaces)
    : FServer(server), FRenameReplaces(renameReplaces), FPlaceReplaces(placeReplaces)
{
}

// The number counts operations as RunOne takes them off the queue, cancelled ones included, and
// this call does not restart the count. A second call replaces the first. Only CancelAfter uses
// the action.
void ScriptedFolder::FailAt(int operation, FaultKind kind, std::function<void()> action)
{
    FFaultAt = operation;
    FFault = kind;
    FAction = std::move(action);
}

// The prefix is compared with the log entry, so "mkdir /" hits every MakeFolder. Rules add up and
// are never used up.
void ScriptedFolder::FailEvery(const std::string& prefix, FaultKind kind)
{
    FEvery.emplace_back(prefix, kind);
}

// Nothing touches the server yet. The closures passed in capture this, so a child folder must
// outlive the operations it queued.
void ScriptedFolder::Ask(std::string entry, std::function<http::Result()> run, Done done)
{
    FQueue->FWaiting.push_back({std::move(entry), std::move(run), std::move(done), false});
}

bool ScriptedFolder::RunOne()
{
    if (FWaiting.empty())
        return false;
    Operation operation = std::move(FWaiting.front());
    // Removed before it runs, so a callback can queue more work, and Cancel called from done marks
    // the next operation, not this one.
    FWaiting.pop_front();
    const int number = ++FAsked;
    FaultKind fault = number == FFaultAt ? FFault : FaultKind::None;
    for (const auto& [prefix, kind] : FEvery) {
        // Searching from position 0 tests only the start of the entry. A match overrides the fault
        // chosen by number, and the last matching rule wins.
        if (operation.entry.rfind(prefix, 0) == 0)
            fault = kind;
    }
    http::Result result;
    if (operation.cancelled) {
        // Neither the server nor the log sees it, though it has used up a number.
        result = Answer(http::Outcome::Cancelled, http::UploadFailure::None, "cancelled");
    } else if (fault == FaultKind::Refused) {
        FServer.log.push_back(operation.entry + " (refused)");
        result = CommandRefused();
    } else {
        FServer.log.push_back(operation.entry);
        result = operation.run();
        // The closure has already run, so a file may be stored although the caller is told the
        // operation failed.
        if (fault == FaultKind::ConnectionLost) {
            result = Answer(http::Outcome::Failed, http::UploadFailure::ConnectionLost,
                            "the connection broke off");
        } else if (fault == FaultKind::CancelAfter && FAction) {
            // Set only around the action, so that Cancel called from there marks this operation
            // instead of the next waiting one.
            FRunning = &operation;
            FAction();
            FRunning = nullptr;
        }
        // Replaces whatever the closure returned; changes already made on the server stay.
        if (operation.cancelled)
            result = Answer(http::Outcome::Cancelled, http::UploadFailure::None, "cancelled");
    }
    if (operation.done)
        operation.done(std::move(result));
    return true;
}

// Also drains operations that callbacks queue along the way.
void ScriptedFolder::RunAll()
{
    while (RunOne()) {
    }
}

void ScriptedFolder::Put(const std::string& name, std::shared_ptr<const std::string> bytes,
                         Progress progress, Done done)
{
    // The shared pointer keeps the bytes alive until the operation runs. Progress is reported
    // once, as complete, and not at all when the folder is missing.
    Ask(
        "put " + Named(name),
        [this, name = Named(name), bytes, progress] {
            if (!FPrefix.empty() && !FServer.folders.count(FPrefix))
                return Answer(http::Outcome::Failed, http::UploadFailure::FolderMissing,
                              "no such folder");
            FServer.files[name] = *bytes;
            if (progress)
                progress(bytes->size(), bytes->size());
            return Completed();
        },
        std::move(done));
}

void ScriptedFolder::Rename(const std::string& from, const std::string& to, Done done)
{
    Ask(
        "rename " + Named(from) + " " + Named(to),
        [this, from = Named(from), to = Named(to)] {
            auto& files = FServer.files;
            if (!files.count(from) || (!FRenameReplaces && files.count(to)))
                return CommandRefused();
            files[to] = std::move(files[from]);
            files.erase(from);
            return Completed();
        },
        std::move(done));
}

void ScriptedFolder::Remove(const std::string& name, Done done)
{
    Ask(
        "remove " + Named(name),
        [this, name = Named(name)] {
            return FServer.files.erase(name) ? Completed() : CommandRefused();
        },
        std::move(done));
}

void ScriptedFolder::Look(const std::string& name, Done done)
{
    Ask(
        "look " + Named(name),
        [this, name = Named(name)] {
            return FServer.files.count(name)
                       ? Completed()
                       : Answer(http::Outcome::NotFound, http::UploadFailure::None, "no such file");
        },
        std::move(done));
}

// Moves a file as Rename does, but whether it may overwrite depends on its own flag, so the two
// can differ.
void ScriptedFolder::Place(const std::string& from, const std::string& to, Done done)
{
    Ask(
        "place " + Named(from) + " " + Named(to),
        [this, from = Named(from), to = Named(to)] {
            auto& files = FServer.files;
            if (!files.count(from) || (!FPlaceReplaces && files.count(to)))
                return CommandRefused();
            files[to] = std::move(files[from]);
            files.erase(from);
            return Completed();
        },
        std::move(done));
}

void ScriptedFolder::List(Listed done)
{
    // Shared because the first closure fills it and the completion callback reads it.
    auto names = std::make_shared<std::vector<std::string>>();
    Ask(
        "list /" + FPrefix,
        [this, names] {
            if (!FPrefix.empty() && !FServer.folders.count(FPrefix))
                return Answer(http::Outcome::Failed, http::UploadFailure::FolderMissing,
                              "no such folder");
            for (const auto& entry : FServer.files) {
                const std::string& name = entry.first;
                if (name.rfind(FPrefix, 0) == 0 &&
                    name.find('/', FPrefix.size()) == std::string::npos)
                    names->push_back(name.substr(FPrefix.size()));
            }
            for (const std::string& folder : FServer.folders) {
                // Keeps direct subfolders only. With prefix "a/", "a/b/" has its next slash at 3,
                // which is size 4 minus 1, and is listed as "b"; "a/b/c/" and "a/" itself are
                // skipped.
                if (folder.rfind(FPrefix, 0) == 0 && folder.size() > FPrefix.size() &&
                    folder.find('/', FPrefix.size()) == folder.size() - 1)
                    names->push_back(
                        folder.substr(FPrefix.size(), folder.size() - FPrefix.size() - 1));
            }
            return Completed();
        },
        [names, done = std::move(done)](http::Result result) {
            std::vector<std::string> listed;
            // After a lost connection the names were collected, yet the caller gets an empty list.
            if (result.Found())
                listed = *names;
            if (done)
                done(std::move(result), std::move(listed));
        });
}

void ScriptedFolder::MakeFolder(Done done)
{
    Ask(
        "mkdir /" + FPrefix,
        [this] {
            // The root has an empty prefix and counts as existing.
            if (FPrefix.empty() || FServer.folders.count(FPrefix))
                return CommandRefused();
            FServer.folders.insert(FPrefix);
            return Completed();
        },
        std::move(done));
}

void ScriptedFolder::RemoveFolder(Done done)
{
    Ask(
        "rmdir /" + FPrefix,
        [this] {
            // Files at any depth below the prefix block the removal.
            for (const auto& entry : FServer.files)
                if (entry.first.rfind(FPrefix, 0) == 0)
                    return CommandRefused(); // not empty
            return FServer.folders.erase(FPrefix) ? Completed() : CommandRefused();
        },
        std::move(done));
}

std::shared_ptr<http::RemoteFolder> ScriptedFolder::Child(const std::string& name)
{
    auto child = std::make_shared<ScriptedFolder>(FServer, FRenameReplaces, FPlaceReplaces);
    // The trailing slash keeps "a/" from matching "ab/". No folder is created on the server here.
    child->FPrefix = FPrefix + name + "/";
    child->FQueue = FQueue;
    return child;
}

// Affects one operation of the shared queue, whichever folder asked for it: the one whose action
// is running, otherwise the next waiting. Its done callback still comes, from RunOne.
void ScriptedFolder::Cancel()
{
    if (FQueue != this) {
        FQueue->Cancel();
        return;
    }
    if (FRunning)
        FRunning->cancelled = true;
    else if (!FWaiting.empty())
        FWaiting.front().cancelled = true;
}

} // namespace testsupport
