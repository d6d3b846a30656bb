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

QTEST_GUILESS_MAIN(TestEditorProcess)
#include "tst_editor_process.moc"
