#pragma once

// Real servers for the publish tests, each started in the foreground on a free port of
// 127.0.0.1 with a configuration of its own in a scratch folder, and stopped by the
// destructor: OpenSSH's sshd (sftp), vsftpd (ftp with explicit TLS) and lighttpd (WebDAV,
// and the public address over plain http). No GoogleTest and no Qt here.
//
//   testsupport::ScratchDir dir;                          // removed with everything in it
//   testsupport::SshServer ssh(dir);                      // running once constructed
//   ssh.port(); ssh.hostKeyLine();                        // "ssh-ed25519 AAAA..."
//   testsupport::WebServer web(dir, dir.path("site"));    // serves the folder; WebDAV too
//
// The sftp and ftp servers log in the system user nimra-publish (made by scripts/setup.sh)
// with a password that exists only while a PublishUser::Login is held (by any test process)
// and is locked again when the last one goes, however its process ends;
// PublishUser::Available() says whether this process may do that (root only).

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& root() const { return FRoot; }
    std::string path(const std::string& name) const { return FRoot + "/" + name; }

private:
    std::string FRoot;
};

// Runs a shell command; its exit code.
int Shell(const std::string& command);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderNames(const std::string& path);
int FreePort();

// The system user the sftp and ftp servers log in.
struct PublishUser {
    static constexpr const char* kName = "nimra-publish";
    static bool Available();
    // Gives the folder (and its files) to the user, so that it may write there.
    static void Own(const std::string& path);

    // While it lives, the user has a random password, shared by the logins of every test
    // process held at the same moment. A guard process of its own drops it when the login
    // goes or its process dies (a crash, a kill): the last one to go locks the password.
    class Login {
    public:
        Login();
        ~Login();
        Login(const Login&) = delete;
        Login& operator=(const Login&) = delete;
        const std::string& password() const { return FPassword; }

    private:
        pid_t FGuard = -1;
        int FHold = -1; // the guard's input: it ends when this closes
        std::string FPassword;
    };
    // The password of one login held for the rest of the test process, taken at the first
    // call: for tests whose servers live as long as the process.
    static const std::string& Password();
};

// A process in the foreground, killed by the destructor.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts argv[0] (an absolute path) with output to logFile, and waits until port
    // accepts, or for port 0 until readyPath exists.
    void Start(const std::vector<std::string>& argv, const std::string& logFile, int port,
               const std::string& readyPath = "");
    void Stop();
    pid_t pid() const { return FPid; }
    // Kills every process the server started (its per-connection children).
    void KillChildren();
    void Pause();  // SIGSTOP: the server stops reading
    void Resume(); // SIGCONT

private:
    pid_t FPid = -1;
};

class SshServer {
public:
    // Listens on 127.0.0.1 and ::1.
    explicit SshServer(const ScratchDir& dir);
    int port() const { return FPort; }
    // Lets the public key line log in besides the password.
    void Authorize(const std::string& publicKeyLine);
    std::string hostKeyLine() const;     // "ssh-ed25519 AAAA..."
    std::string hostFingerprint() const; // "SHA256:..." as ssh-keygen -l prints it
    std::string log() const;             // what sshd wrote so far
    ServerProcess& process() { return FProcess; }

private:
    std::string FFolder;
    int FPort = 0;
    ServerProcess FProcess;
};

// A certificate authority and a certificate for 127.0.0.1 signed by it.
struct TestCertificates {
    explicit TestCertificates(const ScratchDir& dir);
    std::string caFile, certFile, keyFile;
};

class FtpServer {
public:
    // Logs the user in to root; TLS required for login and data, TLS 1.3 only if asked.
    FtpServer(const ScratchDir& dir, const std::string& root, const TestCertificates& tls,
              bool tls13Only = false);
    int port() const { return FPort; }
    // Logins and transfers so far ("OK UPLOAD", "FAIL UPLOAD", ...).
    std::string log() const;
    ServerProcess& process() { return FProcess; }

private:
    int FPort = 0;
    std::string FLog;
    ServerProcess FProcess;
};

class WebServer {
public:
    // Serves root over plain http; with a user, WebDAV writes need that user and password
    // (reads need nothing), and the folder /closed/ refuses them.
    WebServer(const ScratchDir& dir, const std::string& root, const std::string& user = "",
              const std::string& password = "");
    int port() const { return FPort; }
    std::string url(const std::string& path) const;
    ServerProcess& process() { return FProcess; }

private:
    int FPort = 0;
    ServerProcess FProcess;
};

} // namespace testsupport
