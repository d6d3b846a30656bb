// The editor program itself, started as a user starts it and played through its window by
// a driver loaded into it: what only the whole process can show, such as how soon it ends.
#include "HttpTestServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <chrono>

using testsupport::HttpReply;
using testsupport::HttpTestServer;

class TestEditorProcess : public QObject {
    Q_OBJECT

private slots:
    void endsSoonAfterCancelThenExit();
    void startsWithAFileOnAScaledScreen_data();
    void startsWithAFileOnAScaledScreen();
};

// The server accepts the check's request and never answers. After Cancel in the check's box
// and Exit, nothing may keep the process alive: not the request, not a worker waiting on it.
void TestEditorProcess::endsSoonAfterCancelThenExit()
{
    HttpTestServer server;
    server.setResponse(HttpReply::hang());

    QProcess editor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NIMRA_EDITOR_DRIVER));
    environment.insert(QStringLiteral("NIMRA_DRIVE_URL"),
                       QString::fromStdString(server.url("/pics/silent.jpg")));
    editor.setProcessEnvironment(environment);
    editor.setProcessChannelMode(QProcess::SeparateChannels);
    editor.start(QStringLiteral(NIMRA_EDITOR_BINARY), {});
    QVERIFY2(editor.waitForStarted(10000), qPrintable(editor.errorString()));

    QByteArray said;
    const auto heard = [&](const char* step) {
        said += editor.readAllStandardOutput();
        return said.split('\n').contains(QByteArray(step));
    };
    // Start-up brings up the help panel's browser engine: slow on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(heard("exit") || editor.state() == QProcess::NotRunning, 60000);
    QVERIFY2(heard("exit"), said.constData());
    QVERIFY(server.requestCount() >= 1);

    QElapsedTimer sinceExit;
    sinceExit.start();
    QTRY_VERIFY_WITH_TIMEOUT(editor.state() == QProcess::NotRunning, 2000);
    qInfo("the process ended %lld ms after Exit was pressed", sinceExit.elapsed());
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 0);
    QVERIFY(server.waitForClosed(1, std::chrono::seconds(1)));
}

void TestEditorProcess::startsWithAFileOnAScaledScreen_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("200 %") << QStringLiteral("2");
    QTest::newRow("150 %") << QStringLiteral("1.5");
}

// Started with a file on a scaled screen, twenty times: each start shows the file in the
// active window and ends by Exit, never by a signal.
void TestEditorProcess::startsWithAFileOnAScaledScreen()
{
    QFETCH(QString, scale);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NIMRA_EDITOR_DRIVER));
    environment.insert(QStringLiteral("NIMRA_DRIVE_START"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    for (int start = 1; start <= 20; ++start) {
        QProcess editor;
        editor.setProcessEnvironment(environment);
        editor.setProcessChannelMode(QProcess::SeparateChannels);
        editor.start(QStringLiteral(NIMRA_EDITOR_BINARY),
                     {QStringLiteral(NIMRA_FIXTURES_DIR "/ui/images_bAc.xml")});
        QVERIFY2(editor.waitForStarted(10000), qPrintable(editor.errorString()));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += editor.readAllStandardOutput(), editor.state() == QProcess::NotRunning),
            60000);
        said += editor.readAllStandardOutput();
        const QByteArray errors = editor.readAllStandardError();
        QVERIFY2(editor.exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("start %1 ended by signal: %2")
                                .arg(start)
                                .arg(QString::fromLocal8Bit(errors))));
        QCOMPARE(editor.exitCode(), 0);
        QCOMPARE(said, QByteArray("loaded\nexit\n"));
    }
}

QTEST_GUILESS_MAIN(TestEditorProcess)
#include "tst_editor_process.moc"
