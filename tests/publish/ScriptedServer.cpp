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

ScriptedFolder::ScriptedFolder(ScriptedServer& server, bool renameReplaces)
    : FServer(server), FRenameReplaces(renameReplaces)
{
}

void ScriptedFolder::FailAt(int operation, FaultKind kind, std::function<void()> action)
{
    FFaultAt = operation;
    FFault = kind;
    FAction = std::move(action);
}

void ScriptedFolder::FailEvery(const std::string& prefix, FaultKind kind)
{
    FEvery.emplace_back(prefix, kind);
}

void ScriptedFolder::Ask(std::string entry, std::function<http::Result()> run, Done done)
{
    FWaiting.push_back({std::move(entry), std::move(run), std::move(done), false});
}

bool ScriptedFolder::RunOne()
{
    if (FWaiting.empty())
        return false;
    Operation operation = std::move(FWaiting.front());
    FWaiting.pop_front();
    const int number = ++FAsked;
    FaultKind fault = number == FFaultAt ? FFault : FaultKind::None;
    for (const auto& [prefix, kind] : FEvery) {
        if (operation.entry.rfind(prefix, 0) == 0)
            fault = kind;
    }
    http::Result result;
    if (operation.cancelled) {
        result = Answer(http::Outcome::Cancelled, http::UploadFailure::None, "cancelled");
    } else if (fault == FaultKind::Refused) {
        FServer.log.push_back(operation.entry + " (refused)");
        result = CommandRefused();
    } else {
        FServer.log.push_back(operation.entry);
        result = operation.run();
        if (fault == FaultKind::ConnectionLost) {
            result = Answer(http::Outcome::Failed, http::UploadFailure::ConnectionLost,
                            "the connection broke off");
        } else if (fault == FaultKind::CancelAfter && FAction) {
            FRunning = &operation;
            FAction();
            FRunning = nullptr;
        }
        if (operation.cancelled)
            result = Answer(http::Outcome::Cancelled, http::UploadFailure::None, "cancelled");
    }
    if (operation.done)
        operation.done(std::move(result));
    return true;
}

void ScriptedFolder::RunAll()
{
    while (RunOne()) {
    }
}

void ScriptedFolder::Put(const std::string& name, std::shared_ptr<const std::string> bytes,
                         Progress progress, Done done)
{
    Ask(
        "put " + name,
        [this, name, bytes, progress] {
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
        "rename " + from + " " + to,
        [this, from, to] {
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
        "remove " + name,
        [this, name] { return FServer.files.erase(name) ? Completed() : CommandRefused(); },
        std::move(done));
}

void ScriptedFolder::Look(const std::string& name, Done done)
{
    Ask(
        "look " + name,
        [this, name] {
            return FServer.files.count(name)
                       ? Completed()
                       : Answer(http::Outcome::NotFound, http::UploadFailure::None, "no such file");
        },
        std::move(done));
}

void ScriptedFolder::Cancel()
{
    if (FRunning)
        FRunning->cancelled = true;
    else if (!FWaiting.empty())
        FWaiting.front().cancelled = true;
}

} // namespace testsupport
