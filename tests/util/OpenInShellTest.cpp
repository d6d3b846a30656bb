#include "util/uGlobals.h"

#include <QDesktopServices>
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
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class TestOpenInShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* scheme : {"http", "file", "mailto"}) {
            QDesktopServices::setUrlHandler(scheme, &catcher_, "open");
        }
    }
    void cleanupTestCase()
    {
        for (const char* scheme : {"http", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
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
        QTest::newRow("escape kept") << "http://example.com/my%20pics/a.jpg"
                                     << QByteArray("http://example.com/my%20pics/a.jpg");
        QTest::newRow("surrounding blanks dropped")
            << "  http://example.com/a.jpg \t" << QByteArray("http://example.com/a.jpg");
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
        QCOMPARE(catcher_.urls.size(), 1);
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
        QTest::addColumn<QString>("suffix");
        QTest::newRow("separator") << QStringLiteral(";touch %1");
        QTest::newRow("substitution") << QStringLiteral("$(touch %1)");
        QTest::newRow("backquotes") << QStringLiteral("`touch %1`");
        QTest::newRow("and") << QStringLiteral("&&touch %1");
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
        QCOMPARE(url.path(QUrl::FullyDecoded), "/a.jpg" + suffix.arg(marker));
        QTest::qWait(200);
        QVERIFY2(!QFileInfo::exists(marker), "the text ran as a command");
    }

private:
    UrlCatcher catcher_;
};

QTEST_MAIN(TestOpenInShell)
#include "OpenInShellTest.moc"
