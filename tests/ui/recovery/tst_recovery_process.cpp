// Unsaved work that survives a crash: the real editor is changed, killed with SIGKILL and
// started again, and what it recovers saves to the bytes that a normal Save of the same
// changes writes.
#include "HttpTestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

const char* const kFixture = NIMRA_FIXTURES_DIR "/ui/images_bAc.xml";

QByteArray Bytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// One run of the editor with the driver and a script.
class EditorRun {
public:
    EditorRun(const QString& dataHome, const QString& url, const QString& script,
              const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NIMRA_RECOVERY_DRIVER));
        environment.insert(QStringLiteral("NIMRA_RECOVERY_SCRIPT"), script);
        environment.insert(QStringLiteral("NIMRA_DRIVE_URL"), url);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(NIMRA_EDITOR_BINARY), arguments);
    }
    ~EditorRun()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    // Whether the driver has printed this line (a step done, or what a question asked).
    bool Said(const QByteArray& line)
    {
        FOutput += FProcess.readAllStandardOutput();
        return FOutput.split('\n').contains(line);
    }
    bool SaidStarting(const QByteArray& start)
    {
        FOutput += FProcess.readAllStandardOutput();
        for (const QByteArray& line : FOutput.split('\n'))
            if (line.startsWith(start))
                return true;
        return false;
    }
    QByteArray Output() const { return FOutput; }
    QProcess& Process() { return FProcess; }

private:
    QProcess FProcess;
    QByteArray FOutput;
};

// The copies of unsaved work under a data folder (their recovery.txt).
QStringList Copies(const QString& dataHome)
{
    QStringList found;
    QDirIterator it(dataHome, {QStringLiteral("recovery.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

class TestRecoveryProcess : public QObject {
    Q_OBJECT

private slots:
    void killedWorkComesBackAsANormalSaveWritesIt();

private:
    // Changes the file in a new editor, waits for its copy and kills it.
    void ChangeAndKill(const QString& dataHome, const QString& url, const QString& file);
};

void TestRecoveryProcess::ChangeAndKill(const QString& dataHome, const QString& url,
                                        const QString& file)
{
    EditorRun run(dataHome, url, QStringLiteral("change,settle,wait"), {file});
    QTRY_VERIFY_WITH_TIMEOUT(run.Said("wait") || run.Process().state() == QProcess::NotRunning,
                             90000);
    QVERIFY2(run.Said("wait"), run.Output().constData());
    QTRY_VERIFY_WITH_TIMEOUT(!Copies(dataHome).isEmpty(), 20000);
    ::kill(static_cast<pid_t>(run.Process().processId()), SIGKILL);
    QVERIFY(run.Process().waitForFinished(10000));
    QCOMPARE(run.Process().exitStatus(), QProcess::CrashExit);
    QCOMPARE(Copies(dataHome).size(), 1);
}

void TestRecoveryProcess::killedWorkComesBackAsANormalSaveWritesIt()
{
    HttpTestServer server;
    server.setResponse(HttpReply::status(200));
    const QString url = QString::fromStdString(server.url("/pics/summit.jpg"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    const QString normal = dir.filePath(QStringLiteral("normal.xml"));
    const QString crashed = dir.filePath(QStringLiteral("crashed.xml"));
    QVERIFY(QFile::copy(QString::fromUtf8(kFixture), normal));
    QVERIFY(QFile::copy(QString::fromUtf8(kFixture), crashed));

    {
        // The same changes saved as usual.
        EditorRun run(dataHome, url, QStringLiteral("change,settle,save,exit"), {normal});
        QVERIFY(run.Process().waitForFinished(120000));
        QCOMPARE(run.Process().exitCode(), 0);
        QVERIFY2(run.Said("exit"), run.Output().constData());
        QVERIFY(Copies(dataHome).isEmpty());
    }
    const QByteArray expected = Bytes(normal);
    QVERIFY(expected != Bytes(QString::fromUtf8(kFixture)));

    ChangeAndKill(dataHome, url, crashed);
    {
        EditorRun run(dataHome, url, QStringLiteral("answer-yes,save,exit"));
        QVERIFY(run.Process().waitForFinished(120000));
        QCOMPARE(run.Process().exitCode(), 0);
        QVERIFY2(run.SaidStarting("asked: Unsaved changes to " + crashed.toLocal8Bit() + " from "),
                 run.Output().constData());
        QVERIFY2(run.Output().contains(" were found. Recover them?\n"), run.Output().constData());
    }
    QCOMPARE(Bytes(crashed), expected);
    QVERIFY(Copies(dataHome).isEmpty());

    // No drops the copy; a file named on the command line then loads without a question.
    QVERIFY(QFile::remove(crashed) && QFile::copy(QString::fromUtf8(kFixture), crashed));
    ChangeAndKill(dataHome, url, crashed);
    {
        EditorRun run(dataHome, url, QStringLiteral("answer-no,exit"), {normal});
        QVERIFY(run.Process().waitForFinished(120000));
        QCOMPARE(run.Process().exitCode(), 0);
        QVERIFY2(run.Said("exit"), run.Output().constData());
    }
    QVERIFY(Copies(dataHome).isEmpty());
    QVERIFY(QDir(dataHome).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() <= 1);
    QCOMPARE(Bytes(crashed), Bytes(QString::fromUtf8(kFixture)));
}

QTEST_GUILESS_MAIN(TestRecoveryProcess)
#include "tst_recovery_process.moc"
