// Saving when the machine gets in the way: a folder or file the user may not write, a
// read-only file system, a full disk, a write the system refuses half-way, and the process
// killed in the middle of a save. Whatever happens, the file that was there before stays
// byte for byte as it was, or is replaced by the complete new content; the user gets the
// failure text; the only trace a killed save may leave is a hidden temporary file beside
// the target.

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTestSupport.h"
#include "document/dGlobal.h"
#include "model/uControlFile.h"

using doctest_support::ReadBytes;
using doctest_support::WriteBytes;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

std::string PreviousBytes()
{
    return ReadBytes(fs::path(NIMRA_FIXTURES_DIR) / "faults" / "previous.xml");
}

// A channel whose saved form is large enough to overrun small limits; tag makes two such
// documents differ in every image.
std::string ChannelText(int images, const std::string& tag)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><provider><title>" + tag + "</title><images>";
    for (int i = 0; i < images; ++i) {
        const std::string n = std::to_string(i);
        xml += "<image><title>" + tag + " " + n + "</title><loc>http://example.com/" + tag + "/" +
               n + ".jpg</loc><thumb>http://example.com/" + tag + "/t" + n +
               ".jpg</thumb><background>#000000</background><font>#FFFFFF</font></image>";
    }
    return xml + "</images></provider>";
}

// What a save run in a child process came to.
struct Outcome {
    bool saved = false;
    std::string failure; // the failure text, when the save threw EDocumentError
    std::string problem; // anything else that went wrong in the child
};

// Runs prepare and then save in a child process, so that the child may give up its rights
// or take limits that must not touch the test process.
Outcome InChild(const std::function<void()>& prepare, const std::function<void()>& save)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {false, {}, "pipe failed"};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {false, {}, "fork failed"};
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            prepare();
            save();
            report = "S";
        } catch (const EDocumentError& e) {
            report = std::string("F") + e.what();
        } catch (const std::exception& e) {
            report = std::string("P") + e.what();
        }
        const ssize_t written = ::write(fds[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
        return {false, {}, "the child ended with status " + std::to_string(status)};
    if (report[0] == 'S')
        return {true, {}, {}};
    if (report[0] == 'F')
        return {false, report.substr(1), {}};
    return {false, {}, report.substr(1)};
}

// Root ignores permission bits; an ordinary user is what the permission cases are about.
void BecomeUnprivileged()
{
    if (::geteuid() != 0)
        return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        throw std::runtime_error(std::string("cannot drop privileges: ") + std::strerror(errno));
}

class SaveFaults : public doctest_support::ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        // The unprivileged cases reach the folder as another user.
        fs::permissions(folder.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        dmGlobal = &store;
    }

    void TearDown() override
    {
        dmGlobal = nullptr;
        if (!mountPoint.empty())
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        ScratchFolder::TearDown();
    }

    // A small tmpfs in the scratch folder; false (and a reason) where mounting is not allowed.
    bool MountSmallFileSystem(const char* options, std::string& why)
    {
        // In a mount namespace of this process's own, where that is allowed, so that a test
        // process that dies before TearDown takes its mounts with it.
        static const bool ownNamespace =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        (void)ownNamespace;
        const fs::path point = folder / "small";
        fs::create_directory(point);
        if (::mount("tmpfs", point.c_str(), "tmpfs", 0, options) != 0) {
            why = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
            return false;
        }
        mountPoint = point;
        return true;
    }

    void LoadText(const std::string& text, const std::string& name = "source.xml")
    {
        WriteBytes(folder / name, text);
        store.ControlFile.SetActive(false);
        store.ControlFile.SetFileName(PathIn(name));
        store.ControlFile.SetActive(true);
    }

    // Everything in the target's folder apart from the target.
    static std::vector<std::string> OthersBeside(const fs::path& target)
    {
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            if (entry.path().filename() != target.filename())
                others.push_back(entry.path().filename().string());
        return others;
    }

    static std::string CannotCreate(const fs::path& target, const std::string& reason)
    {
        return "Cannot create file \"" + target.string() + "\". " + reason;
    }

    TdmGlobal store;
    fs::path mountPoint;
};

// ---- Rights ----

struct Locked {
    const char* what;
    fs::perms folder;
    fs::perms file;
};

void PrintTo(const Locked& locked, std::ostream* out)
{
    *out << locked.what;
}

class UnprivilegedSave : public SaveFaults, public ::testing::WithParamInterface<Locked> {};

TEST_P(UnprivilegedSave, KeepsThePreviousFileAndSaysPermissionDenied)
{
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    const fs::path target = locked / "channel.xml";
    WriteBytes(target, PreviousBytes());
    fs::permissions(target, GetParam().file);
    fs::permissions(locked, GetParam().folder);
    LoadText(ChannelText(3, "new"));

    const Outcome outcome =
        InChild(BecomeUnprivileged, [&] { store.ControlFile.SaveToFile(target.string()); });
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);

    ASSERT_EQ(outcome.problem, "");
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.failure, CannotCreate(target, "Permission denied"));
    EXPECT_EQ(ReadBytes(target), PreviousBytes());
    EXPECT_EQ(OthersBeside(target), std::vector<std::string>{});
}

constexpr auto kAllRead = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr auto kAllExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
constexpr auto kAllWrite =
    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

INSTANTIATE_TEST_SUITE_P(Rights, UnprivilegedSave,
                         ::testing::Values(Locked{"ReadOnlyFolderWritableFile", kAllRead | kAllExec,
                                                  kAllRead | kAllWrite},
                                           Locked{"WritableFolderReadOnlyFile",
                                                  kAllRead | kAllExec | kAllWrite, kAllRead}),
                         [](const ::testing::TestParamInfo<Locked>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(SaveFaults, AReadOnlyFileSystemKeepsThePreviousFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount the read-only file system this case needs";
    std::string why;
    if (!MountSmallFileSystem("size=1m", why))
        GTEST_SKIP() << why;
    const fs::path target = mountPoint / "channel.xml";
    WriteBytes(target, PreviousBytes());
    ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m"), 0)
        << std::strerror(errno);
    LoadText(ChannelText(3, "new"));

    try {
        store.ControlFile.SaveToFile(target.string());
        FAIL() << "saved onto a read-only file system";
    } catch (const EDocumentError& e) {
        EXPECT_EQ(std::string(e.what()), CannotCreate(target, "Read-only file system"));
    }
    EXPECT_EQ(ReadBytes(target), PreviousBytes());
    EXPECT_EQ(OthersBeside(target), std::vector<std::string>{});
}

// ---- Space ----

TEST_F(SaveFaults, AFullDiskKeepsThePreviousFileAndTheUnsavedWork)
{
    std::string why;
    if (!MountSmallFileSystem("size=64k", why))
        GTEST_SKIP() << why << " (the file size limit case injects the same kind of write failure)";
    const fs::path target = mountPoint / "channel.xml";
    WriteBytes(target, PreviousBytes());
    struct statvfs before {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &before), 0);

    WriteBytes(folder / "big.xml", ChannelText(1000, "new")); // about 150 KB when saved
    TControlFile control(PathIn("big.xml"));
    control.SetTitle("Changed");
    ASSERT_TRUE(control.IsModified());

    try {
        control.SaveToFile(target.string());
        FAIL() << "saved 150 KB into 64 KB";
    } catch (const EDocumentError& e) {
        EXPECT_EQ(std::string(e.what()), CannotCreate(target, "No space left on device"));
    }
    EXPECT_EQ(ReadBytes(target), PreviousBytes());
    EXPECT_EQ(OthersBeside(target), std::vector<std::string>{});
    struct statvfs after {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &after), 0);
    EXPECT_EQ(after.f_bfree, before.f_bfree) << "the partial temporary file still takes space";
    EXPECT_TRUE(control.IsModified()) << "a failed save must not count as saved";

    // The document came through the failure whole: it saves completely elsewhere.
    control.SaveToFile(PathIn("elsewhere.xml"));
    TControlFile reloaded(PathIn("elsewhere.xml"));
    EXPECT_EQ(reloaded.Title(), "Changed");
    EXPECT_EQ(reloaded.Images().Count(), 1000);
}

// The same failure half-way through the write, made by the process's file size limit,
// which needs no privilege and no mount.
TEST_F(SaveFaults, AWriteRefusedHalfWayKeepsThePreviousFile)
{
    const fs::path target = folder / "out" / "channel.xml";
    fs::create_directory(target.parent_path());
    WriteBytes(target, PreviousBytes());
    LoadText(ChannelText(200, "new")); // about 30 KB when saved

    const Outcome outcome = InChild(
        [] {
            ::signal(SIGXFSZ, SIG_IGN); // a write over the limit fails instead of killing
            const rlimit limit{8192, 8192};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                throw std::runtime_error("setrlimit failed");
        },
        [&] { store.ControlFile.SaveToFile(target.string()); });

    ASSERT_EQ(outcome.problem, "");
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.failure, CannotCreate(target, "File too large"));
    EXPECT_EQ(ReadBytes(target), PreviousBytes());
    EXPECT_EQ(OthersBeside(target), std::vector<std::string>{});
}

// ---- A killed save ----

// A child that saves two large documents over the target in turn, for ever, until it is
// killed. It reports each finished save with one byte on the pipe.
pid_t StartSavingForEver(const std::string& sourceA, const std::string& sourceB,
                         const std::string& target, int& done)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        TdmGlobal child;
        for (bool a = true;; a = !a) {
            child.ControlFile.SetActive(false);
            child.ControlFile.SetFileName(a ? sourceA : sourceB);
            child.ControlFile.SetActive(true);
            child.ControlFile.SaveToFile(target);
            if (::write(fds[1], "s", 1) != 1)
                ::_exit(1);
        }
    }
    ::close(fds[1]);
    done = fds[0];
    return pid;
}

TEST_F(SaveFaults, AKillInTheMiddleLeavesTheOldOrTheWholeNewFile)
{
    const fs::path target = folder / "out" / "channel.xml";
    fs::create_directory(target.parent_path());
    WriteBytes(target, PreviousBytes());

    // What a complete save of each document writes, made the same way beforehand.
    std::string complete[2];
    const char* tags[2] = {"alpha", "beta"};
    for (int i = 0; i < 2; ++i) {
        LoadText(ChannelText(10000, tags[i]),
                 std::string(tags[i]) + ".xml"); // about 1.5 MB when saved
        store.ControlFile.SaveToFile(PathIn(std::string(tags[i]) + ".saved"));
        complete[i] = ReadBytes(folder / (std::string(tags[i]) + ".saved"));
    }
    const std::regex temporaryName(R"(\.channel\.xml\.[0-9]+\.tmp)");

    std::mt19937 random(20240611); // fixed: a failure can be run again with the same kills
    int killedWithTemporary = 0;
    constexpr int kRounds = 16;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int done = -1;
        const pid_t pid =
            StartSavingForEver(PathIn("alpha.xml"), PathIn("beta.xml"), target.string(), done);
        ASSERT_GT(pid, 0);
        char byte;
        ASSERT_EQ(::read(done, &byte, 1), 1) << "the child never finished a save";

        if (round % 2 == 0) {
            // Even rounds: at the moment a temporary file is seen, that is, during a write.
            bool seen = false;
            for (int poll = 0; poll < 200000 && !seen; ++poll) {
                for (const auto& name : OthersBeside(target))
                    seen = seen || std::regex_match(name, temporaryName);
                if (!seen)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            EXPECT_TRUE(seen) << "no save was ever seen in progress";
        } else {
            // Odd rounds: anywhere in the cycle of reading, writing and renaming.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 80));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(done);

        const std::string now = ReadBytes(target);
        EXPECT_TRUE(now == complete[0] || now == complete[1])
            << "the target holds " << now.size() << " bytes that are neither document";
        bool temporaryLeft = false;
        for (const auto& name : OthersBeside(target)) {
            EXPECT_TRUE(std::regex_match(name, temporaryName)) << "unexpected file " << name;
            temporaryLeft = true;
            fs::remove(target.parent_path() / name);
        }
        killedWithTemporary += temporaryLeft ? 1 : 0;
    }
    RecordProperty("rounds_killed_during_a_write", killedWithTemporary);
    // Without a kill that landed during a write, the rounds above would prove nothing.
    EXPECT_GE(killedWithTemporary, kRounds / 4);
}

} // namespace
