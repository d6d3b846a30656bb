// Batches of file transfers on kept connections, against real servers on 127.0.0.1: the
// engine's handles and what libcurl copies for them are released however the connections
// are taken, kept and dropped. Under the sanitizer build, LeakSanitizer checks the process
// at its end, so a case here fails when a batch leaves anything of libcurl's behind.

#include "ServerProcess.h"
#include "net/HttpEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace testsupport;

namespace {

constexpr auto kDeadline = 60s;

class FtpsSite {
public:
    FtpsSite() : tls(dir), ftp((::mkdir(site.c_str(), 0755), dir), site, tls)
    {
        PublishUser::Own(site);
    }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(ftp.port()); }

    // An upload of a file of the batch: the connection it leaves stays for the next one
    // when keep is set.
    http::Request Upload(const std::string& name, const std::string& bytes, bool keep) const
    {
        http::Request request;
        request.method = http::Method::Upload;
        request.url = "ftp://" + HostPort() + "/" + name;
        request.user = PublishUser::kName;
        request.password = PublishUser::Password();
        request.requireTls = true;
        request.caFile = tls.caFile;
        request.upload = std::make_shared<const std::string>(bytes);
        request.reuseConnection = true;
        request.keepConnection = keep;
        return request;
    }

    ScratchDir dir;
    std::string site = dir.path("site");
    TestCertificates tls;
    FtpServer ftp;
};

http::Result Answer(http::Engine& engine, http::Request request)
{
    auto answer = std::make_shared<std::promise<http::Result>>();
    auto result = answer->get_future();
    engine.Submit(std::move(request),
                  [answer](http::Result r) { answer->set_value(std::move(r)); });
    if (result.wait_for(kDeadline) != std::future_status::ready) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return result.get();
}

// A server held to TLS 1.2 (Debian 12's vsftpd, after it broke the end of a TLS 1.3 upload)
// takes the rest of a batch, though the batch began on a TLS 1.3 connection that was kept;
// nothing of the transfers is left behind, whichever connections carried them.
TEST(KeptFtpsConnections, ABatchGoesOnAfterTheServerIsHeldToTls12)
{
    if (!PublishUser::Available())
        GTEST_SKIP() << "needs root and the user nimra-publish (scripts/setup.sh)";
    FtpsSite server;
    http::Engine engine;
    const http::Result first = Answer(engine, server.Upload("first", "before the hold", true));
    ASSERT_TRUE(first.Found()) << first.reason;

    http::HoldFtpsToTls12(server.HostPort());
    constexpr int kFiles = 5;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "held-" + std::to_string(i);
        const std::string bytes = "picture " + std::to_string(i);
        // The last file of the batch closes the connection it took.
        const http::Result sent = Answer(engine, server.Upload(name, bytes, i + 1 < kFiles));
        EXPECT_TRUE(sent.Found()) << name << ": " << sent.reason;
        EXPECT_EQ(ReadFile(server.site + "/" + name), bytes);
    }
}

} // namespace
