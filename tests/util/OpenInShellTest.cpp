/*
 * Checks that text given to OpenInShell comes out as one complete, properly encoded URL and is not
 * interpreted by a shell. Most tests stay in this process: handlers registered with
 * QDesktopServices catch the URL in a list that is emptied before each row. Such handlers do not
 * reach into another process, so the last test starts a runner program on a virtual display and
 * reads what a substitute opener wrote to disk.
 */
#include "util/uGlobals.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <string>

// Stands in for the desktop's opener: under the offscreen platform nothing would open,
// so the URLs handed over are caught here instead.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In the order of the calls; the tests check the count as well as the content.
    QList<QUrl> urls;
public slots:
    // Has to remain a slot of this name taking a QUrl: Qt calls it by name through the
    // meta-object, so a mismatch shows only at run time.
    void open(const QUrl& url) { urls.append(url); }
};

class TestOpenInShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Handlers are registered per scheme. A row with another scheme, such as https, would pass
        // the catcher by, so it needs an entry here and in cleanupTestCase.
        for (const char* scheme : {"http", "file", "mailto"}) {
            QDesktopServices::setUrlHandler(scheme, &catcher_, "open");
        }
    }
    void cleanupTestCase()
    {
        // The handlers are global to the process and point at catcher_, so they are removed while
        // it still exists.
        for (const char* scheme : {"http", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // QtTest runs this before each data row, so a count of 1 means one URL from that row alone.
    void init() { catcher_.urls.clear(); }

    void handsTheTextOverAsOneUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("plain address")
            << "http://example.com/pics/a.jpg" << QByteArray("http://example.com/pics/a.jpg");
        QTest::newRow("query kept") << "http://example.com/show?img=a.jpg&size=large"
                                    << QByteArray("http://example.com/show?img=a.jpg&size=large");
        QTest::newRow("port kept")
            << "http://127.0.0.1:8080/a.jpg" << QByteArray("http://127.0.0.1:8080/a.jpg");
        QTest::newRow("blank encoded") << "http://example.com/my pics/a.jpg"
                                       << QByteArray("http://example.com/my%20pics/a.jpg");
        // An existing escape must not be encoded again, which would turn %20 into %2520.
        QTest::newRow("escape kept") << "http://example.com/my%20pics/a.jpg"
                                     << QByteArray("http://example.com/my%20pics/a.jpg");
        QTest::newRow("surrounding blanks dropped")
            << "  http://example.com/a.jpg \t" << QByteArray("http://example.com/a.jpg");
        // Text without a scheme is taken as a web address, while the absolute path in the next row
        // becomes a file URL.
        QTest::newRow("bare host name")
            << "www.example.com/a.jpg" << QByteArray("http://www.example.com/a.jpg");
        QTest::newRow("local document")
            << "/tmp/channel files/x.xml" << QByteArray("file:///tmp/channel%20files/x.xml");
        QTest::newRow("mail address")
            << "mailto:channels@example.com" << QByteArray("mailto:channels@example.com");

        // The shell once took at most 255 characters; nothing limits the length now.
        const QString path256 = QString(256 - 19, QLatin1Char('b'));
        QTest::newRow("256 characters")
            << "http://example.com/" + path256 << ("http://example.com/" + path256).toLatin1();
        const QString path10k = QString(10000 - 19, QLatin1Char('c'));
        QTest::newRow("10,000 characters")
            << "http://example.com/" + path10k << ("http://example.com/" + path10k).toLatin1();
    }

    void handsTheTextOverAsOneUrl()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        OpenInShell(text.toStdString());
        // Checked before first(), which must not be called on an empty list; QCOMPARE leaves the
        // function when it fails.
        QCOMPARE(catcher_.urls.size(), 1);
        // The encoded bytes are compared because a decoded form would hide whether a blank became
        // %20.
        QCOMPARE(catcher_.urls.first().toEncoded(), expected);
    }

    void emptyOrBlankTextOpensNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
    }

    void emptyOrBlankTextOpensNothing()
    {
        QFETCH(QString, text);
        // Turns an escaping exception into a failure of this row instead of the end of the whole
        // run.
        try {
            OpenInShell(text.toStdString());
        } catch (...) {
            QFAIL("OpenInShell let an exception out");
        }
        QCOMPARE(catcher_.urls.size(), 0);
    }

    // Were the text ever put on a command line, these would create the marker file.
    void shellSyntaxStaysInsideTheUrl_data()
    {
        // %1 is replaced by the path of the marker file.
        QTest::addColumn<QString>("suffix");
        QTest::newRow("separator") << QStringLiteral(";touch %1");
        QTest::newRow("substitution") << QStringLiteral("$(touch %1)");
        QTest::newRow("backquotes") << QStringLiteral("`touch %1`");
        QTest::newRow("and") << QStringLiteral("&&touch %1");
        // Closes an open single or double quote, whichever a command line might have put around
        // the text.
        QTest::newRow("quote break") << QStringLiteral("'\";touch %1;'");
    }

    void shellSyntaxStaysInsideTheUrl()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString marker = dir.filePath("opened-by-shell");
        const QString text = "http://example.com/a.jpg" + suffix.arg(marker);

        OpenInShell(text.toStdString());

        QCOMPARE(catcher_.urls.size(), 1);
        const QUrl url = catcher_.urls.first();
        QCOMPARE(url.host(), QStringLiteral("example.com"));
        // Decoding undoes the percent-encoding, so the path can be compared with the raw suffix.
        // The suffixes contain no "?" or "#", which would end the path early.
        QCOMPARE(url.path(QUrl::FullyDecoded), "/a.jpg" + suffix.arg(marker));
    }

    // The same texts through the desktop's real opener: a display of its own, and a
    // stand-in xdg-open first on PATH that records its arguments. Had the text been put
    // on a command line, the opener would get a cut-off address and the marker would exist.
    void theRealOpenerGetsTheWholeTextAsOneArgument()
    {
        const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath("bin"), records = dir.filePath("records");
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(records));
        QFile opener(bin + "/xdg-open");
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // Writes the argument count on the first line and each argument after it. The record
        // starts under a hidden name and is renamed when complete, .open.a1B2c3 to open.a1B2c3 for
        // example, so the test, which looks for "open.*", never reads a half-written one.
        opener.write("#!/bin/sh\n"
                     "record=$(mktemp \"$NIMRA_OPENER_RECORDS/.open.XXXXXX\") || exit 1\n"
                     "{ printf '%s\\n' \"$#\"; printf '%s\\n' \"$@\"; } > \"$record\"\n"
                     "mv \"$record\" \"$NIMRA_OPENER_RECORDS/open.${record##*.open.}\"\n");
        // Closing flushes the script and lets it run: Linux refuses to execute a file that is open
        // for writing.
        opener.close();
        QVERIFY(opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner));

        const QStringList suffixes = {";touch %1", "$(touch %1)", "`touch %1`", "&&touch %1",
                                      "'\";touch %1;'"};
        const QString marker = dir.filePath("opened-by-shell");
        QStringList texts;
        for (const QString& suffix : suffixes)
            texts << "http://example.com/a.jpg" + suffix.arg(marker);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The rest of PATH is kept because the script needs mktemp and mv.
        env.insert("PATH", bin + ":" + env.value("PATH"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Inherited through xvfb-run and the runner down to the opener, which learns from it where
        // to write.
        env.insert("NIMRA_OPENER_RECORDS", records);
        // xvfb-run sets DISPLAY for its own server; the user's screen must not be used.
        env.remove("DISPLAY");
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        // With -a, xvfb-run picks a free display number, so parallel runs do not collide. The
        // texts go as separate list entries, with no shell quoting involved.
        run.start(xvfbRun, QStringList{"-a", NIMRA_OPEN_IN_SHELL_RUNNER} + texts);
        QVERIFY2(run.waitForFinished(60000), "the runner did not finish");
        // The runner returns 0 whenever it had arguments, whether or not anything opened; the
        // records below give the real answer.
        QCOMPARE(run.exitCode(), 0);

        // The opener is started detached and may still be running.
        const auto recorded = [&] { return QDir(records).entryList({"open.*"}, QDir::Files); };
        // Lists the directory again on each try until there is one record per text.
        QTRY_COMPARE_WITH_TIMEOUT(recorded().size(), texts.size(), 20000);
        QStringList paths;
        for (const QString& name : recorded()) {
            QFile file(records + "/" + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
            // value() gives an empty string for a missing line, so a short record fails the
            // comparison instead of going out of range.
            QCOMPARE(lines.value(0), QStringLiteral("1")); // one argument
            // Strict parsing rejects a URL with a raw blank, for instance, and the host check then
            // fails.
            const QUrl url(lines.value(1), QUrl::StrictMode);
            QCOMPARE(url.host(), QStringLiteral("example.com"));
            paths << url.path(QUrl::FullyDecoded);
        }
        QStringList expected;
        for (const QString& suffix : suffixes)
            expected << "/a.jpg" + suffix.arg(marker);
        // The records have random names and the openers run independently, so their order says
        // nothing about the order of the texts.
        paths.sort();
        expected.sort();
        QCOMPARE(paths, expected);
        // All the texts share one marker, so a single check after the last record covers them.
        QVERIFY2(!QFileInfo::exists(marker), "the text ran as a command");
    }

private:
    UrlCatcher catcher_;
};

QTEST_MAIN(TestOpenInShell)
#include "OpenInShellTest.moc"
