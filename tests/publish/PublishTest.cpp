// Publishing against real servers on 127.0.0.1: OpenSSH's sshd (sftp), vsftpd (ftp with
// explicit TLS) and lighttpd (WebDAV), each started by the test with its own configuration.

#include "HttpTestServer.h"
#include "ServerProcess.h"
#include "net/RemoteFolder.h"
#include "net/SshHostKey.h"
#include "publish/PublishJob.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

using namespace std::chrono_literals;
using http::UploadFailure;
using publish::Status;
using namespace testsupport;

namespace {

constexpr auto kDeadline = 60s;

// The saved file: big enough that a slowed upload is still running when the test acts.
std::string SavedBytes(std::size_t size = 256 * 1024)
{
    std::string bytes = "<?xml version=\"1.0\"?>\n<channel>\n";
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes +=
            "  <image><url>http://example.com/" + std::to_string(i * 7919) + ".jpg</url></image>\n";
    return bytes + "</channel>\n";
}

// Compares without printing megabytes on a failure.
testing::AssertionResult HoldsBytes(const std::string& path, const std::string& expected)
{
    const std::string actual = ReadFile(path);
    if (actual == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << path << " holds " << actual.size() << " bytes (" << actual.substr(0, 60)
           << "...), not the " << expected.size() << " expected";
}

const std::string kOldBytes = "<?xml version=\"1.0\"?>\n<channel>the old file</channel>\n";

// Runs one publish and waits for its end; the progress is watched from the test.
class PublishRun {
public:
    PublishRun(publish::Settings settings, std::string bytes)
        : FBytes(std::make_shared<const std::string>(std::move(bytes)))
    {
        FJob = publish::Job::Start(
            http::Engine::Shared(), std::move(settings), FBytes,
            [this](std::uint64_t sent, std::uint64_t) { FSent = sent; },
            [this](publish::Result result) {
                const std::lock_guard lock(FMutex);
                FResult = std::move(result);
                FChanged.notify_all();
            });
    }
    publish::Result Wait()
    {
        std::unique_lock lock(FMutex);
        const bool ended = FChanged.wait_for(lock, kDeadline, [&] { return FResult.has_value(); });
        if (!ended) {
            ADD_FAILURE() << "the publish did not end";
            return {};
        }
        return *FResult;
    }
    // True once the upload has sent bytes and is still running.
    bool WaitUntilSending(std::uint64_t bytes = 32 * 1024)
    {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (FSent < bytes && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            const std::lock_guard lock(FMutex);
            if (FResult)
                return false;
        }
        return FSent >= bytes;
    }
    publish::Job& Job() { return *FJob; }

private:
    std::shared_ptr<const std::string> FBytes;
    std::shared_ptr<publish::Job> FJob;
    std::atomic<std::uint64_t> FSent{0};
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::optional<publish::Result> FResult;
};

// One server, its site folder on this disk and the settings that publish to it.
class Rig {
public:
    virtual ~Rig() = default;
    virtual publish::Settings Good() = 0;
    // The upload address of the file in another folder of the site.
    virtual std::string AddressIn(const std::string& folder) = 0;
    virtual void CutConnections() = 0;
    std::string Site(const std::string& name = "channel.xml") const { return site + "/" + name; }

    ScratchDir dir;
    std::string site = dir.path("site");
};

std::string Address(const std::string& scheme, int port, const std::string& path)
{
    return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

class SftpRig : public Rig {
public:
    SftpRig() : ssh(dir), web((::mkdir(site.c_str(), 0755), dir), site)
    {
        PublishUser::Own(site);
        WriteFile(dir.path("known_hosts"),
                  http::KnownHostsName("127.0.0.1", ssh.port()) + " " + ssh.hostKeyLine() + "\n");
    }
    publish::Settings Good() override
    {
        publish::Settings settings;
        settings.uploadAddress = AddressIn(site);
        settings.user = PublishUser::kName;
        settings.password = login.password();
        settings.knownHostsFile = dir.path("known_hosts");
        settings.publicAddress = web.url("/channel.xml");
        return settings;
    }
    std::string AddressIn(const std::string& folder) override
    {
        return Address("sftp", ssh.port(), folder + "/channel.xml");
    }
    void CutConnections() override { ssh.process().KillChildren(); }

    PublishUser::Login login;
    SshServer ssh;
    WebServer web;
};

class FtpsRig : public Rig {
public:
    FtpsRig() : tls(dir), ftp((::mkdir(site.c_str(), 0755), dir), site, tls), web(dir, site) {}
    publish::Settings Good() override
    {
        publish::Settings settings;
        settings.uploadAddress = AddressIn("");
        settings.user = PublishUser::kName;
        settings.password = login.password();
        settings.caFile = tls.caFile;
        settings.publicAddress = web.url("/channel.xml");
        return settings;
    }
    // Paths start in the login folder, the site.
    std::string AddressIn(const std::string& folder) override
    {
        const std::string relative =
            folder.rfind(site, 0) == 0 ? folder.substr(site.size()) : folder;
        return Address("ftps", ftp.port(), relative + "/channel.xml");
    }
    void CutConnections() override { ftp.process().KillChildren(); }

    PublishUser::Login login;
    TestCertificates tls;
    FtpServer ftp;
    WebServer web;
};

class WebDavRig : public Rig {
public:
    WebDavRig()
        : password("dav-" + std::to_string(FreePort())),
          dav((::mkdir(site.c_str(), 0755), dir), site, "publisher", password)
    {
    }
    publish::Settings Good() override
    {
        publish::Settings settings;
        settings.uploadAddress = AddressIn(site);
        settings.user = "publisher";
        settings.password = password;
        settings.plainConfirmed = true;
        settings.publicAddress = dav.url("/channel.xml");
        return settings;
    }
    std::string AddressIn(const std::string& folder) override
    {
        const std::string relative =
            folder.rfind(site, 0) == 0 ? folder.substr(site.size()) : folder;
        return dav.url(relative + "/channel.xml");
    }
    // lighttpd serves every connection in one process: the server goes away.
    void CutConnections() override { dav.process().Stop(); }

    std::string password;
    WebServer dav;
};

enum class Kind { Sftp, Ftps, WebDav };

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

class PublishTo : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() != Kind::WebDav && !PublishUser::Available())
            GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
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
        WriteFile(rig->Site(), kOldBytes);
        PublishUser::Own(rig->site);
    }

    std::unique_ptr<Rig> rig;
};

TEST_P(PublishTo, PutsTheSavedBytesInPlaceAndFindsThemServed)
{
    const std::string saved = SavedBytes();
    // Over an existing file, then again over the one just published, then to a new name.
    for (int round = 0; round < 2; ++round) {
        const publish::Result result =
            PublishRun(rig->Good(), saved + std::to_string(round)).Wait();
        EXPECT_EQ(result.status, Status::Published) << result.message;
        EXPECT_EQ(result.message,
                  "Published. The file at " + rig->Good().publicAddress + " is the one you saved.");
        EXPECT_TRUE(HoldsBytes(rig->Site(), saved + std::to_string(round)));
        EXPECT_EQ(FolderNames(rig->site), std::vector<std::string>{"channel.xml"});
    }
    std::remove(rig->Site().c_str());
    EXPECT_EQ(PublishRun(rig->Good(), saved).Wait().status, Status::Published);
    EXPECT_TRUE(HoldsBytes(rig->Site(), saved));
}

TEST_P(PublishTo, RefusedWritesNameTheirCauseAndLeaveTheFileAlone)
{
    struct Case {
        const char* what;
        std::function<void(publish::Settings&)> change;
        UploadFailure failure;
        const char* words;
    };
    const std::vector<Case> cases = {
        {"wrong password", [](publish::Settings& s) { s.password += "x"; }, UploadFailure::Login,
         "Wrong user name or password"},
        {"missing folder",
         [&](publish::Settings& s) { s.uploadAddress = rig->AddressIn(rig->site + "/nowhere"); },
         UploadFailure::FolderMissing, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        publish::Settings settings = rig->Good();
        c.change(settings);
        const publish::Result result = PublishRun(settings, SavedBytes()).Wait();
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(result.failure, c.failure) << result.message;
        EXPECT_NE(result.message.find(c.words), std::string::npos) << result.message;
        EXPECT_EQ(result.message.find(settings.password), std::string::npos);
        EXPECT_TRUE(HoldsBytes(rig->Site(), kOldBytes));
        EXPECT_EQ(FolderNames(rig->site), std::vector<std::string>{"channel.xml"});
    }
}

TEST_P(PublishTo, PermissionDeniedIsNamed)
{
    // Root's: the sftp and ftp servers' user may not write there; the WebDAV server is told
    // not to.
    const std::string closed = rig->site + "/closed";
    ::mkdir(closed.c_str(), 0755);
    WriteFile(closed + "/channel.xml", kOldBytes);
    publish::Settings settings = rig->Good();
    settings.uploadAddress = rig->AddressIn(closed);
    const publish::Result result = PublishRun(settings, SavedBytes()).Wait();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_EQ(result.failure, UploadFailure::PermissionDenied) << result.message;
    EXPECT_NE(result.message.find("Permission denied"), std::string::npos) << result.message;
    EXPECT_TRUE(HoldsBytes(closed + "/channel.xml", kOldBytes));
}

TEST_P(PublishTo, ConnectionCutMidUploadLeavesTheOldFileWhole)
{
    publish::Settings settings = rig->Good();
    settings.maxBytesPerSecond = 128 * 1024;
    settings.timeouts = {2000ms, 3000ms};
    PublishRun run(settings, SavedBytes(4 * 1024 * 1024));
    ASSERT_TRUE(run.WaitUntilSending());
    rig->CutConnections();
    const publish::Result result = run.Wait();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_EQ(result.failure, UploadFailure::ConnectionLost) << result.message;
    EXPECT_NE(result.message.find("The connection to 127.0.0.1 was lost ("), std::string::npos)
        << result.message;
    EXPECT_TRUE(HoldsBytes(rig->Site(), kOldBytes));
}

TEST_P(PublishTo, CancelDuringASlowUploadLeavesTheOldFileAndRemovesTheTemporaryOne)
{
    publish::Settings settings = rig->Good();
    settings.maxBytesPerSecond = 128 * 1024;
    PublishRun run(settings, SavedBytes(4 * 1024 * 1024));
    ASSERT_TRUE(run.WaitUntilSending());
    run.Job().Cancel();
    const publish::Result result = run.Wait();
    EXPECT_EQ(result.status, Status::Cancelled) << result.message;
    EXPECT_TRUE(HoldsBytes(rig->Site(), kOldBytes));
    EXPECT_EQ(FolderNames(rig->site), std::vector<std::string>{"channel.xml"});
}

TEST_P(PublishTo, APublicAddressServingSomethingElseIsAWarning)
{
    HttpTestServer other;
    other.setResponseFor("/stale.xml",
                         HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n"
                                        "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n"
                                        "\r\nold bytes"));
    other.setResponseFor("/gone.xml", HttpReply::status(404));
    const int closedPort = FreePort();
    struct Case {
        std::string publicAddress;
        std::string words;
    };
    const std::vector<Case> cases = {
        {other.url("/stale.xml"), "serves other bytes than the ones you saved"},
        {other.url("/stale.xml"), "dated Tue, 01 Dec 2026 10:00:00 GMT"},
        {other.url("/gone.xml"), "answers 404 Not Found"},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/channel.xml", "cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.publicAddress);
        publish::Settings settings = rig->Good();
        settings.publicAddress = c.publicAddress;
        const std::string saved = SavedBytes();
        const publish::Result result = PublishRun(settings, saved).Wait();
        EXPECT_EQ(result.status, Status::Warning);
        EXPECT_EQ(result.message.rfind("The file was uploaded, but " + c.publicAddress, 0), 0u)
            << result.message;
        EXPECT_NE(result.message.find(c.words), std::string::npos) << result.message;
        EXPECT_TRUE(HoldsBytes(rig->Site(), saved));
    }
}

// The hidden names beside the file are new at every publish: one publish never takes or
// removes the file of another. (lighttpd writes a WebDAV upload only once it has all of it: its
// names cannot be seen while it runs.)
TEST_P(PublishTo, TheHiddenNamesAreNewAtEveryPublish)
{
    if (GetParam() == Kind::WebDav)
        GTEST_SKIP() << "lighttpd shows an upload only when it is whole";
    std::vector<std::string> seen;
    for (int round = 0; round < 2; ++round) {
        publish::Settings settings = rig->Good();
        settings.maxBytesPerSecond = 256 * 1024;
        const std::string saved = SavedBytes(1024 * 1024) + std::to_string(round);
        PublishRun run(settings, saved);
        ASSERT_TRUE(run.WaitUntilSending());
        for (const std::string& name : FolderNames(rig->site)) {
            if (name != "channel.xml")
                seen.push_back(name);
        }
        EXPECT_EQ(run.Wait().status, Status::Published);
        EXPECT_TRUE(HoldsBytes(rig->Site(), saved));
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
    for (const std::string& name : seen) {
        EXPECT_EQ(name.rfind(".channel.xml.", 0), 0u) << name; // hidden, beside the file
        EXPECT_NE(name, ".channel.xml.publishing");
    }
    EXPECT_EQ(FolderNames(rig->site), std::vector<std::string>{"channel.xml"});
}

INSTANTIATE_TEST_SUITE_P(Servers, PublishTo, testing::Values(Kind::Sftp, Kind::Ftps, Kind::WebDav),
                         KindName);

class PublishSftp : public testing::Test {
protected:
    void SetUp() override
    {
        if (!PublishUser::Available())
            GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
    }
};

// A key pair for the user, in the scratch folder; the public half may log in.
struct UserKey {
    explicit UserKey(const ScratchDir& dir) : file(dir.path("user_key"))
    {
        Shell("ssh-keygen -q -t ed25519 -N '' -C publish -f '" + file + "'");
        publicLine = ReadFile(file + ".pub");
    }
    std::string file;
    std::string publicLine;
};

TEST_F(PublishSftp, KeyAndAgentLoginsPublish)
{
    SftpRig rig;
    const ScratchDir& dir = rig.dir;
    const std::string site = rig.site;
    UserKey key(dir);
    rig.ssh.Authorize(key.publicLine);
    publish::Settings settings = rig.Good();
    settings.password.clear();

    // The key file, no password.
    settings.keyFile = key.file;
    publish::Result result = PublishRun(settings, "by key").Wait();
    EXPECT_EQ(result.status, Status::Published) << result.message;
    EXPECT_TRUE(HoldsBytes(site + "/channel.xml", "by key"));

    // Neither key file nor password: the running agent, which holds the key.
    settings.keyFile.clear();
    const std::string socket = dir.path("agent.sock");
    ServerProcess agent;
    agent.Start({"/usr/bin/ssh-agent", "-D", "-a", socket}, dir.path("agent.log"), 0, socket);
    ASSERT_EQ(Shell("SSH_AUTH_SOCK='" + socket + "' ssh-add -q '" + key.file + "' 2>/dev/null"), 0);
    const char* before = std::getenv("SSH_AUTH_SOCK");
    const std::string saved = before ? before : "";
    ::setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
    result = PublishRun(settings, "by agent").Wait();
    before ? ::setenv("SSH_AUTH_SOCK", saved.c_str(), 1) : ::unsetenv("SSH_AUTH_SOCK");
    EXPECT_EQ(result.status, Status::Published) << result.message;
    EXPECT_TRUE(HoldsBytes(site + "/channel.xml", "by agent"));
}

TEST_F(PublishSftp, AnUnknownHostIsPutToTheUserAndRememberedAsOpenSshReadsIt)
{
    SftpRig rig;
    const SshServer& ssh = rig.ssh;
    const std::string site = rig.site;
    const std::string knownHosts = rig.dir.path("ssh/known_hosts"); // folder and file missing
    publish::Settings settings = rig.Good();
    settings.knownHostsFile = knownHosts;

    publish::Result result = PublishRun(settings, "first").Wait();
    ASSERT_EQ(result.status, Status::HostKeyUnknown) << result.message;
    EXPECT_EQ(result.hostKey.fingerprint, ssh.hostFingerprint());
    EXPECT_NE(result.message.find(ssh.hostFingerprint()), std::string::npos);
    EXPECT_FALSE(FileExists(site + "/channel.xml"));

    std::string error;
    ASSERT_TRUE(http::AppendKnownHost(knownHosts, result.host, result.port, result.hostKey, error))
        << error;
    // OpenSSH's own tools find the entry under the name its client looks for.
    EXPECT_EQ(Shell("ssh-keygen -F '[127.0.0.1]:" + std::to_string(ssh.port()) + "' -f '" +
                    knownHosts + "' >/dev/null"),
              0);
    EXPECT_NE(ReadFile(knownHosts).find(ssh.hostKeyLine()), std::string::npos);

    result = PublishRun(settings, "second").Wait();
    EXPECT_EQ(result.status, Status::Published) << result.message;
    EXPECT_TRUE(HoldsBytes(site + "/channel.xml", "second"));
}

// A key that is not the one remembered, of the same type or of another (libcurl then asks the
// server for the remembered type alone, and the handshake ends before any key is shown): a
// changed key either way, nothing sent, nothing named on the server, and the message names
// the command that forgets the old key, which works as given.
TEST_F(PublishSftp, AChangedHostKeyIsRefusedWithItsFingerprint)
{
    for (const char* type : {"rsa", "ed25519"}) {
        SCOPED_TRACE(type);
        SftpRig rig;
        const ScratchDir& dir = rig.dir;
        const SshServer& ssh = rig.ssh;
        const std::string site = rig.site;
        WriteFile(site + "/channel.xml", kOldBytes);
        PublishUser::Own(site);
        // Another key remembered for this server.
        Shell(std::string("ssh-keygen -q -t ") + type + " -N '' -f '" + dir.path("other_key") +
              "'");
        const std::string other = ReadFile(dir.path("other_key.pub"));
        const std::string knownHosts = dir.path("known_hosts");
        const std::string remembered = http::KnownHostsName("127.0.0.1", ssh.port()) + " " +
                                       other.substr(0, other.find(' ', other.find(' ') + 1)) + "\n";
        WriteFile(knownHosts, remembered);
        publish::Settings settings = rig.Good();

        const publish::Result result = PublishRun(settings, "not this").Wait();
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(result.failure, UploadFailure::HostKeyChanged);
        EXPECT_NE(result.message.find("SSH key has changed"), std::string::npos) << result.message;
        if (std::string(type) == "ed25519") {
            EXPECT_NE(result.message.find(ssh.hostFingerprint()), std::string::npos)
                << result.message;
        }
        EXPECT_EQ(result.message.find(".channel.xml."), std::string::npos) << result.message;
        EXPECT_TRUE(HoldsBytes(site + "/channel.xml", kOldBytes));
        EXPECT_EQ(FolderNames(site), std::vector<std::string>{"channel.xml"});
        EXPECT_TRUE(HoldsBytes(knownHosts, remembered));

        const std::string command =
            "ssh-keygen -R '[127.0.0.1]:" + std::to_string(ssh.port()) + "' -f " + knownHosts;
        EXPECT_NE(result.message.find(command), std::string::npos) << result.message;
        EXPECT_EQ(Shell(command + " >/dev/null 2>&1"), 0);
        EXPECT_NE(Shell("ssh-keygen -F '[127.0.0.1]:" + std::to_string(ssh.port()) + "' -f " +
                        knownHosts + " >/dev/null"),
                  0);
    }
}

// The file is replaced, not rewritten: over sftp the new one gets the old one's mode before it
// takes the name, so a file kept from other users is never readable to them, not even for a
// moment.
TEST_F(PublishSftp, TheNewFileTakesTheOldOnesMode)
{
    SftpRig rig;
    for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0600}}) {
        SCOPED_TRACE(mode);
        WriteFile(rig.Site(), kOldBytes);
        PublishUser::Own(rig.site);
        ASSERT_EQ(::chmod(rig.Site().c_str(), mode), 0);
        const std::string saved = SavedBytes(4096) + std::to_string(mode);
        const publish::Result result = PublishRun(rig.Good(), saved).Wait();
        EXPECT_EQ(result.status, Status::Published) << result.message;
        EXPECT_TRUE(HoldsBytes(rig.Site(), saved));
        struct stat info {};
        ASSERT_EQ(::stat(rig.Site().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(FolderNames(rig.site), std::vector<std::string>{"channel.xml"});
    }
}

// A quit that comes while the file is being put in place (right after a Cancel, say) lets the
// publish finish: the server holds the new file and nothing hidden, and there is nothing to
// say at the next start. Shutting the engine down at once used to leave the old bytes in a
// hidden file and no file under the name.
TEST_F(PublishSftp, AQuitWhileTheFileIsPutInPlaceLetsItFinish)
{
    SftpRig rig;
    const std::string saved = SavedBytes(4096);
    bool caught = false;
    // The swap takes a few round trips: the quit comes in it at the first or a later try.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        WriteFile(rig.Site(), kOldBytes);
        PublishUser::Own(rig.site);
        http::Engine engine;
        std::atomic<bool> ended{false};
        auto job =
            publish::Job::Start(engine, rig.Good(), std::make_shared<const std::string>(saved),
                                nullptr, [&ended](const publish::Result&) { ended = true; });
        while (!job->Placing() && !ended)
            std::this_thread::sleep_for(100us);
        caught = job->Placing();
        job->Cancel(); // the user's Cancel, then the quit
        const std::vector<std::string> notes = publish::FinishBeforeQuit(10s, nullptr);
        engine.Shutdown();
        EXPECT_TRUE(notes.empty()) << notes.front();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(HoldsBytes(rig.Site(), saved));
        EXPECT_EQ(FolderNames(rig.site), std::vector<std::string>{"channel.xml"});
    }
    EXPECT_TRUE(caught) << "the quit never came while the file was put in place";
}

// A publish removes only what it made: an old copy under a hidden name of an earlier publish
// (or of another program) stays as it is.
TEST_F(PublishSftp, AnOldCopyLeftAsideByAnEarlierPublishDoesNotStopTheNextOne)
{
    SftpRig rig;
    WriteFile(rig.Site(), kOldBytes);
    WriteFile(rig.Site(".channel.xml.replaced"), "left by a publish that broke off");
    PublishUser::Own(rig.site);
    const std::string saved = SavedBytes();
    const publish::Result result = PublishRun(rig.Good(), saved).Wait();
    EXPECT_EQ(result.status, Status::Published) << result.message;
    EXPECT_TRUE(HoldsBytes(rig.Site(), saved));
    EXPECT_EQ(FolderNames(rig.site),
              (std::vector<std::string>{".channel.xml.replaced", "channel.xml"}));
    EXPECT_TRUE(HoldsBytes(rig.Site(".channel.xml.replaced"), "left by a publish that broke off"));
}

TEST(PublishFtps, AnUntrustedCertificateIsNamedAndNothingIsSent)
{
    if (!PublishUser::Available())
        GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
    FtpsRig rig;
    WriteFile(rig.Site(), kOldBytes);
    PublishUser::Own(rig.site);
    publish::Settings settings = rig.Good();
    settings.caFile.clear(); // the system's store does not know the test's authority
    const publish::Result result = PublishRun(settings, SavedBytes()).Wait();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_EQ(result.failure, UploadFailure::TlsUntrusted) << result.message;
    EXPECT_NE(result.message.find("TLS certificate"), std::string::npos);
    EXPECT_TRUE(HoldsBytes(rig.Site(), kOldBytes));
}

TEST(PublishAddress, RefusedBeforeAnythingIsSent)
{
    struct Case {
        std::string address;
        bool plainConfirmed;
        Status status;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"ftp://127.0.0.1:1/channel.xml", false, Status::PlainRefused, "readable"},
        {"http://127.0.0.1:1/channel.xml", false, Status::PlainRefused, "readable"},
        {"gopher://127.0.0.1/channel.xml", true, Status::Failed, "must start with"},
        {"sftp://127.0.0.1/", true, Status::Failed, "must name the server and the file"},
        {"sftp://user:secret@127.0.0.1/a.xml", true, Status::Failed, "own fields"},
        {"https://127.0.0.1/a.xml?x=1", true, Status::Failed, "query"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        publish::Settings settings;
        settings.uploadAddress = c.address;
        settings.plainConfirmed = c.plainConfirmed;
        const publish::Result result = PublishRun(settings, "x").Wait();
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.message.find(c.words), std::string::npos) << result.message;
        EXPECT_EQ(result.message.find("secret"), std::string::npos);
    }
}

TEST(PublishHostKey, FingerprintAndKnownHostsNameAsOpenSshWritesThem)
{
    ScratchDir dir;
    Shell("ssh-keygen -q -t ed25519 -N '' -f '" + dir.path("k") + "'");
    Shell("ssh-keygen -l -E sha256 -f '" + dir.path("k.pub") + "' | cut -d' ' -f2 > '" +
          dir.path("fp") + "'");
    const std::string line = ReadFile(dir.path("k.pub"));
    const auto space = line.find(' ');
    const std::string base64 = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    const http::HostKey key = http::HostKeyFromBlob(http::FromBase64(base64));
    EXPECT_EQ(key.type, "ssh-ed25519");
    EXPECT_EQ(key.base64, base64);
    EXPECT_EQ(key.fingerprint + "\n", ReadFile(dir.path("fp")));
    EXPECT_EQ(http::KnownHostsName("example.com", 22), "example.com");
    EXPECT_EQ(http::KnownHostsName("example.com", 2222), "[example.com]:2222");
}

// ---- A batch of files over one login

// The remote folder keeps its connection: a batch of files (and a publish's steps) logs in
// once. A connection that failed is not trusted with the next operation.
TEST_F(PublishSftp, ABatchOfFilesLogsInOnce)
{
    SftpRig rig;
    const publish::Settings settings = rig.Good();
    http::FolderAddress folder;
    folder.protocol = http::FileProtocol::Sftp;
    folder.host = "127.0.0.1";
    folder.port = rig.ssh.port();
    folder.url = "sftp://127.0.0.1:" + std::to_string(rig.ssh.port()) + rig.site + "/";
    folder.path = rig.site + "/";
    folder.user = settings.user;
    folder.password = settings.password;
    folder.knownHostsFile = settings.knownHostsFile;
    auto remote = http::OpenRemoteFolder(http::Engine::Shared(), folder);
    const auto run = [&remote](auto operation) {
        std::promise<http::Result> answered;
        operation(*remote, [&answered](http::Result r) { answered.set_value(std::move(r)); });
        return answered.get_future().get();
    };
    for (int i = 0; i < 5; ++i) {
        const std::string name = "picture" + std::to_string(i) + ".jpg";
        const auto bytes = std::make_shared<const std::string>("picture " + std::to_string(i));
        const http::Result put = run([&](http::RemoteFolder& f, http::RemoteFolder::Done done) {
            f.Put(name, bytes, nullptr, std::move(done));
        });
        EXPECT_EQ(put.outcome, http::Outcome::Found) << put.reason;
        EXPECT_TRUE(HoldsBytes(rig.site + "/" + name, *bytes));
    }
    const http::Result missing = run([](http::RemoteFolder& f, http::RemoteFolder::Done done) {
        f.Look("nothing.jpg", std::move(done));
    });
    EXPECT_EQ(missing.outcome, http::Outcome::NotFound) << missing.reason;
    const std::string log = rig.ssh.log();
    std::size_t logins = 0;
    for (auto at = log.find("Accepted password"); at != std::string::npos;
         at = log.find("Accepted password", at + 1))
        ++logins;
    EXPECT_EQ(logins, 1u) << log;
}

// ---- Known hosts as OpenSSH writes them

// A real key of each type, as ssh-keygen makes it: TYPE and BASE64 of its public line.
http::HostKey MadeKey(const ScratchDir& dir, const std::string& type)
{
    const std::string file = dir.path("key-" + type);
    Shell("ssh-keygen -q -t " + type + " -N '' -f '" + file + "'");
    const std::string line = ReadFile(file + ".pub");
    const auto space = line.find(' ');
    const std::string base64 = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    return http::HostKeyFromBlob(http::FromBase64(base64));
}

int LineCount(const std::string& path)
{
    const std::string text = ReadFile(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Hashed as Debian's OpenSSH writes them, an IPv6 host named as OpenSSH names it, each found
// by ssh-keygen -F, and written once however often the user says Yes.
// The command that forgets a server's key, as a person pastes it into a shell: port 22 bare,
// other ports in OpenSSH's brackets, quoted where the shell would read the brackets or a
// space.
TEST(PublishHostKey, TheCommandThatForgetsAKeyIsOneToPaste)
{
    struct Case {
        std::string file, host;
        int port;
        std::string command;
    };
    for (const Case& c : {
             Case{"/home/a/.ssh/known_hosts", "example.com", 22,
                  "ssh-keygen -R example.com -f /home/a/.ssh/known_hosts"},
             Case{"/home/a/.ssh/known_hosts", "Example.com", 2222,
                  "ssh-keygen -R '[example.com]:2222' -f /home/a/.ssh/known_hosts"},
             Case{"/home/a b/known hosts", "[::1]", 22,
                  "ssh-keygen -R ::1 -f '/home/a b/known hosts'"},
             Case{"/tmp/it's", "10.0.0.1", 22, "ssh-keygen -R 10.0.0.1 -f '/tmp/it'\\''s'"},
         })
        EXPECT_EQ(http::ForgetHostCommand(c.file, c.host, c.port), c.command);
}

TEST(PublishHostKey, EntriesAreHashedFoundByOpenSshAndWrittenOnce)
{
    ScratchDir dir;
    const http::HostKey ed25519 = MadeKey(dir, "ed25519");
    const http::HostKey ecdsa = MadeKey(dir, "ecdsa");
    struct Case {
        std::string host; // as an upload address writes it
        int port;
        std::string openSshName;
        const http::HostKey* key;
    };
    const std::vector<Case> cases = {
        {"example.com", 22, "example.com", &ed25519},
        {"Example.COM", 2222, "[example.com]:2222", &ed25519},
        {"127.0.0.1", 2222, "[127.0.0.1]:2222", &ecdsa},
        {"[::1]", 2222, "[::1]:2222", &ed25519},
        {"[::1]", 22, "::1", &ecdsa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        const std::string file = dir.path("known_hosts_" + std::to_string(&c - cases.data()));
        EXPECT_EQ(http::KnownHostsName(c.host, c.port), c.openSshName);
        std::string error;
        ASSERT_TRUE(http::AppendKnownHost(file, c.host, c.port, *c.key, error)) << error;
        ASSERT_TRUE(http::AppendKnownHost(file, c.host, c.port, *c.key, error)) << error;
        EXPECT_EQ(LineCount(file), 1);
        const std::string written = ReadFile(file);
        EXPECT_EQ(written.rfind("|1|", 0), 0u) << written;
        EXPECT_EQ(written.find(c.openSshName.substr(c.openSshName.find_first_not_of('['), 5)),
                  std::string::npos)
            << "the host is readable in " << written;
        EXPECT_NE(written.find(" " + c.key->type + " " + c.key->base64 + "\n"), std::string::npos);
        EXPECT_EQ(Shell("ssh-keygen -F '" + c.openSshName + "' -f '" + file + "' >/dev/null"), 0);
        EXPECT_TRUE(http::KnownHostListed(file, c.host, c.port, *c.key));
    }
    // Plain entries, as an older OpenSSH or the user wrote them, count as well.
    const std::string plain = dir.path("known_hosts_plain");
    WriteFile(plain, "# mine\nother.example,[example.com]:2222 " + ed25519.type + " " +
                         ed25519.base64 + " a comment\n");
    EXPECT_TRUE(http::KnownHostListed(plain, "example.com", 2222, ed25519));
    EXPECT_FALSE(http::KnownHostListed(plain, "example.com", 22, ed25519));
    EXPECT_FALSE(http::KnownHostListed(plain, "example.com", 2222, ecdsa));
    std::string error;
    ASSERT_TRUE(http::AppendKnownHost(plain, "example.com", 2222, ed25519, error));
    EXPECT_EQ(LineCount(plain), 2);
}

TEST(PublishHostKey, OnlyKeyTypesOpenSshKnowsAreWritten)
{
    ScratchDir dir;
    const http::HostKey real = MadeKey(dir, "ed25519");
    // A server's blob whose type field holds a line of its own.
    const std::string type = "ssh-ed25519\n[evil.example]:22 ssh-ed25519";
    std::string blob = {0, 0, 0, static_cast<char>(type.size())};
    blob += type + std::string(36, 'k');
    const http::HostKey forged = http::HostKeyFromBlob(blob);
    EXPECT_EQ(forged.type, "");
    EXPECT_FALSE(forged.fingerprint.empty()); // still shown to the user
    const std::string file = dir.path("known_hosts");
    std::string error;
    EXPECT_FALSE(http::AppendKnownHost(file, "example.com", 22, forged, error));
    EXPECT_NE(error.find("type"), std::string::npos) << error;
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(http::KnownKeyType(real.type));
    EXPECT_FALSE(http::KnownKeyType("ssh-evil"));
}

// The server of an IPv6 address is remembered under the name OpenSSH (and libssh2) look for:
// after one Yes it is known, and the next publish asks nothing.
bool Ipv6LoopbackAccepts(int port)
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    address.sin6_addr = in6addr_loopback;
    const bool ok =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

TEST_F(PublishSftp, AnIpv6ServerIsAskedForOnce)
{
    SftpRig rig;
    if (!Ipv6LoopbackAccepts(rig.ssh.port()))
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    const std::string knownHosts = rig.dir.path("known_hosts_v6");
    publish::Settings settings = rig.Good();
    settings.knownHostsFile = knownHosts;
    settings.uploadAddress =
        "sftp://[::1]:" + std::to_string(rig.ssh.port()) + rig.site + "/channel.xml";
    publish::Result result = PublishRun(settings, "first").Wait();
    ASSERT_EQ(result.status, Status::HostKeyUnknown) << result.message;
    std::string error;
    ASSERT_TRUE(http::AppendKnownHost(knownHosts, result.host, result.port, result.hostKey, error))
        << error;
    EXPECT_EQ(Shell("ssh-keygen -F '[::1]:" + std::to_string(rig.ssh.port()) + "' -f '" +
                    knownHosts + "' >/dev/null"),
              0)
        << ReadFile(knownHosts);
    result = PublishRun(settings, "second").Wait();
    EXPECT_EQ(result.status, Status::Published) << result.message;
    EXPECT_TRUE(HoldsBytes(rig.Site(), "second"));
    EXPECT_EQ(LineCount(knownHosts), 1);
}

// ---- TLS: 1.2 and newer

// A server that speaks TLS 1.3 only is reached; Debian 12's vsftpd, which breaks the end of
// TLS 1.3 uploads now and then, still takes every publish (it is held to TLS 1.2 once it
// did).
TEST(PublishFtps, Tls13IsSpokenAndAServerThatBreaksItIsHeldTo12)
{
    if (!PublishUser::Available())
        GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
    {
        ScratchDir dir;
        const std::string site = dir.path("site");
        ::mkdir(site.c_str(), 0755);
        WriteFile(site + "/channel.xml", kOldBytes);
        PublishUser::Own(site);
        PublishUser::Login login;
        TestCertificates tls(dir);
        FtpServer ftp(dir, site, tls, true);
        http::FolderAddress folder;
        folder.protocol = http::FileProtocol::Ftps;
        folder.host = "127.0.0.1";
        folder.port = ftp.port();
        folder.url = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/";
        folder.path = "/";
        folder.user = PublishUser::kName;
        folder.password = login.password();
        folder.caFile = tls.caFile;
        auto remote = http::OpenRemoteFolder(http::Engine::Shared(), folder);
        std::promise<http::Result> looked;
        remote->Look("channel.xml", [&looked](http::Result r) { looked.set_value(std::move(r)); });
        const http::Result result = looked.get_future().get();
        EXPECT_EQ(result.outcome, http::Outcome::Found) << result.reason;
    }
    FtpsRig rig;
    WriteFile(rig.Site(), kOldBytes);
    PublishUser::Own(rig.site);
    for (int round = 0; round < 6; ++round) {
        const std::string saved = SavedBytes() + std::to_string(round);
        const publish::Result result = PublishRun(rig.Good(), saved).Wait();
        EXPECT_EQ(result.status, Status::Published) << result.message;
        EXPECT_TRUE(HoldsBytes(rig.Site(), saved));
    }
    EXPECT_EQ(FolderNames(rig.site), std::vector<std::string>{"channel.xml"});
    // One broken upload at most: after it the server is held to TLS 1.2.
    const std::string log = rig.ftp.log();
    std::size_t broken = 0;
    for (auto at = log.find("FAIL UPLOAD"); at != std::string::npos;
         at = log.find("FAIL UPLOAD", at + 1))
        ++broken;
    EXPECT_LE(broken, 1u) << log;
    EXPECT_EQ(http::FtpsHeldToTls12("127.0.0.1:" + std::to_string(rig.ftp.port())), broken == 1)
        << log;
}

// ---- The check of the public address

// A public address that redirects is a warning that names where it leads; the check asks past
// any cache on the way.
TEST(PublishCheck, ARedirectIsNamedAndCachesAreAskedPast)
{
    WebDavRig rig;
    const std::string saved = SavedBytes(4096);
    HttpTestServer pub;
    pub.setResponseFor("/channel.xml",
                       HttpReply::raw(HttpReply::statusHead(
                                          200, {{"Content-Length", std::to_string(saved.size())}}) +
                                      saved));
    pub.setResponseFor("/old/channel.xml", HttpReply::status(301, {{"Location", "/channel.xml"}}));
    struct Case {
        std::string publicAddress;
        Status status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {pub.url("/channel.xml"), Status::Published,
         "Published. The file at " + pub.url("/channel.xml") + " is the one you saved."},
        {pub.url("/old/channel.xml"), Status::Warning,
         "The file was uploaded, but " + pub.url("/old/channel.xml") + " redirects to " +
             pub.url("/channel.xml") + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.publicAddress);
        pub.clearRequests();
        publish::Settings settings = rig.Good();
        settings.publicAddress = c.publicAddress;
        const publish::Result result = PublishRun(settings, saved).Wait();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
        ASSERT_GE(pub.requestCount(), 1u);
        EXPECT_EQ(pub.requests()[0].header("cache-control").value_or(""), "no-cache");
    }
}

// ---- Addresses and commands with control characters

TEST(PublishAddress, ControlCharactersAreRefusedAlsoWhenPercentEncoded)
{
    for (const std::string address :
         {"sftp://127.0.0.1/var/www/channel.xml%0D%0Arm%20x", "ftps://127.0.0.1/a%0Ab/channel.xml",
          "https://127.0.0.1/channel%09.xml", "sftp://127.0.0.1/channel.xml%7F",
          "ftp://127.0.0.1/channel.xml%00"}) {
        SCOPED_TRACE(address);
        publish::Settings settings;
        settings.uploadAddress = address;
        settings.plainConfirmed = true;
        const publish::Result result = PublishRun(settings, "x").Wait();
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(result.message, "The upload address holds a control character.");
    }
}

// ---- A server that cannot be reached

TEST(PublishAddress, AServerThatCannotBeReachedIsNamedWithItsPortAndCause)
{
    const int closed = FreePort();
    const std::string port = std::to_string(closed);
    for (const std::string scheme : {"sftp", "ftps", "ftp", "https", "http"}) {
        SCOPED_TRACE(scheme);
        publish::Settings settings;
        settings.uploadAddress = scheme + "://127.0.0.1:" + port + "/site/channel.xml";
        settings.plainConfirmed = true;
        settings.user = "publisher";
        settings.password = "secret";
        const publish::Result result = PublishRun(settings, "x").Wait();
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(result.failure, UploadFailure::Unreachable);
        EXPECT_EQ(result.message,
                  "Could not connect to 127.0.0.1:" + port + ": connection refused");
    }
}

// ---- The test servers' user

bool PasswordLocked()
{
    std::istringstream shadow(ReadFile("/etc/shadow"));
    std::string line;
    while (std::getline(shadow, line)) {
        if (line.rfind(std::string(PublishUser::kName) + ":", 0) == 0) {
            const std::string hash = line.substr(line.find(':') + 1);
            return hash.empty() || hash[0] == '!' || hash[0] == '*';
        }
    }
    return true;
}

// Run by the test below in a process of its own, which it kills while the login is held.
TEST(PublishUserLogin, HeldUntilKilled)
{
    if (!std::getenv("NIMRA_HOLD_LOGIN"))
        GTEST_SKIP() << "run by ThePasswordIsLockedWhenTheLastLoginGoes";
    PublishUser::Login login;
    std::printf("held\n");
    std::fflush(stdout);
    ::pause();
}

TEST(PublishUserLogin, ThePasswordIsLockedWhenTheLastLoginGoesHoweverItEnds)
{
    if (!PublishUser::Available())
        GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
    {
        PublishUser::Login first;
        EXPECT_FALSE(PasswordLocked());
        {
            PublishUser::Login second;
            EXPECT_EQ(second.password(), first.password());
        }
        EXPECT_FALSE(PasswordLocked()); // the first one still logs in with it
    }
    EXPECT_TRUE(PasswordLocked());

    // A test process killed outright: its guard still locks the password.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Made before the fork: the child of a threaded process may only exec.
    std::vector<std::string> environment = {"NIMRA_HOLD_LOGIN=1"};
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=PublishUserLogin.HeldUntilKilled";
    char* argv[] = {self, filter, nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ready[1], 1);
        ::execve(self, argv, envp.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string said;
    char buffer[256];
    ssize_t got = 0;
    while (said.find("held\n") == std::string::npos &&
           (got = ::read(ready[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(got));
    ASSERT_NE(said.find("held\n"), std::string::npos) << said;
    EXPECT_FALSE(PasswordLocked());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!PasswordLocked() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(PasswordLocked());
}

} // namespace
