/*
 * Runs real SSH, FTP and web servers on loopback for tests, with the file, shell and certificate
 * helpers they need. Each server class takes a port from FreePort, writes its configuration into
 * the scratch folder and hands a command line to ServerProcess, which forks, waits until the port
 * accepts and later kills the whole process tree. SSH and FTP logins share one system account,
 * whose password a separate shell process sets and locks again. The scratch folder must outlive
 * the servers, because their keys, configuration and logs live in it.
 */
#include "ServerProcess.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// Makes text one literal shell word. A single quote cannot be escaped inside single quotes, so the
// word is closed, an escaped quote added and the word reopened: a'b becomes 'a'\''b'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        // A process may end between the listing and this open; the line then stays empty and the
        // entry is skipped.
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself hold spaces or parentheses, so
        // fields are counted from the last one. From "812 (a (b) c) S 640 ..." the text after
        // close + 2 is "S 640 ...", giving parent 640.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            children.push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    return children;
}

} // namespace

ScratchDir::ScratchDir()
{
    char name[] = "/tmp/nimra-publish-XXXXXX";
    if (!::mkdtemp(name))
        throw std::runtime_error("no scratch folder");
    FRoot = name;
    // The servers' user must reach the folders inside.
    ::chmod(name, 0755);
}

ScratchDir::~ScratchDir()
{
    Shell("rm -rf " + Quote(FRoot));
}

// Waits for the command and returns its exit code, or -1 if a signal ended it or it could not be
// run. The text goes through a shell, so paths need Quote.
int Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces the whole file. The stream is closed on return, so a server started next reads the full
// contents.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    while (dirent* entry = folder ? ::readdir(folder) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (folder)
        ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The socket
// is closed before returning so that the server can bind the port itself.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool PublishUser::Available()
{
    // Root is needed to set the account's password and to give files to it.
    return ::geteuid() == 0 && ::getpwnam(kName) != nullptr;
}

namespace {

// The guard of one login. Under a file lock it adds its process id to the holders of the
// password (setting a fresh one when no holder is alive), prints the password, and waits for
// its input to end; then it removes itself and locks the password when no holder is left.
// Holders that died without a word are passed over by the next one that looks.
const char* const kLoginGuard = R"(
user=$1; state=/run/nimra-publish-test.holders; umask 077
exec 9>>/run/nimra-publish-test.lock
alive() { for p in $1; do kill -0 "$p" 2>/dev/null && printf '%s ' "$p"; done; }
flock 9
{ read -r password holders < "$state"; } 2>/dev/null
holders=$(alive "$holders")
if [ -z "$holders" ]; then
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  printf '%s:%s\n' "$user" "$password" | chpasswd || exit 1
fi
printf '%s %s%s\n' "$password" "$holders" "$$" > "$state"
flock -u 9
printf '%s\n' "$password"
exec 1>/dev/null
while read -r _; do :; done
flock 9
{ read -r password holders < "$state"; } 2>/dev/null
rest=""
for p in $(alive "$holders"); do [ "$p" != "$$" ] && rest="$rest$p "; done
if [ -z "$rest" ]; then
  passwd -q -l "$user" >/dev/null 2>&1
  rm -f "$state"
else
  printf '%s %s\n' "$password" "$rest" > "$state"
fi
)";

} // namespace

PublishUser::Login::Login()
{
    // Close-on-exec matters for the write end of input: if the guard or a server started later
    // kept a copy, the guard would never see its input end and would never lock the password. dup2
    // clears the flag on the guard's own descriptors 0 and 1.
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the login's guard");
    FGuard = ::fork();
    if (FGuard == 0) {
        // A session of its own: a kill of the test's process group leaves it to clean up.
        ::setsid();
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::execl("/bin/sh", "sh", "-c", kLoginGuard, "guard", kName, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // Nothing is ever written here; holding it open is the message. The kernel closes it even when
    // the test process is killed, so the guard cleans up then as well.
    FHold = input[1];
    char buffer[64];
    ssize_t got = 0;
    // Ends when the guard points its output at /dev/null, right after printing the password, or
    // when it exits early.
    while ((got = ::read(output[0], buffer, sizeof buffer)) > 0)
        FPassword.append(buffer, static_cast<std::size_t>(got));
    ::close(output[0]);
    while (!FPassword.empty() && (FPassword.back() == '\n' || FPassword.back() == '\r'))
        FPassword.pop_back();
    if (FPassword.empty())
        throw std::runtime_error("the login's guard set no password");
}

// The pipe has to be closed before the wait, since the guard reads until its input ends; the other
// way round both would wait for ever. The wait lets it finish locking before the test process goes
// on.
PublishUser::Login::~Login()
{
    ::close(FHold);
    if (FGuard > 0)
        ::waitpid(FGuard, nullptr, 0);
}

void PublishUser::Own(const std::string& path)
{
    Shell(std::string("chown -R ") + kName + " " + Quote(path));
}

ServerProcess::~ServerProcess()
{
    Stop();
}

// Returns once the server is ready: when the port accepts if port is above 0, otherwise when
// readyPath exists. argv[0] must be a full path, as execv does not search PATH, and the server
// must stay in the foreground, because an exit of the started process counts as a failed start.
void ServerProcess::Start(const std::vector<std::string>& argv, const std::string& logFile,
                          int port, const std::string& readyPath)
{
    // Built before the fork, so that the child allocates nothing: in a program with threads,
    // another thread may have held the allocator's lock at that moment.
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Linux ties the parent-death signal to the thread that forks, so call this from a thread that
    // lives as long as the server.
    FPid = ::fork();
    if (FPid == 0) {
        // A test that dies without its destructors takes its servers with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(log, 1);
        ::dup2(log, 2);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port > 0 ? !Accepts(port) : !FileExists(readyPath)) {
        int status = 0;
        // Reaping without blocking reports a bad configuration or a failed exec (exit code 127) at
        // once, with the log in the message, instead of after 20 seconds.
        if (::waitpid(FPid, &status, WNOHANG) == FPid ||
            std::chrono::steady_clock::now() > deadline) {
            FPid = -1;
            throw std::runtime_error(argv[0] + " did not start: " + ReadFile(logFile));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Children go first: once their parent is dead they are handed to another process and ChildrenOf
// can no longer find them. Clearing FPid makes a second call, such as the destructor's, do
// nothing.
void ServerProcess::Stop()
{
    if (FPid <= 0)
        return;
    Resume();
    KillChildren();
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
}

void ServerProcess::KillChildren()
{
    // Walks the tree below the server but leaves the server itself running. Each process's
    // children are listed before it is killed: with 110 under the server and 111 under 110, 111
    // joins the list first, then 110 dies, then 111.
    std::vector<pid_t> pending = ChildrenOf(FPid);
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const auto more = ChildrenOf(pid);
        pending.insert(pending.end(), more.begin(), more.end());
        ::kill(pid, SIGKILL);
    }
}

void ServerProcess::Pause()
{
    // Stops only the main process. The kernel still completes connections to its listening port,
    // so clients connect but get no answer until Resume.
    if (FPid > 0)
        ::kill(FPid, SIGSTOP);
}

void ServerProcess::Resume()
{
    if (FPid > 0)
        ::kill(FPid, SIGCONT);
}

SshServer::SshServer(const ScratchDir& dir) : FFolder(dir.path("sshd")), FPort(FreePort())
{
    ::mkdir(FFolder.c_str(), 0755);
    ::mkdir("/run/sshd", 0755); // sshd's privilege separation folder
    Shell("ssh-keygen -q -t ed25519 -N '' -f " + Quote(FFolder + "/host_key"));
    // StrictModes is off because sshd would otherwise refuse a key file below the world-writable
    // /tmp. ForceCommand gives each session SFTP, never a shell, and AllowUsers admits just the
    // one test account.
    WriteFile(FFolder + "/sshd_config",
              "ListenAddress 127.0.0.1\nListenAddress ::1\n"
              "Port " +
                  std::to_string(FPort) +
                  "\n"
                  "HostKey " +
                  FFolder +
                  "/host_key\n"
                  "PidFile " +
                  FFolder +
                  "/sshd.pid\n"
                  "AuthorizedKeysFile " +
                  FFolder +
                  "/authorized_keys\n"
                  "StrictModes no\nUsePAM no\nPasswordAuthentication yes\n"
                  "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                  "AllowUsers " +
                  PublishUser::kName +
                  "\n"
                  "Subsystem sftp internal-sftp\nForceCommand internal-sftp\n");
    // -D keeps sshd in the foreground, as Start requires, and -e sends its messages to stderr,
    // which Start redirects into the file that log() reads.
    FProcess.Start({"/usr/sbin/sshd", "-D", "-e", "-f", FFolder + "/sshd_config"},
                   FFolder + "/sshd.log", FPort);
}

// Replaces the earlier contents, so after a second call only the newer key is accepted.
void SshServer::Authorize(const std::string& publicKeyLine)
{
    // sshd reads the file at each login.
    WriteFile(FFolder + "/authorized_keys", publicKeyLine + "\n");
}

std::string SshServer::hostKeyLine() const
{
    std::string line = ReadFile(FFolder + "/host_key.pub");
    // "ssh-ed25519 AAAA... root@host": the comment is no part of a known hosts entry.
    const auto second = line.find(' ', line.find(' ') + 1);
    return line.substr(0, second);
}

std::string SshServer::log() const
{
    return ReadFile(FFolder + "/sshd.log");
}

std::string SshServer::hostFingerprint() const
{
    // Shell returns just an exit code, so the output goes through a file. Its second word is the
    // fingerprint, as in "256 SHA256:... comment (ED25519)".
    const std::string out = FFolder + "/fingerprint";
    Shell("ssh-keygen -l -E sha256 -f " + Quote(FFolder + "/host_key.pub") + " > " + Quote(out));
    std::istringstream words(ReadFile(out));
    std::string bits, fingerprint;
    words >> bits >> fingerprint;
    return fingerprint;
}

TestCertificates::TestCertificates(const ScratchDir& dir)
    : caFile(dir.path("ca.pem")), certFile(dir.path("server.pem")), keyFile(dir.path("server.key"))
{
    const std::string d = Quote(dir.root());
    // Makes a CA, then a server key and request, then signs the request with the CA; && stops at
    // the first failing step. The address goes into subjectAltName, where TLS clients look for it,
    // through the extension file, since signing does not copy extensions from the request by
    // default.
    Shell("cd " + d +
          " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2"
          " -subj '/CN=Publish Test CA' 2>/dev/null"
          " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr"
          " -subj '/CN=127.0.0.1' 2>/dev/null"
          " && printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext"
          " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
          " -out server.pem -days 2 -extfile server.ext 2>/dev/null");
}

FtpServer::FtpServer(const ScratchDir& dir, const std::string& root, const TestCertificates& tls,
                     bool tls13Only)
    : FPort(FreePort())
{
    const std::string folder = dir.path("vsftpd");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/empty").c_str(), 0755);
    // Logins and their data connections must use TLS, but a data connection need not resume the
    // control connection's session. background=NO keeps the process that Start forked as the
    // server itself.
    WriteFile(folder + "/vsftpd.conf",
              "listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=127.0.0.1\n"
              "listen_port=" +
                  std::to_string(FPort) +
                  "\n"
                  "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
                  "local_root=" +
                  root +
                  "\n"
                  // No such PAM service: PAM falls back to "other", plain passwords without
                  // the shell check of vsftpd's own service.
                  "pam_service_name=nimra-publish-test\n"
                  "secure_chroot_dir=" +
                  folder +
                  "/empty\n"
                  "ssl_enable=YES\nallow_anon_ssl=NO\nforce_local_data_ssl=YES\n"
                  "force_local_logins_ssl=YES\nssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\n"
                  "require_ssl_reuse=NO\nssl_ciphers=HIGH\n"
                  "rsa_cert_file=" +
                  tls.certFile + "\nrsa_private_key_file=" + tls.keyFile +
                  "\n"
                  "pasv_enable=YES\npasv_address=127.0.0.1\n"
                  "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                  "xferlog_enable=YES\nvsftpd_log_file=" +
                  folder + "/vsftpd.log\n");
    std::vector<std::string> argv = {"/usr/sbin/vsftpd", folder + "/vsftpd.conf"};
    if (tls13Only) {
        // vsftpd 3.0 has no switch for it; OpenSSL's own configuration has.
        WriteFile(folder + "/openssl.cnf", "openssl_conf = init\n[init]\nssl_conf = ssl\n"
                                           "[ssl]\nsystem_default = tls\n"
                                           "[tls]\nMinProtocol = TLSv1.3\n");
        // env sets the variable for this server alone and then becomes vsftpd in the same process,
        // so FPid still names the server.
        argv.insert(argv.begin(), {"/usr/bin/env", "OPENSSL_CONF=" + folder + "/openssl.cnf"});
    }
    FProcess.Start(argv, folder + "/stderr.log", FPort);
    FLog = folder + "/vsftpd.log";
}

WebServer::WebServer(const ScratchDir& dir, const std::string& root, const std::string& user,
                     const std::string& password)
    : FPort(FreePort())
{
    // The port in the name lets several web servers share one scratch folder.
    const std::string folder = dir.path("lighttpd-" + std::to_string(FPort));
    ::mkdir(folder.c_str(), 0755);
    std::string config = "server.document-root = \"" + root +
                         "\"\n"
                         "server.bind = \"127.0.0.1\"\nserver.port = " +
                         std::to_string(FPort) +
                         "\n"
                         "server.errorlog = \"" +
                         folder +
                         "/error.log\"\n"
                         "mimetype.assign = (\".xml\" => \"application/xml\")\n"
                         // A publish reads back at once what it wrote: no second of stat cache.
                         "server.stat-cache-engine = \"disable\"\n";
    // Without a user this is a plain file server. With one, WebDAV is on, and methods other than
    // GET and HEAD need the login: GET /a.xml is open, PUT /a.xml asks for the password, and PUT
    // /closed/a.xml is refused even with it.
    if (!user.empty()) {
        WriteFile(folder + "/users", user + ":" + password + "\n");
        config += "server.modules = (\"mod_webdav\", \"mod_auth\", \"mod_authn_file\")\n"
                  "webdav.activate = \"enable\"\nwebdav.is-readonly = \"disable\"\n"
                  "auth.backend = \"plain\"\n"
                  "auth.backend.plain.userfile = \"" +
                  folder +
                  "/users\"\n"
                  "$HTTP[\"request-method\"] !~ \"^(GET|HEAD)$\" {\n"
                  "  auth.require = (\"\" => (\"method\" => \"basic\", \"realm\" => \"publish\","
                  " \"require\" => \"valid-user\"))\n}\n"
                  // A folder the server refuses to write, as a server would for another user.
                  "$HTTP[\"url\"] =~ \"^/closed/\" {\n  webdav.is-readonly = \"enable\"\n}\n";
    }
    WriteFile(folder + "/lighttpd.conf", config);
    FProcess.Start({"/usr/sbin/lighttpd", "-D", "-f", folder + "/lighttpd.conf"},
                   folder + "/stderr.log", FPort);
}

std::string FtpServer::log() const
{
    return ReadFile(FLog);
}

std::string WebServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

} // namespace testsupport

// The first call starts the guard and later calls reuse its password. The static object is
// destroyed at normal program exit, which releases this process's hold on the account; if its
// constructor throws, the next call tries again.
const std::string& testsupport::PublishUser::Password()
{
    static const Login login;
    return login.password();
}
