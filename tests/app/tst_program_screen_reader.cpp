// The built program started as a process with a file argument, read from outside as a screen
// reader reads it: on a virtual X display of its own, with a session bus of its own, through
// the AT-SPI accessibility bus. The field labelled "Channel Title" must show the file's title;
// a file that is not well-formed brings up the failure box over the window.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(NIMRA_PROGRAM);
const QString kFixtures = QStringLiteral(NIMRA_FIXTURES_DIR "/ui");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// A process of the test in a process group of its own, ended with the whole group (the bus
// starts the accessibility services as its children).
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { End(); }

    QProcess process;

    void Start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment)
    {
        process.setProcessEnvironment(environment);
        // A test that is itself killed (a time-out) takes the display and the bus with it;
        // the accessibility services leave with their bus.
        process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        process.start(program, arguments);
    }

    // The first line the process writes to standard output, empty when none comes in time.
    QString FirstLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!process.canReadLine() && !deadline.hasExpired() &&
               process.state() != QProcess::NotRunning)
            process.waitForReadyRead(200);
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }

    void End()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
};

struct Node {
    QString service;
    QString path;
};

QList<Node> Children(QDBusConnection& bus, const Node& node)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(node.service, node.path, kAccessible, "GetChildren");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    QList<Node> children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Node child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        children.append(child);
    }
    list.endArray();
    return children;
}

QString Property(QDBusConnection& bus, const Node& node, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
    call << kAccessible << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

QString Text(QDBusConnection& bus, const Node& node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.a11y.atspi.Text"), "GetText");
    call << 0 << -1;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

QString RoleName(QDBusConnection& bus, const Node& node)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(node.service, node.path, kAccessible, "GetRoleName");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

// Every node inside a registered application (its windows and what they hold) whose name is
// `name`. The application itself, one level down, carries the application's name and is not
// looked at.
QList<Node> FindAll(QDBusConnection& bus, const QString& name)
{
    QList<Node> found;
    std::function<void(const Node&, int)> walk = [&](const Node& node, int depth) {
        if (depth > 1 && Property(bus, node, QStringLiteral("Name")) == name)
            found.append(node);
        if (depth > 12)
            return;
        for (const Node& child : Children(bus, node))
            walk(child, depth + 1);
    };
    walk({QStringLiteral("org.a11y.atspi.Registry"),
          QStringLiteral("/org/a11y/atspi/accessible/root")},
         0);
    return found;
}

// The named node of that role ("text" for an edit, "label", "alert message", "frame"...).
std::optional<Node> Find(QDBusConnection& bus, const QString& name, const QString& role)
{
    for (const Node& node : FindAll(bus, name)) {
        if (RoleName(bus, node) == role)
            return node;
    }
    return std::nullopt;
}

} // namespace

class TestProgramScreenReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void titleOfTheFileIsInItsField();
    void malformedFileBringsTheFailureBox();

private:
    // Starts the program on the display and bus with these arguments and connects to the
    // accessibility bus; false when a part did not come up.
    bool StartProgram(const QStringList& arguments);

    QString FXvfb, FDbusDaemon;
    std::unique_ptr<QTemporaryDir> FScratch;
    std::unique_ptr<Child> FDisplay, FBus, FProgram;
    QString FDisplayName, FSessionAddress;
    int FConnections = 0;
};

void TestProgramScreenReader::initTestCase()
{
    FXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    FDbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (FXvfb.isEmpty() || FDbusDaemon.isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        QSKIP("needs Xvfb, dbus-daemon and at-spi2-core (scripts/setup.sh installs them)");
}

void TestProgramScreenReader::init()
{
    FScratch = std::make_unique<QTemporaryDir>();
    QVERIFY(FScratch->isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing of the machine's own session, and the bus sockets in the scratch folder.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), FScratch->path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FScratch->path());

    FDisplay = std::make_unique<Child>();
    FDisplay->Start(FXvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                    environment);
    const QString display = FDisplay->FirstLine(30000);
    QVERIFY2(!display.isEmpty(), "Xvfb gave no display");
    FDisplayName = u':' + display;

    FBus = std::make_unique<Child>();
    FBus->Start(FDbusDaemon, {"--session", "--nofork", "--print-address=1"}, environment);
    FSessionAddress = FBus->FirstLine(30000);
    QVERIFY2(!FSessionAddress.isEmpty(), "dbus-daemon gave no address");
}

void TestProgramScreenReader::cleanup()
{
    FProgram.reset();
    FBus.reset();
    FDisplay.reset();
    FScratch.reset();
}

bool TestProgramScreenReader::StartProgram(const QStringList& arguments)
{
    QProcessEnvironment environment = FBus->process.processEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FDisplayName);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FSessionAddress);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // As if a screen reader were running.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    FProgram = std::make_unique<Child>();
    FProgram->process.setWorkingDirectory(kFixtures);
    FProgram->Start(kProgram, arguments, environment);
    return FProgram->process.waitForStarted(30000);
}

namespace {

// The accessibility bus of the session at address; an unconnected one when it never answers.
QDBusConnection AccessibilityBus(const QString& sessionAddress, int& connections)
{
    const QString name = QStringLiteral("session-%1").arg(++connections);
    QDBusConnection session = QDBusConnection::connectToBus(sessionAddress, name);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(call, QDBus::Block, 20000);
    const QString address =
        reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    return QDBusConnection::connectToBus(address, QStringLiteral("a11y-%1").arg(connections));
}

} // namespace

void TestProgramScreenReader::titleOfTheFileIsInItsField()
{
    QVERIFY(StartProgram({"subscription.xml"}));
    QDBusConnection bus = AccessibilityBus(FSessionAddress, FConnections);
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));

    // The load is queued behind the window's showing: poll until the field holds text.
    QString shown;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && FProgram->process.state() == QProcess::Running) {
        if (auto field = Find(bus, QStringLiteral("Channel Title"), QStringLiteral("text"))) {
            shown = Text(bus, *field);
            if (!shown.isEmpty())
                break;
        }
        QThread::msleep(200);
    }
    QCOMPARE(shown, QStringLiteral("Members Only"));
}

void TestProgramScreenReader::malformedFileBringsTheFailureBox()
{
    QVERIFY(StartProgram({"malformed.xml"}));
    QDBusConnection bus = AccessibilityBus(FSessionAddress, FConnections);
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));

    // The failure box is a window of its own, named by its caption.
    bool boxShown = false;
    bool windowShown = false;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && FProgram->process.state() == QProcess::Running) {
        boxShown = Find(bus, QStringLiteral("Nimra Channel Administrator"),
                        QStringLiteral("alert message"))
                       .has_value();
        if (boxShown) {
            windowShown = !FindAll(bus, QStringLiteral("Nimra - Channel Administrator")).isEmpty();
            break;
        }
        QThread::msleep(200);
    }
    QVERIFY(boxShown);
    QVERIFY(windowShown);
}

QTEST_GUILESS_MAIN(TestProgramScreenReader)
#include "tst_program_screen_reader.moc"
