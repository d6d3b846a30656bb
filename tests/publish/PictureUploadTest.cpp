// Pictures and thumbnails put on real servers on 127.0.0.1 (OpenSSH's sshd, vsftpd with
// explicit TLS, lighttpd with WebDAV), each started by the test: the folders made when
// missing, the bytes in place, nothing temporary left, one connection for a batch, and
// Cancel or a failure leaving nothing of the batch behind.

#include "ServerProcess.h"
#include "publish/PictureUpload.h"
#include "net/SshHostKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace testsupport;
using publish::Status;

namespace {

// Bound on every wait in this file, so a batch or listing that never answers becomes a failed test
// instead of a hung run. It has to stay well above the slowest throttled batch below, which needs
// about two seconds for its bytes alone.
constexpr auto kDeadline = 60s;

// Makes contents in which a lost, doubled or shifted block shows up. The i * 31 part alone repeats
// every 256 bytes; i / 251 adds a slow drift, so bytes 256 apart differ by 1 or 2. With seed 'a'
// (97), index 0 gives 97 and index 251 gives 97 + 7781 + 1 = 7879, which the cast cuts to 199.
std::string Bytes(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 31 + i / 251);
    return bytes;
}

// A batch of pictures as read from this disk: picture i holds Bytes(size, 'a' + i), its
// thumbnail "thumb i".
struct LocalFiles {
    std::vector<publish::PictureFile> files;
    // A plain copy of each picture, at the same index as in files, for comparing with what the
    // server holds after the batch has been handed over.
    std::vector<std::string> bytes;

    LocalFiles(int count, std::size_t size)
    {
        for (int i = 0; i < count; ++i) {
            publish::PictureFile file;
            // Each picture gets its own seed, so two pictures stored under each other's names fail
            // the comparison even though their sizes are equal.
            bytes.push_back(Bytes(size, char('a' + i)));
            file.bytes = std::make_shared<const std::string>(bytes.back());
            file.name = "pic-" + std::to_string(i) + ".jpg";
            // Thumbnails are a few bytes long ("thumb 0" is 7), so the byte counts the tests wait
            // for are practically those of the pictures.
            file.thumbnail = std::make_shared<const std::string>("thumb " + std::to_string(i));
            file.thumbnailName = "pic-" + std::to_string(i) + "_t.jpg";
            files.push_back(std::move(file));
        }
    }
};

// Runs one batch and lets the test's thread wait for it. Both callbacks capture this, so the
// object has to live until the result has come: call Wait before it goes out of scope. A temporary
// is fine in BatchRun(...).Wait(), because it lasts to the end of the full expression and Wait
// returns a copy.
class BatchRun {
public:
    BatchRun(publish::Settings settings, const std::string& folder,
             std::vector<publish::PictureFile> files)
    {
        // Assigned in the body rather than in an initialiser list: FJob is declared first, and a
        // callback may arrive before Start returns, when the atomic, the mutex and the condition
        // variable must already be constructed.
        FJob = publish::PictureUpload::Start(
            http::Engine::Shared(), std::move(settings), folder, std::move(files),
            [this](const publish::BatchProgress& progress) { FSent = progress.bytesSent; },
            [this](publish::BatchResult result) {
                const std::lock_guard lock(FMutex);
                FResult = std::move(result);
                // Notified with the lock still held: a waiter can't leave Wait and destroy the
                // condition variable until notify_all has returned and the lock is released.
                FChanged.notify_all();
            });
    }
    // Blocks until the final callback has stored a result. The predicate covers a result that came
    // before the wait began as well as spurious wake-ups. On a timeout the test is marked failed
    // and an empty result goes back, so callers assert the size of pictures before they index it
    // where that matters.
    publish::BatchResult Wait()
    {
        std::unique_lock lock(FMutex);
        if (!FChanged.wait_for(lock, kDeadline, [&] { return FResult.has_value(); })) {
            ADD_FAILURE() << "the batch did not end";
            return {};
        }
        return *FResult;
    }
    // Polls the progress counter until the batch has reported at least this many bytes, which lets
    // a test act in the middle of a transfer. It doesn't watch for the end of the batch: one that
    // stops short of the count is noticed only at the deadline, and the answer is then false.
    bool WaitUntilSent(std::uint64_t bytes)
    {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (FSent < bytes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return FSent >= bytes;
    }
    publish::PictureUpload& Job() { return *FJob; }

private:
    std::shared_ptr<publish::PictureUpload> FJob;
    // Written by the progress callback and read by the polling loop without FMutex, hence atomic.
    std::atomic<std::uint64_t> FSent{0};
    std::mutex FMutex;
    std::condition_variable FChanged;
    // Empty until the batch has ended; read and written under FMutex.
    std::optional<publish::BatchResult> FResult;
};

std::string Address(const std::string& scheme, int port, const std::string& path)
{
    return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

// Turns a path on this disk into the path a server rooted at the site uses: with site /tmp/t/site,
// /tmp/t/site/pictures becomes /pictures, and the site itself becomes an empty string. A path that
// doesn't begin with the site comes back unchanged.
std::string Relative(const std::string& site, const std::string& folder)
{
    return folder.rfind(site, 0) == 0 ? folder.substr(site.size()) : folder;
}

// What the parameterised tests need from a server, whatever its protocol. The scratch folder and
// the site path live in the base class because bases are constructed first: the derived
// initialisers can then create the site and start a server on it. Within the base, dir must stay
// before site, which is computed from it.
class Rig {
public:
    virtual ~Rig() = default;
    virtual publish::Settings Good() = 0;
    // The upload address of a folder of the site (a path on this disk).
    virtual std::string FolderAddress(const std::string& folder) = 0;
    // Breaks the transfers under way. The sftp and ftps rigs kill only the server's child
    // processes, while the WebDAV rig stops the server itself, so a test that expects a
    // reconnection can't use that one.
    virtual void CutConnections() = 0;

    ScratchDir dir;
    std::string site = dir.path("site");
};

class SftpRig : public Rig {
public:
    // The comma expression creates the site folder before the server starts, then passes dir on as
    // the constructor's argument. The known-hosts entry can be written only in the body, since the
    // port and the host key come from the running server.
    SftpRig() : ssh((::mkdir(site.c_str(), 0755), dir))
    {
        WriteFile(dir.path("known_hosts"),
                  http::KnownHostsName("127.0.0.1", ssh.port()) + " " + ssh.hostKeyLine() + "\n");
    }
    publish::Settings Good() override
    {
        publish::Settings settings;
        settings.user = PublishUser::kName;
        settings.password = PublishUser::Password();
        settings.knownHostsFile = dir.path("known_hosts");
        return settings;
    }
    std::string FolderAddress(const std::string& folder) override
    {
        // Over sftp the address carries the full path on this disk, unlike the other two rigs,
        // which cut the site off the front.
        return Address("sftp", ssh.port(), folder + "/");
    }
    void CutConnections() override { ssh.process().KillChildren(); }
    // Counts password logins since the server started by searching its log; at + 1 moves the
    // search past the match just found. The log only grows, so a test takes the count before and
    // after its batch and compares the difference.
    int Logins() const
    {
        const std::string log = ReadFile(dir.path("sshd/sshd.log"));
        int count = 0;
        for (auto at = log.find("Accepted password"); at != std::string::npos;
             at = log.find("Accepted password", at + 1))
            ++count;
        return count;
    }

    SshServer ssh;
};

class FtpsRig : public Rig {
public:
    // The certificates must exist before the server that uses them. Members are constructed in the
    // order of their declaration, so tls has to stay declared above ftp, whatever the order in
    // this list.
    FtpsRig() : tls(dir), ftp((::mkdir(site.c_str(), 0755), dir), site, tls) {}
    publish::Settings Good() override
    {
        publish::Settings settings;
        settings.user = PublishUser::kName;
        settings.password = PublishUser::Password();
        settings.caFile = tls.caFile;
        return settings;
    }
    std::string FolderAddress(const std::string& folder) override
    {
        return Address("ftps", ftp.port(), Relative(site, folder) + "/");
    }
    void CutConnections() override { ftp.process().KillChildren(); }

    TestCertificates tls;
    FtpServer ftp;
};

// Logs in with a name and password given to the server right here, not with the system account the
// other rigs use; that's why SetUp doesn't skip this kind when the account is unavailable.
class WebDavRig : public Rig {
public:
    WebDavRig() : dav((::mkdir(site.c_str(), 0755), dir), site, "publisher", "dav-secret") {}
    publish::Settings Good() override
    {
        publish::Settings settings;
        settings.user = "publisher";
        settings.password = "dav-secret";
        // The other rigs name a known-hosts file or a CA file for checking the server; this one
        // has neither and sets this flag instead.
        settings.plainConfirmed = true;
        return settings;
    }
    std::string FolderAddress(const std::string& folder) override
    {
        return dav.url(Relative(site, folder) + "/");
    }
    void CutConnections() override { dav.process().Stop(); }

    WebServer dav;
};

enum class Kind { Sftp, Ftps, WebDav };

// Supplies the last part of the test name, as in
// Servers/PicturesTo.AMissingFolderIsListedEmpty/sftp. GoogleTest accepts only letters, digits and
// underscores here, and the names must differ from each other.
std::string KindName(const testing::TestParamInfo<Kind>& info)
{
    switch (info.param) {
    case Kind::Sftp:
        return "sftp";
    case Kind::Ftps:
        return "ftps";
    default:
        return "webdav";
    }
}

class PicturesTo : public testing::TestWithParam<Kind> {
protected:
    // Builds a new server and an empty site for each test, as GoogleTest makes a new fixture
    // object every time. A skip returns from here at once and the test body doesn't run, so rig is
    // never used while null.
    void SetUp() override
    {
        if (GetParam() != Kind::WebDav && !PublishUser::Available())
            GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
        // The result is dropped: the call is made for its effect, ahead of the server's start.
        if (GetParam() != Kind::WebDav)
            PublishUser::Password();
        switch (GetParam()) {
        case Kind::Sftp:
            rig = std::make_unique<SftpRig>();
            break;
        case Kind::Ftps:
            rig = std::make_unique<FtpsRig>();
            break;
        case Kind::WebDav:
            rig = std::make_unique<WebDavRig>();
            break;
        }
        PublishUser::Own(rig->site);
    }
    // Only a path: nothing is created here. Tests that need the folder beforehand make it
    // themselves, and the others rely on its being absent.
    std::string Pictures() const { return rig->site + "/pictures"; }
    std::string Thumbs() const { return rig->site + "/pictures/thumbs"; }

    std::unique_ptr<Rig> rig;
};

TEST_P(PicturesTo, MakesTheFoldersAndPutsEveryFileInPlace)
{
    LocalFiles local(3, 300 * 1024);
    const publish::BatchResult done =
        BatchRun(rig->Good(), rig->FolderAddress(Pictures()), local.files).Wait();
    // An assertion that stops the test, like the size check below, because the loop indexes
    // pictures and would read past the end of an empty result.
    ASSERT_EQ(done.result.status, Status::Answered) << done.result.message;
    EXPECT_TRUE(done.madeFolders);
    ASSERT_EQ(done.pictures.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(done.pictures[i].uploaded) << done.pictures[i].message;
        // Compared inside EXPECT_TRUE, so a mismatch doesn't print 300 KiB of binary data as
        // EXPECT_EQ would.
        EXPECT_TRUE(ReadFile(Pictures() + "/pic-" + std::to_string(i) + ".jpg") == local.bytes[i]);
        EXPECT_EQ(ReadFile(Thumbs() + "/pic-" + std::to_string(i) + "_t.jpg"),
                  "thumb " + std::to_string(i));
    }
    // Nothing temporary stays: the folders hold the files and thumbs/ only.
    EXPECT_EQ(FolderNames(Pictures()),
              (std::vector<std::string>{"pic-0.jpg", "pic-1.jpg", "pic-2.jpg", "thumbs"}));
    EXPECT_EQ(FolderNames(Thumbs()),
              (std::vector<std::string>{"pic-0_t.jpg", "pic-1_t.jpg", "pic-2_t.jpg"}));

    // The listing finds them; a second batch goes into the folders that are there now.
    std::promise<std::pair<publish::Result, publish::FolderContents>> listed;
    // The callback holds a reference to the local promise, so the test must not go on to its end
    // before the answer is in; the wait below sees to that. A promise takes one value only: a
    // second answer would throw.
    publish::ListPictureFolders(http::Engine::Shared(), rig->Good(), rig->FolderAddress(Pictures()),
                                [&](publish::Result result, publish::FolderContents contents) {
                                    listed.set_value({result, contents});
                                });
    auto future = listed.get_future();
    ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
    const auto [result, contents] = future.get();
    EXPECT_EQ(result.status, Status::Answered) << result.message;
    EXPECT_TRUE(contents.picturesExist && contents.thumbsExist);
    auto pictures = contents.pictures;
    // Sorted first, since the order in which a server lists a folder isn't fixed.
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures,
              (std::vector<std::string>{"pic-0.jpg", "pic-1.jpg", "pic-2.jpg", "thumbs"}));
    EXPECT_EQ(contents.thumbs.size(), 3u);

    LocalFiles more(1, 1000);
    // LocalFiles would call this picture pic-0.jpg again, a name the first batch has already put
    // on the server.
    more.files[0].name = "more.jpg";
    more.files[0].thumbnailName = "more_t.jpg";
    const publish::BatchResult again =
        BatchRun(rig->Good(), rig->FolderAddress(Pictures()), more.files).Wait();
    EXPECT_EQ(again.result.status, Status::Answered) << again.result.message;
    EXPECT_FALSE(again.madeFolders);
    EXPECT_TRUE(ReadFile(Pictures() + "/more.jpg") == more.bytes[0]);
}

// A folder that isn't there counts as an answer, not as a failure. Only picturesExist tells it
// from an empty folder, since the list of names is empty for both.
TEST_P(PicturesTo, AMissingFolderIsListedEmpty)
{
    std::promise<std::pair<publish::Result, publish::FolderContents>> listed;
    publish::ListPictureFolders(http::Engine::Shared(), rig->Good(), rig->FolderAddress(Pictures()),
                                [&](publish::Result result, publish::FolderContents contents) {
                                    listed.set_value({result, contents});
                                });
    auto future = listed.get_future();
    ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
    const auto [result, contents] = future.get();
    EXPECT_EQ(result.status, Status::Answered) << result.message;
    EXPECT_FALSE(contents.picturesExist);
    EXPECT_TRUE(contents.pictures.empty());
}

TEST_P(PicturesTo, EmptyFoldersAreThereAndTakeTheBatch)
{
    // An empty listing is no missing folder: nothing is made, and the files go in.
    ::mkdir(Pictures().c_str(), 0755);
    ::mkdir(Thumbs().c_str(), 0755);
    // The test's own process made these folders, so they're handed to the account that logs in
    // before the batch has to write there.
    PublishUser::Own(Pictures());
    std::promise<std::pair<publish::Result, publish::FolderContents>> listed;
    publish::ListPictureFolders(http::Engine::Shared(), rig->Good(), rig->FolderAddress(Pictures()),
                                [&](publish::Result result, publish::FolderContents contents) {
                                    listed.set_value({result, contents});
                                });
    auto future = listed.get_future();
    ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
    const auto [result, contents] = future.get();
    EXPECT_EQ(result.status, Status::Answered) << result.message;
    EXPECT_TRUE(contents.picturesExist);
    EXPECT_TRUE(contents.thumbsExist);
    // The listing gives subfolders as well as files, so thumbs/ appears among the names even when
    // there are no pictures.
    EXPECT_EQ(contents.pictures, std::vector<std::string>{"thumbs"});
    EXPECT_TRUE(contents.thumbs.empty());

    LocalFiles local(1, 5000);
    const publish::BatchResult done =
        BatchRun(rig->Good(), rig->FolderAddress(Pictures()), local.files).Wait();
    EXPECT_EQ(done.result.status, Status::Answered) << done.result.message;
    EXPECT_FALSE(done.madeFolders);
    EXPECT_TRUE(ReadFile(Pictures() + "/pic-0.jpg") == local.bytes[0]);
}

TEST_P(PicturesTo, CancelRemovesEveryFileOfTheBatchAndTheFoldersItMade)
{
    // Others' files in a folder that was there before stay; the batch's go, and the thumbs/
    // folder it made with them.
    for (const bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "folder there before" : "folder made by the batch");
        if (folderThere) {
            ::mkdir(Pictures().c_str(), 0755);
            WriteFile(Pictures() + "/someone-elses.jpg", "keep me");
            PublishUser::Own(Pictures());
        }
        LocalFiles local(4, 512 * 1024);
        publish::Settings settings = rig->Good();
        // Four pictures of 512 KiB at 1 MiB/s take about two seconds, which leaves time to cancel.
        // The 700 KiB waited for lie between the end of the first picture (512 KiB) and that of
        // the second (1024 KiB).
        settings.maxBytesPerSecond = 1024 * 1024;
        BatchRun run(settings, rig->FolderAddress(Pictures()), local.files);
        // The first picture is in place, the second under way.
        ASSERT_TRUE(run.WaitUntilSent(700 * 1024));
        run.Job().Cancel();
        const publish::BatchResult done = run.Wait();
        EXPECT_EQ(done.result.status, Status::Cancelled) << done.result.message;
        if (folderThere)
            EXPECT_EQ(FolderNames(Pictures()), std::vector<std::string>{"someone-elses.jpg"});
        else
            EXPECT_FALSE(FileExists(Pictures()));
    }
}

TEST_P(PicturesTo, ARefusedFileFailsItsPictureAndLeavesNothingOfIt)
{
    // thumbs/ belongs to root (the WebDAV server refuses writes below /closed/).
    const bool dav = GetParam() == Kind::WebDav;
    const std::string folder = dav ? rig->site + "/closed/pictures" : Pictures();
    ::mkdir((rig->site + "/closed").c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/thumbs").c_str(), 0755);
    // Root's ownership of thumbs/ is set last, so that no later step hands it to the login user.
    // The pictures folder itself stays writable: a picture can be stored there while its thumbnail
    // is refused, and must then be gone at the end.
    if (!dav) {
        ::chown(folder.c_str(), ::getuid(), ::getgid());
        PublishUser::Own(folder);
        ::chown((folder + "/thumbs").c_str(), 0, 0);
    }
    LocalFiles local(2, 10 * 1024);
    const publish::BatchResult done =
        BatchRun(rig->Good(), rig->FolderAddress(folder), local.files).Wait();
    // The status is about the batch as a whole: it ran to its end, so it's Answered even though
    // every picture failed. The reasons are in the outcomes of the pictures.
    EXPECT_EQ(done.result.status, Status::Answered) << done.result.message;
    ASSERT_EQ(done.pictures.size(), 2u);
    for (const publish::PictureOutcome& picture : done.pictures) {
        EXPECT_FALSE(picture.uploaded);
        EXPECT_EQ(picture.failure, http::UploadFailure::PermissionDenied) << picture.message;
        EXPECT_NE(picture.message.find("Permission denied"), std::string::npos) << picture.message;
    }
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"thumbs"});
    EXPECT_TRUE(FolderNames(folder + "/thumbs").empty());
}

TEST_P(PicturesTo, AWrongPasswordEndsTheBatchBeforeAnythingIsMade)
{
    publish::Settings settings = rig->Good();
    // Made from the right password, so it's certain to differ from it while the user name stays
    // valid.
    settings.password += "x";
    LocalFiles local(2, 1000);
    const publish::BatchResult done =
        BatchRun(settings, rig->FolderAddress(Pictures()), local.files).Wait();
    EXPECT_EQ(done.result.status, Status::Failed);
    EXPECT_EQ(done.result.failure, http::UploadFailure::Login) << done.result.message;
    for (const publish::PictureOutcome& picture : done.pictures)
        EXPECT_EQ(picture.message.rfind("Wrong user name or password", 0), 0u) << picture.message;
    // The message is shown to the user, so it must not repeat the password that was tried.
    EXPECT_EQ(done.result.message.find(settings.password), std::string::npos);
    EXPECT_FALSE(FileExists(Pictures()));
}

// A picture of that name appears on the server while the batch sends its own: it is never
// replaced (ftp's rename would replace it: the name is looked up right before), and the
// batch's picture and its thumbnail take the next free name, which the outcome gives.
TEST_P(PicturesTo, ANameTakenDuringTheUploadIsNeverReplaced)
{
    ::mkdir(Pictures().c_str(), 0755);
    ::mkdir(Thumbs().c_str(), 0755);
    PublishUser::Own(Pictures());
    LocalFiles local(1, 768 * 1024);
    publish::Settings settings = rig->Good();
    // 768 KiB at 512 KiB/s take about a second and a half. The wait ends after the first 100 KiB,
    // so the rival file is written long before the batch's own picture can take its name.
    settings.maxBytesPerSecond = 512 * 1024;
    BatchRun run(settings, rig->FolderAddress(Pictures()), local.files);
    ASSERT_TRUE(run.WaitUntilSent(100 * 1024));
    // Written straight to the disk, not through the server, so the batch isn't told of it and has
    // to find the name taken by itself.
    WriteFile(Pictures() + "/pic-0.jpg", "somebody's picture");
    const publish::BatchResult done = run.Wait();
    ASSERT_EQ(done.result.status, Status::Answered) << done.result.message;
    ASSERT_EQ(done.pictures.size(), 1u);
    EXPECT_TRUE(done.pictures[0].uploaded) << done.pictures[0].message;
    EXPECT_EQ(done.pictures[0].name, "pic-0-2.jpg");
    // The number goes into the stem that picture and thumbnail share, ahead of "_t", so the two
    // still belong together by name.
    EXPECT_EQ(done.pictures[0].thumbnailName, "pic-0-2_t.jpg");
    EXPECT_TRUE(ReadFile(Pictures() + "/pic-0.jpg") == "somebody's picture");
    EXPECT_TRUE(ReadFile(Pictures() + "/pic-0-2.jpg") == local.bytes[0]);
    // The names are in byte order: '-' sorts before '.', so pic-0-2.jpg comes ahead of pic-0.jpg.
    EXPECT_EQ(FolderNames(Pictures()),
              (std::vector<std::string>{"pic-0-2.jpg", "pic-0.jpg", "thumbs"}));
    EXPECT_EQ(FolderNames(Thumbs()), std::vector<std::string>{"pic-0-2_t.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Servers, PicturesTo, testing::Values(Kind::Sftp, Kind::Ftps, Kind::WebDav),
                         KindName);

// Over sftp the whole batch is one login, not one for each file.
TEST(PicturesOverSftp, OneConnectionCarriesTheBatch)
{
    if (!PublishUser::Available())
        GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
    SftpRig rig;
    PublishUser::Own(rig.site);
    LocalFiles local(5, 20 * 1024);
    // A baseline, so that only logins made by this batch count. Five pictures with their
    // thumbnails are ten files, yet the difference must be 1.
    const int before = rig.Logins();
    const publish::BatchResult done =
        BatchRun(rig.Good(), rig.FolderAddress(rig.site + "/pictures"), local.files).Wait();
    EXPECT_EQ(done.result.status, Status::Answered) << done.result.message;
    EXPECT_EQ(FolderNames(rig.site + "/pictures/thumbs").size(), 5u);
    EXPECT_EQ(rig.Logins() - before, 1);
}

// A connection cut in the middle fails the picture under way; the next ones go over a new
// connection, and no temporary file is left.
TEST(PicturesOverSftp, ALostConnectionFailsOnlyThePictureUnderWay)
{
    if (!PublishUser::Available())
        GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
    SftpRig rig;
    PublishUser::Own(rig.site);
    LocalFiles local(3, 1024 * 1024);
    publish::Settings settings = rig.Good();
    // Each 1 MiB picture takes about half a second at this rate, so at 200 KiB the first is still
    // on its way and the cut hits that one.
    settings.maxBytesPerSecond = 2 * 1024 * 1024;
    settings.timeouts = {2000ms, 3000ms};
    BatchRun run(settings, rig.FolderAddress(rig.site + "/pictures"), local.files);
    ASSERT_TRUE(run.WaitUntilSent(200 * 1024));
    // The listening server survives, which is what allows the second and third pictures to log in
    // again.
    rig.CutConnections();
    const publish::BatchResult done = run.Wait();
    EXPECT_EQ(done.result.status, Status::Answered) << done.result.message;
    ASSERT_EQ(done.pictures.size(), 3u);
    EXPECT_FALSE(done.pictures[0].uploaded);
    EXPECT_EQ(done.pictures[0].failure, http::UploadFailure::ConnectionLost)
        << done.pictures[0].message;
    EXPECT_NE(done.pictures[0].message.find("was lost"), std::string::npos);
    EXPECT_TRUE(done.pictures[1].uploaded) << done.pictures[1].message;
    EXPECT_TRUE(done.pictures[2].uploaded) << done.pictures[2].message;
    EXPECT_EQ(FolderNames(rig.site + "/pictures"),
              (std::vector<std::string>{"pic-1.jpg", "pic-2.jpg", "thumbs"}));
}

// A pictures folder one, two and three levels below the login folder: every command goes
// with the path it must have, so the folders are made, the files go in, and a Cancel takes
// everything of the batch away again, and says so only once it has looked.
TEST(PicturesOverFtps, FoldersAtAnyDepthAreMadeFilledAndCleanedUp)
{
    if (!PublishUser::Available())
        GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
    PublishUser::Password();
    FtpsRig rig;
    // The passes share one site, each parent lying inside the one before. In the last pass /one
    // already exists; its mkdir fails and the result is ignored.
    for (const std::string parent : {"", "/one", "/one/two"}) {
        SCOPED_TRACE("parent folder '" + parent + "'");
        // Creates each level from the top down. For "/one/two", at = 4 finds the slash and makes
        // /one, and at = 8 is the end and makes /one/two. Starting at 1 skips the leading slash,
        // and an empty parent makes nothing.
        for (std::size_t at = 1; at <= parent.size(); ++at) {
            if (at == parent.size() || parent[at] == '/')
                ::mkdir((rig.site + parent.substr(0, at)).c_str(), 0755);
        }
        PublishUser::Own(rig.site);
        const std::string pictures = rig.site + parent + "/pictures";

        // Cancelled while the second picture is on its way: the folders the batch made go too.
        LocalFiles slow(3, 256 * 1024);
        publish::Settings settings = rig.Good();
        // At 1 MiB/s the three pictures of 256 KiB take about three quarters of a second; 300 KiB
        // falls within the second one, after 256 and before 512.
        settings.maxBytesPerSecond = 1024 * 1024;
        BatchRun cancelled(settings, rig.FolderAddress(pictures), slow.files);
        ASSERT_TRUE(cancelled.WaitUntilSent(300 * 1024));
        cancelled.Job().Cancel();
        const publish::BatchResult stopped = cancelled.Wait();
        EXPECT_EQ(stopped.result.status, Status::Cancelled);
        EXPECT_EQ(stopped.result.message,
                  "Cancelled. No file of the batch was left on the server.");
        // Also the starting point of the next batch: madeFolders can be true below only if the
        // cancelled one left no folder behind.
        EXPECT_FALSE(FileExists(pictures));

        LocalFiles local(2, 20 * 1024);
        const publish::BatchResult done =
            BatchRun(rig.Good(), rig.FolderAddress(pictures), local.files).Wait();
        ASSERT_EQ(done.result.status, Status::Answered) << done.result.message;
        EXPECT_TRUE(done.madeFolders);
        EXPECT_TRUE(done.pictures[0].uploaded) << done.pictures[0].message;
        EXPECT_TRUE(ReadFile(pictures + "/pic-1.jpg") == local.bytes[1]);
        EXPECT_EQ(FolderNames(pictures + "/thumbs"),
                  (std::vector<std::string>{"pic-0_t.jpg", "pic-1_t.jpg"}));

        // The files of a batch not added go again, and the folders it made with them.
        std::promise<void> removed;
        // The promise is declared inside the loop because it can be fulfilled once only, and the
        // callback refers to it until the wait below has ended.
        publish::RemovePictureFiles(http::Engine::Shared(), rig.Good(), rig.FolderAddress(pictures),
                                    {"pic-0.jpg", "pic-1.jpg"}, {"pic-0_t.jpg", "pic-1_t.jpg"},
                                    true, [&removed] { removed.set_value(); });
        ASSERT_EQ(removed.get_future().wait_for(kDeadline), std::future_status::ready);
        EXPECT_FALSE(FileExists(pictures));
    }
}

} // namespace
