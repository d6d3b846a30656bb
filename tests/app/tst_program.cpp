// The built program started as a process: what it prints, where, and its exit code. --help and
// --version must answer without any display; a start with a file name that names no file says
// so on standard error and goes on into the editor.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(NIMRA_PROGRAM);
const QString kFixtures = QStringLiteral(NIMRA_FIXTURES_DIR "/ui");

// Nothing that could lead the toolkit to a display.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

QProcessEnvironment Offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return environment;
}

// The program runs in a process group of its own, so that the browser engine's helper
// processes end with it when the test ends it.
void StartInOwnGroup(QProcess& process, const QStringList& arguments,
                     const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(kFixtures);
    // A test that is itself killed (a time-out) takes the program with it.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start(kProgram, arguments);
}

void EndGroup(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(-pid_t(process.processId()), SIGKILL);
    process.waitForFinished(10000);
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void wrongOptionIsRefused_data();
    void wrongOptionIsRefused();
    void missingFileIsReportedAndTheEditorStarts();
};

void TestProgram::answersWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("output"); // a regular expression for the whole of standard output
    QTest::newRow("--version") << "--version"
                               << "^channel-administrator " NIMRA_PROJECT_VERSION "\\n$";
    QTest::newRow("-v") << "-v"
                        << "^channel-administrator " NIMRA_PROJECT_VERSION "\\n$";
    QTest::newRow("--help")
        << "--help"
        << "^Usage: channel-administrator \\[options\\] \\[FILE\\]\\n(.|\\n)*--version(.|\\n)*$";
}

void TestProgram::answersWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, output);
    QProcess process;
    StartInOwnGroup(process, {option}, WithoutDisplay());
    QVERIFY2(process.waitForFinished(60000), "the program did not end by itself");
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(QRegularExpression(output).match(out).hasMatch(), qPrintable(out));
    QVERIFY2(err.isEmpty(), qPrintable(err));
}

void TestProgram::wrongOptionIsRefused_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("offscreen") << true << QStringList{"--bogus"} << "Unknown option 'bogus'.";
    // The toolkit cannot start here: the answer must come before it.
    QTest::newRow("without display")
        << false << QStringList{"--bogus"} << "Unknown option 'bogus'.";
    QTest::newRow("without display, beside a file and a toolkit option")
        << false << QStringList{"-reverse", "channel.xml", "-x"} << "Unknown option 'x'.";
    QTest::newRow("without display, a toolkit option without its value")
        << false << QStringList{"-platform"} << "Missing value after '-platform'.";
}

void TestProgram::wrongOptionIsRefused()
{
    QFETCH(bool, display);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QProcess process;
    StartInOwnGroup(process, arguments, display ? Offscreen() : WithoutDisplay());
    const bool ended = process.waitForFinished(60000);
    EndGroup(process);
    QVERIFY2(ended, "the program went on with an unknown option");
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(err, QStringLiteral("channel-administrator: %1\n"
                                 "Try 'channel-administrator --help' for more information.\n")
                      .arg(error));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestProgram::missingFileIsReportedAndTheEditorStarts()
{
    QProcess process;
    StartInOwnGroup(process, {"no_such_channel.xml"}, Offscreen());
    QVERIFY(process.waitForStarted(30000));
    const QString expected =
        QStringLiteral("channel-administrator: no_such_channel.xml: no such file\n");
    QString err;
    QElapsedTimer waited;
    waited.start();
    while (!err.contains(expected) && process.state() == QProcess::Running &&
           waited.elapsed() < 60000) {
        process.waitForReadyRead(500);
        err += QString::fromLocal8Bit(process.readAllStandardError());
    }
    // The editor is up behind the message: it is still running when the message is in.
    const bool running = process.state() == QProcess::Running;
    EndGroup(process);
    err += QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(err.contains(expected), qPrintable(err));
    QVERIFY2(running, qPrintable(err));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
