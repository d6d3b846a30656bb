// Publishing against real servers on 127.0.0.1: OpenSSH's sshd (sftp), vsftpd (ftp with
// explicit TLS) and lighttpd (WebDAV), each started by the test with its own configuration.

#include "HttpTestServer.h"
#include "ServerProcess.h"
#include "publish/PublishJob.h"
#include "net/SshHostKey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

TEST_F(PublishSftp, AChangedHostKeyIsRefusedWithItsFingerprint)
{
    SftpRig rig;
    const ScratchDir& dir = rig.dir;
    const SshServer& ssh = rig.ssh;
    const std::string site = rig.site;
    WriteFile(site + "/channel.xml", kOldBytes);
    PublishUser::Own(site);
    // Another key remembered for this server.
    Shell("ssh-keygen -q -t ed25519 -N '' -f '" + dir.path("other_key") + "'");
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
    EXPECT_NE(result.message.find(ssh.hostFingerprint()), std::string::npos) << result.message;
    EXPECT_TRUE(HoldsBytes(site + "/channel.xml", kOldBytes));
    EXPECT_TRUE(HoldsBytes(knownHosts, remembered));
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

} // namespace
