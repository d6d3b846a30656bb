// The publish job's steps against a server in memory that fails after any operation. Whatever
// happens (a Cancel, a lost connection, a refused command), channel.xml holds the old bytes
// or the new ones, the message says which, and nothing the job made is left behind; the job
// removes only names it made itself.

#include "ScriptedServer.h"
#include "publish/PictureUpload.h"
#include "publish/PublishJob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using publish::Status;
using testsupport::FaultKind;
using testsupport::ScriptedFolder;
using testsupport::ScriptedServer;

namespace {

const std::string kName = "channel.xml";
const std::string kOld = "<channel>the old file</channel>";
const std::string kNew = "<channel>the file just saved</channel>";

http::Engine& Engine()
{
    // Only the check of a public address would use it; the table publishes without one.
    static http::Engine engine;
    return engine;
}

publish::Settings Settings()
{
    publish::Settings settings;
    settings.uploadAddress = "sftp://example.com/var/www/" + kName;
    settings.user = "publisher";
    settings.password = "secret";
    return settings;
}

// One publish on a folder of the server, run to its end on this thread.
struct Publish {
    Publish(ScriptedServer& server, bool renameReplaces)
        : folder(std::make_shared<ScriptedFolder>(server, renameReplaces))
    {
    }
    void Start(const std::string& bytes = kNew)
    {
        job = publish::Job::Start(
            Engine(), Settings(), std::make_shared<const std::string>(bytes), nullptr,
            [this](publish::Result r) {
                ++answers;
                result = std::move(r);
            },
            folder);
    }
    std::function<void()> CancelJob()
    {
        return [this] { job->Cancel(); };
    }

    std::shared_ptr<ScriptedFolder> folder;
    std::shared_ptr<publish::Job> job;
    std::optional<publish::Result> result;
    int answers = 0;
};

struct Profile {
    const char* name;
    bool renameReplaces; // ftp and WebDAV; OpenSSH's sftp does not
    bool oldFile;        // the file is there already (not the first publish)
};

const Profile kProfiles[] = {
    {"sftp", false, true},
    {"sftp, first publish", false, false},
    {"ftp or WebDAV", true, true},
    {"ftp or WebDAV, first publish", true, false},
};

const char* KindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Refused:
        return "refused";
    case FaultKind::ConnectionLost:
        return "connection lost";
    case FaultKind::CancelAfter:
        return "Cancel";
    default:
        return "none";
    }
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "\n  " + line;
    return text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The names each "remove" of the log took were made by the job before (put or renamed to),
// and are never the file itself.
void ExpectRemovesOnlyItsOwn(const std::vector<std::string>& log)
{
    std::set<std::string> made;
    for (const std::string& entry : log) {
        if (entry.rfind("put ", 0) == 0) {
            made.insert(entry.substr(4, entry.find(' ', 4) - 4));
        } else if (entry.rfind("rename ", 0) == 0) {
            const auto space = entry.find(' ', 7);
            made.insert(entry.substr(space + 1, entry.find(' ', space + 1) - space - 1));
        } else if (entry.rfind("remove ", 0) == 0) {
            const std::string name = entry.substr(7, entry.find(' ', 7) - 7);
            EXPECT_NE(name, kName);
            EXPECT_TRUE(made.count(name)) << "removed " << name << ", which the job did not make";
        }
    }
}

} // namespace

TEST(PublishFaultTable, TheFileHoldsOldOrNewBytesAndTheMessageSaysWhich)
{
    for (const Profile& profile : kProfiles) {
        // How many operations a publish asks without a fault: each is a fault point.
        int operations = 0;
        {
            ScriptedServer server;
            if (profile.oldFile)
                server.files[kName] = kOld;
            Publish publish(server, profile.renameReplaces);
            publish.Start();
            publish.folder->RunAll();
            ASSERT_TRUE(publish.result.has_value());
            EXPECT_EQ(server.files, (std::map<std::string, std::string>{{kName, kNew}}))
                << Joined(server.log);
            operations = publish.folder->Asked();
        }
        ASSERT_GE(operations, 2);
        for (FaultKind kind :
             {FaultKind::CancelAfter, FaultKind::ConnectionLost, FaultKind::Refused}) {
            for (int at = 1; at <= operations; ++at) {
                ScriptedServer server;
                if (profile.oldFile)
                    server.files[kName] = kOld;
                Publish publish(server, profile.renameReplaces);
                publish.folder->FailAt(at, kind, publish.CancelJob());
                publish.Start();
                publish.folder->RunAll();
                SCOPED_TRACE(std::string(profile.name) + ", " + KindName(kind) + " at operation " +
                             std::to_string(at) + ":" + Joined(server.log));
                ASSERT_EQ(publish.answers, 1);
                const publish::Result& result = *publish.result;
                SCOPED_TRACE(result.message);

                const auto file = server.files.find(kName);
                const bool holdsNew = file != server.files.end() && file->second == kNew;
                const bool holdsOld = profile.oldFile
                                          ? file != server.files.end() && file->second == kOld
                                          : file == server.files.end();
                EXPECT_TRUE(holdsNew || holdsOld);
                const bool saysNew = result.message.rfind("Published.", 0) == 0 ||
                                     Contains(result.message, "The file was uploaded") ||
                                     Contains(result.message, "The file was published");
                const bool saysOld = Contains(result.message, "left as it was");
                EXPECT_EQ(saysNew, holdsNew);
                EXPECT_EQ(saysOld, holdsOld);
                if (holdsNew)
                    EXPECT_TRUE(result.status == Status::Warning ||
                                result.status == Status::Cancelled);
                else
                    EXPECT_TRUE(result.status == Status::Failed ||
                                result.status == Status::Cancelled);

                // Hidden files stay only where the server refused to remove them, and the
                // message names each.
                for (const auto& [name, bytes] : server.files) {
                    if (name == kName)
                        continue;
                    EXPECT_EQ(kind, FaultKind::Refused) << name << " was left behind";
                    EXPECT_TRUE(Contains(result.message, name)) << name;
                }
                ExpectRemovesOnlyItsOwn(server.log);
            }
        }
    }
}

// The old file is the only copy of the old bytes while it stands aside: when it cannot be put
// back, it is never removed, and the message says where it is.
TEST(PublishFaultTable, AnOldFileThatCannotBePutBackIsKeptAndNamed)
{
    struct Case {
        const char* what;
        bool newCanGoIn; // the last resort: the new file takes the name after all
    };
    for (const Case& c :
         {Case{"the new file goes in after all", true}, Case{"neither goes in", false}}) {
        SCOPED_TRACE(c.what);
        ScriptedServer server;
        server.files[kName] = kOld;
        Publish publish(server, false);
        publish.Start();
        // The first rename in and every put back are refused.
        publish.folder->RunOne(); // put
        publish.folder->RunOne(); // look
        publish.folder->RunOne(); // aside
        std::string temporary, aside;
        for (const auto& [name, bytes] : server.files) {
            if (bytes == kNew)
                temporary = name;
            if (bytes == kOld)
                aside = name;
        }
        ASSERT_FALSE(temporary.empty());
        ASSERT_NE(aside, kName);
        publish.folder->FailAt(publish.folder->Asked() + 1, FaultKind::Refused); // the rename in
        publish.folder->FailEvery("rename " + aside + " ", FaultKind::Refused);
        if (!c.newCanGoIn)
            publish.folder->FailEvery("rename " + temporary + " ", FaultKind::Refused);
        publish.folder->RunAll();
        ASSERT_EQ(publish.answers, 1);
        const publish::Result& result = *publish.result;
        SCOPED_TRACE(result.message + Joined(server.log));
        if (c.newCanGoIn) {
            // The new file in place, the old copy may go.
            EXPECT_EQ(server.files, (std::map<std::string, std::string>{{kName, kNew}}));
            EXPECT_TRUE(Contains(result.message, "The file was uploaded"));
        } else {
            for (const std::string& entry : server.log)
                EXPECT_NE(entry.rfind("remove " + aside, 0), 0u) << "the only old copy was removed";
            EXPECT_EQ(server.files.count(kName), 0u);
            EXPECT_EQ(server.files[aside], kOld);
            EXPECT_EQ(result.status, Status::Failed);
            EXPECT_TRUE(Contains(result.message, kName + " is missing"));
            EXPECT_TRUE(Contains(result.message, "It is kept as " + aside));
        }
    }
}

// Every publish makes names of its own: a cancelled one still cleaning up cannot take the
// upload of the publish started right after it.
TEST(PublishFaultTable, ACancelledPublishCleaningUpLeavesTheNextOneAlone)
{
    for (bool renameReplaces : {false, true}) {
        SCOPED_TRACE(renameReplaces ? "ftp or WebDAV" : "sftp");
        ScriptedServer server;
        server.files[kName] = kOld;
        Publish first(server, renameReplaces);
        Publish second(server, renameReplaces);
        first.folder->FailAt(1, FaultKind::CancelAfter, first.CancelJob());
        first.Start("<channel>cancelled</channel>");
        first.folder->RunOne(); // its upload, then Cancel: its clean-up waits
        second.Start();
        second.folder->RunOne(); // the second upload
        first.folder->RunAll();  // the first one's clean-up
        second.folder->RunAll();
        SCOPED_TRACE(Joined(server.log));
        ASSERT_EQ(first.answers, 1);
        ASSERT_EQ(second.answers, 1);
        EXPECT_EQ(first.result->status, Status::Cancelled);
        EXPECT_EQ(second.result->status, Status::Warning) << second.result->message;
        EXPECT_EQ(server.files, (std::map<std::string, std::string>{{kName, kNew}}));
        // Two publishes, four names: none of them shared.
        std::set<std::string> puts;
        for (const std::string& entry : server.log) {
            if (entry.rfind("put ", 0) == 0)
                puts.insert(entry);
        }
        EXPECT_EQ(puts.size(), 2u);
    }
}

namespace {

// A batch of two pictures on the same scripted server, into a folder that holds somebody
// else's picture; thumbs/ is there already or made by the batch.
struct PictureBatch {
    PictureBatch(ScriptedServer& server, bool renameReplaces, bool placeReplaces)
        : folder(std::make_shared<ScriptedFolder>(server, renameReplaces, placeReplaces))
    {
    }
    void Start()
    {
        std::vector<publish::PictureFile> files;
        for (const char* stem : {"a", "b"}) {
            files.push_back({std::make_shared<const std::string>(std::string(stem) + " picture"),
                             std::string(stem) + ".jpg",
                             std::make_shared<const std::string>(std::string(stem) + " thumb"),
                             std::string(stem) + "_t.jpg"});
        }
        job = publish::PictureUpload::Start(
            Engine(), Settings(), "sftp://example.com/site/pictures/", std::move(files), nullptr,
            [this](publish::BatchResult r) {
                ++answers;
                result = std::move(r);
            },
            folder);
    }

    std::shared_ptr<ScriptedFolder> folder;
    std::shared_ptr<publish::PictureUpload> job;
    publish::BatchResult result;
    int answers = 0;
};

struct PictureProfile {
    const char* name;
    bool renameReplaces;
    bool placeReplaces; // ftp only
    bool thumbsThere;
};

const PictureProfile kPictureProfiles[] = {
    {"sftp", false, false, true},  {"sftp, thumbs/ made", false, false, false},
    {"ftp", true, true, true},     {"ftp, thumbs/ made", true, true, false},
    {"WebDAV", true, false, true}, {"WebDAV, thumbs/ made", true, false, false},
};

ScriptedServer PicturesServer(const PictureProfile& profile)
{
    ScriptedServer server;
    server.files["old.jpg"] = "somebody's picture";
    if (profile.thumbsThere) {
        server.folders.insert("thumbs/");
        server.files["thumbs/old_t.jpg"] = "somebody's thumbnail";
    }
    return server;
}

bool Hidden(const std::string& name)
{
    const auto slash = name.rfind('/');
    return name[slash == std::string::npos ? 0 : slash + 1] == '.';
}

} // namespace

// Whatever happens at any step of a batch (a Cancel, a lost answer, a refusal), somebody
// else's files stay as they were, no hidden file is left, every picture is either whole on
// the server (under the name its outcome gives) or not there at all, and a Cancel leaves the
// server exactly as it was.
TEST(PictureFaultTable, NothingHalfDoneIsLeftAndOthersFilesStay)
{
    for (const PictureProfile& profile : kPictureProfiles) {
        int operations = 0;
        {
            ScriptedServer server = PicturesServer(profile);
            PictureBatch batch(server, profile.renameReplaces, profile.placeReplaces);
            batch.Start();
            batch.folder->RunAll();
            ASSERT_EQ(batch.answers, 1);
            EXPECT_EQ(batch.result.result.status, Status::Answered) << Joined(server.log);
            EXPECT_EQ(server.files["a.jpg"], "a picture");
            EXPECT_EQ(server.files["thumbs/b_t.jpg"], "b thumb");
            operations = batch.folder->Asked();
        }
        for (FaultKind kind :
             {FaultKind::CancelAfter, FaultKind::ConnectionLost, FaultKind::Refused}) {
            for (int at = 1; at <= operations; ++at) {
                const ScriptedServer before = PicturesServer(profile);
                ScriptedServer server = before;
                PictureBatch batch(server, profile.renameReplaces, profile.placeReplaces);
                batch.folder->FailAt(at, kind, [&batch] { batch.job->Cancel(); });
                batch.Start();
                batch.folder->RunAll();
                SCOPED_TRACE(std::string(profile.name) + ", " + KindName(kind) + " at operation " +
                             std::to_string(at) + ":" + Joined(server.log));
                ASSERT_EQ(batch.answers, 1);
                const publish::BatchResult& result = batch.result;
                SCOPED_TRACE(result.result.message);
                for (const auto& [name, bytes] : before.files)
                    EXPECT_EQ(server.files[name], bytes) << name;
                if (kind == FaultKind::CancelAfter) {
                    EXPECT_EQ(result.result.status, Status::Cancelled);
                    EXPECT_EQ(result.result.message,
                              "Cancelled. No file of the batch was left on the server.");
                    EXPECT_EQ(server.files, before.files);
                    EXPECT_EQ(server.folders, before.folders);
                    continue;
                }
                for (const auto& [name, bytes] : server.files)
                    EXPECT_FALSE(Hidden(name)) << name << " was left behind";
                if (result.result.status != Status::Answered)
                    continue; // the folders could not be read or made: nothing was sent
                ASSERT_EQ(result.pictures.size(), 2u);
                for (int i = 0; i < 2; ++i) {
                    const publish::PictureOutcome& picture = result.pictures[std::size_t(i)];
                    const std::string stem = i == 0 ? "a" : "b";
                    if (picture.uploaded) {
                        EXPECT_EQ(server.files[picture.name], stem + " picture");
                        EXPECT_EQ(server.files["thumbs/" + picture.thumbnailName], stem + " thumb");
                    } else {
                        EXPECT_FALSE(picture.message.empty());
                        EXPECT_EQ(server.files.count(stem + ".jpg"), 0u);
                        EXPECT_EQ(server.files.count("thumbs/" + stem + "_t.jpg"), 0u);
                    }
                }
                for (const std::string& entry : server.log)
                    EXPECT_NE(entry.rfind("remove", 0) == 0 && Contains(entry, "old"), true)
                        << entry;
            }
        }
    }
}

// Over ftp a picture of the same name that appears while the batch sends its own is looked up
// right before the rename and kept; the batch's picture and its thumbnail take the next free
// name. A Cancel whose clean-up the server refuses names what is left, and where.
TEST(PictureFaultTable, ANameThatAppearsIsKeptAndALeftoverIsNamed)
{
    {
        ScriptedServer server = PicturesServer(kPictureProfiles[2]);
        PictureBatch batch(server, true, true);
        // The third operation puts a.jpg's bytes under their hidden name.
        batch.folder->FailAt(3, FaultKind::CancelAfter,
                             [&server] { server.files["a.jpg"] = "arrived meanwhile"; });
        batch.Start();
        batch.folder->RunAll();
        SCOPED_TRACE(Joined(server.log));
        ASSERT_EQ(batch.result.result.status, Status::Answered);
        EXPECT_EQ(server.files["a.jpg"], "arrived meanwhile");
        EXPECT_EQ(batch.result.pictures[0].name, "a-2.jpg");
        EXPECT_EQ(batch.result.pictures[0].thumbnailName, "a-2_t.jpg");
        EXPECT_EQ(server.files["a-2.jpg"], "a picture");
        EXPECT_EQ(server.files["thumbs/a-2_t.jpg"], "a thumb");
    }
    {
        ScriptedServer server = PicturesServer(kPictureProfiles[0]);
        PictureBatch batch(server, false, false);
        batch.folder->FailEvery("remove", FaultKind::Refused);
        batch.folder->FailAt(3, FaultKind::CancelAfter, [&batch] { batch.job->Cancel(); });
        batch.Start();
        batch.folder->RunAll();
        SCOPED_TRACE(Joined(server.log));
        EXPECT_EQ(batch.result.result.status, Status::Cancelled);
        const std::string& message = batch.result.result.message;
        EXPECT_TRUE(Contains(message, "could not be removed")) << message;
        std::string left;
        for (const auto& [name, bytes] : server.files)
            if (Hidden(name))
                left = name;
        ASSERT_FALSE(left.empty());
        EXPECT_TRUE(Contains(message, left + " in /")) << message;
    }
}

namespace {

// What a note on an interrupted publish says holds on the server as it stands.
void ExpectTheNoteHolds(const std::string& note, const ScriptedServer& server,
                        const Profile& profile)
{
    const auto file = server.files.find(kName);
    const bool holdsNew = file != server.files.end() && file->second == kNew;
    const bool holdsOld = profile.oldFile ? file != server.files.end() && file->second == kOld
                                          : file == server.files.end();
    if (Contains(note, "left as it was")) {
        EXPECT_TRUE(holdsOld);
    }
    if (Contains(note, "holds the new bytes")) {
        EXPECT_TRUE(holdsNew);
    }
    if (Contains(note, "holds the old bytes or the new ones")) {
        EXPECT_TRUE(holdsOld || holdsNew);
    }
    if (!holdsOld && !holdsNew) {
        EXPECT_TRUE(Contains(note, kName + " may be missing"));
    }
    for (const auto& [name, bytes] : server.files) {
        if (name != kName) {
            EXPECT_TRUE(Contains(note, name)) << name << " is on the server, unnamed";
        }
    }
    if (note.empty()) {
        EXPECT_EQ(server.files, (std::map<std::string, std::string>{{kName, kNew}}));
    }
}

} // namespace

// A publish stopped at quit after any operation, with the next one on its way: what the note
// for the next start says is where holds whether that operation was done or not.
TEST(PublishFaultTable, AnInterruptedPublishSaysWhatIsWhere)
{
    for (const Profile& profile : kProfiles) {
        int operations = 0;
        {
            ScriptedServer server;
            if (profile.oldFile)
                server.files[kName] = kOld;
            Publish publish(server, profile.renameReplaces);
            publish.Start();
            publish.folder->RunAll();
            operations = publish.folder->Asked();
            EXPECT_EQ(publish.job->Interrupted(), "");
        }
        for (int done = 0; done < operations; ++done) {
            ScriptedServer server;
            if (profile.oldFile)
                server.files[kName] = kOld;
            Publish publish(server, profile.renameReplaces);
            publish.Start();
            for (int i = 0; i < done; ++i)
                publish.folder->RunOne();
            const std::string note = publish.job->Interrupted();
            SCOPED_TRACE(std::string(profile.name) + ", stopped after " + std::to_string(done) +
                         " operations: " + note + Joined(server.log));
            ExpectTheNoteHolds(note, server, profile);
            publish.folder->RunOne(); // the operation on its way, done after all
            ExpectTheNoteHolds(note, server, profile);
            publish.folder->RunAll();
        }
    }
}

// At quit a publish putting its file in place gets its time: it finishes while the quit waits
// (here the server answers as the quit waits), or after the bound it is named with what is
// where.
TEST(PublishFaultTable, AtQuitAFileBeingPutInPlaceIsFinishedOrNamed)
{
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the server answers" : "the server answers no more");
        ScriptedServer server;
        server.files[kName] = kOld;
        Publish publish(server, false);
        publish.Start();
        while (!publish.job->Placing() && publish.folder->RunOne()) {
        }
        ASSERT_TRUE(publish.job->Placing());
        publish.folder->RunOne(); // the old file steps aside
        const std::vector<std::string> notes = publish::FinishBeforeQuit(
            std::chrono::milliseconds(answers ? 10000 : 50), [&publish, answers] {
                if (answers)
                    publish.folder->RunOne();
            });
        SCOPED_TRACE(Joined(server.log));
        if (answers) {
            EXPECT_TRUE(notes.empty());
            ASSERT_EQ(publish.answers, 1);
            EXPECT_EQ(server.files, (std::map<std::string, std::string>{{kName, kNew}}));
        } else {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].rfind("The last publish of " + Settings().uploadAddress +
                                         " was interrupted: " + kName + " may be missing",
                                     0),
                      0u)
                << notes[0];
            ExpectTheNoteHolds(notes[0], server, kProfiles[0]);
            publish.folder->RunAll();
        }
    }
}
