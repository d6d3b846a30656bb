// The hand-over of a test button's address to the desktop's real opener, xdg-open, on a
// display of its own: a stand-in xdg-open first on PATH succeeds or fails as a real one does,
// and what the editor learns of it is read from a runner.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestAddressOpener : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
            QSKIP("xvfb-run is not installed");
    }

    void whatTheOpenerSaysIsReported_data()
    {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<QString>("expected");
        QTest::newRow("opened") << QByteArray("exit 0") << "opened";
        QTest::newRow("no program, said on stderr")
            << QByteArray("echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3")
            << "failed: xdg-open: no method available for opening 'http://example.com/a%20b.jpg'";
        QTest::newRow("no program, silent")
            << QByteArray("exit 3") << "failed: no program on this computer opens such addresses";
        QTest::newRow("the program failed")
            << QByteArray("exit 4") << "failed: the program that should open it failed";
        QTest::newRow("killed") << QByteArray("kill -9 $$") << "failed: xdg-open ended abnormally";
        // One that stays with the program it started has handed the address over.
        QTest::newRow("still running after the watch")
            << QByteArray("sleep 30; exit 4") << "opened";
    }

    void whatTheOpenerSaysIsReported()
    {
        QFETCH(QByteArray, opener);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QFile script(bin + QStringLiteral("/xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + opener + "\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

        QCOMPARE(Run(bin + u':' + qEnvironmentVariable("PATH"), "http://example.com/a b.jpg"),
                 expected);
    }

    // Without xdg-open Qt's own opener looks for a browser, finds none here, and says so.
    void withoutAnOpenerNoProgramIsFound()
    {
        QTemporaryDir empty;
        QCOMPARE(Run(empty.path(), "http://example.com/a.jpg"),
                 QStringLiteral("failed: no program on this computer opens such addresses"));
    }

private:
    // The runner on a display of its own, the opener looked up on path.
    static QString Run(const QString& path, const char* address)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char* name : {"DISPLAY", "BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::SeparateChannels);
        run.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("env"), QStringLiteral("PATH=") + path,
                   QStringLiteral(NIMRA_ADDRESS_OPENER_RUNNER), QString::fromLatin1(address)});
        if (!run.waitForFinished(60000))
            return QStringLiteral("<the runner did not finish>");
        return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
    }
};

QTEST_GUILESS_MAIN(TestAddressOpener)
#include "tst_address_opener.moc"
