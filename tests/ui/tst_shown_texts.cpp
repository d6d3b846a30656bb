// What the window and its boxes show of their texts: a field the program fills shows the
// start of a long text, a box is wide enough for its caption, and Copy in the report of
// Check All Images says what it copied.
#include "GuiTest.h"

#include "ui/checkall/CheckAllImages.h"
#include "ui/checkall/CheckAllReport.h"
#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "HttpTestServer.h"
#include "model/uControlFile.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

using GuiTest::Editor;
using testsupport::HttpReply;
using testsupport::HttpTestServer;
using namespace std::chrono_literals;

namespace {

// Far longer than any of the window's fields is wide.
const QString kLongAddress = QStringLiteral("http://www.example.com/") +
                             QString(u'x').repeated(300) + QStringLiteral(".jpg");

// A title bar holds the caption beside the window's icon and at least a close, a minimise
// and a maximise button; a box that leaves less than this beside its caption gets it cut.
constexpr int kTitleBarButtons = 120;

int CaptionWidth(const QWidget* box)
{
    QFont bold = box->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(box->windowTitle());
}

// Where the text cursor of a field is drawn, after the field has painted itself.
int DrawnCursorX(QLineEdit* field)
{
    field->grab();
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

// A channel file with a long address in every address field, and one image.
QString WriteChannel(const QTemporaryDir& dir)
{
    QFile file(dir.filePath(QStringLiteral("long.xml")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QString a = kLongAddress.toHtmlEscaped();
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider>"
                              "<title>%2</title><news>%1</news><legal>%1</legal>"
                              "<preview>%1</preview><images><image><title>%2</title>"
                              "<loc>%1</loc><thumb>%1</thumb><background>#000000</background>"
                              "<font>#FFFFFF</font></image></images></provider>\n")
                   .arg(a, QStringLiteral("A title much longer than its field can show: ") +
                               QString(u'y').repeated(120))
                   .toUtf8());
    return file.fileName();
}

} // namespace

class TestShownTexts : public QObject {
    Q_OBJECT

private slots:
    void fieldsShowTheStartOfWhatTheProgramSets_data();
    void fieldsShowTheStartOfWhatTheProgramSets();
    void typingKeepsTheCursorWhereItTypes();
    void messageBoxesAreWideEnoughForTheirCaptions_data();
    void messageBoxesAreWideEnoughForTheirCaptions();
    void checkAllProgressIsWideEnoughForItsCaption();
    void copyInTheReportSaysWhatItCopied_data();
    void copyInTheReportSaysWhatItCopied();
};

void TestShownTexts::fieldsShowTheStartOfWhatTheProgramSets_data()
{
    QTest::addColumn<QByteArray>("field");
    // The field that has the focus when the file comes: the program's text is no typing.
    QTest::addColumn<QByteArray>("focused");
    QTest::newRow("channel title, itself focused")
        << QByteArray("edChannelTitle") << QByteArray("edChannelTitle");
    QTest::newRow("news address") << QByteArray("edChannelNewsURL") << QByteArray("edChannelTitle");
    QTest::newRow("terms address, itself focused")
        << QByteArray("edChannelTermsURL") << QByteArray("edChannelTermsURL");
    QTest::newRow("preview address")
        << QByteArray("edChannelPreviewURL") << QByteArray("edChannelTitle");
    QTest::newRow("image title") << QByteArray("edTitle") << QByteArray("edChannelTitle");
    QTest::newRow("image address") << QByteArray("edImageURL") << QByteArray("edChannelTitle");
    QTest::newRow("thumbnail address") << QByteArray("edThumbURL") << QByteArray("edChannelTitle");
}

void TestShownTexts::fieldsShowTheStartOfWhatTheProgramSets()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, focused);
    QTemporaryDir dir;
    const QString channel = WriteChannel(dir);
    QVERIFY(!channel.isEmpty());
    Editor editor;
    auto* shown = editor.control<QLineEdit>(field.constData());
    // Its page on show, as the user would look at it.
    auto* pages = editor.control<QTabWidget>("PageControl1");
    for (QWidget* page = shown->parentWidget(); page; page = page->parentWidget())
        if (pages->indexOf(page) >= 0)
            pages->setCurrentWidget(page);
    editor.control<QLineEdit>(focused.constData())->setFocus();
    editor.window().LoadDroppedFiles({channel});

    QVERIFY(shown->text().size() > 100);
    QCOMPARE(shown->cursorPosition(), 0);
    // The view follows the cursor: the first characters are the ones drawn.
    QVERIFY2(DrawnCursorX(shown) < 10, qPrintable(QString::number(DrawnCursorX(shown))));
}

void TestShownTexts::typingKeepsTheCursorWhereItTypes()
{
    QTemporaryDir dir;
    const QString channel = WriteChannel(dir);
    Editor editor;
    editor.window().LoadDroppedFiles({channel});
    auto* news = editor.control<QLineEdit>("edChannelNewsURL");
    news->setFocus();
    QTest::keyClick(news, Qt::Key_End);
    QTest::keyClicks(news, QStringLiteral("?page=2"));
    QVERIFY(news->text().endsWith(QStringLiteral(".jpg?page=2")));
    QCOMPARE(news->cursorPosition(), news->text().size());
    QVERIFY(DrawnCursorX(news) > news->width() / 2);
}

void TestShownTexts::messageBoxesAreWideEnoughForTheirCaptions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // The application title is the longest caption; a short message leaves the box narrow.
    QTest::newRow("failure, short message") << "failure"
                                            << "Bad";
    QTest::newRow("information of Check All Images") << "information"
                                                     << "There are no images to check.";
    QTest::newRow("warning, short message") << "warning"
                                            << "No";
}

void TestShownTexts::messageBoxesAreWideEnoughForTheirCaptions()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    Editor editor;
    int width = 0, needed = 0;
    QString caption;
    GuiTest::WhenModal([&](QWidget* box) {
        width = box->width();
        caption = box->windowTitle();
        needed = CaptionWidth(box) + kTitleBarButtons;
        QTest::keyClick(box, Qt::Key_Return);
    });
    if (kind == QStringLiteral("failure"))
        Dialogs::Failure(&editor.window(), text);
    else if (kind == QStringLiteral("information"))
        Dialogs::Information(&editor.window(), TCheckAllReport::Caption(), text);
    else
        Dialogs::Warning(&editor.window(), text);
    QVERIFY(!GuiTest::Watchdog());
    QVERIFY(!caption.isEmpty());
    QVERIFY2(
        width >= needed,
        qPrintable(QStringLiteral("%1: %2 px wide, needs %3").arg(caption).arg(width).arg(needed)));
}

void TestShownTexts::checkAllProgressIsWideEnoughForItsCaption()
{
    HttpTestServer server;
    server.setResponse(HttpReply::hang());
    Editor editor;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("one.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<provider><images><image><title>a</title><loc>%1</loc>"
                              "</image></images></provider>")
                   .arg(QString::fromStdString(server.url("/a.jpg")))
                   .toUtf8());
    file.close();
    editor.window().LoadDroppedFiles({file.fileName()});

    int width = 0, needed = 0;
    QString caption;
    GuiTest::WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QProgressDialog*>(modal);
        if (!box)
            return;
        width = box->width();
        caption = box->windowTitle();
        needed = CaptionWidth(box) + kTitleBarButtons;
        for (QPushButton* button : box->findChildren<QPushButton*>())
            button->click();
    });
    TCheckAllImages check(&editor.window());
    QCOMPARE(check.Run(editor.window().ControlFile()->Images()), -1);
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(caption, QStringLiteral("Check All Images"));
    QVERIFY2(width >= needed,
             qPrintable(QStringLiteral("%1 px wide, needs %2").arg(width).arg(needed)));
}

void TestShownTexts::copyInTheReportSaysWhatItCopied_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("said");
    QTest::newRow("one row") << 1 << "Copied 1 row";
    QTest::newRow("three rows") << 3 << "Copied 3 rows";
}

void TestShownTexts::copyInTheReportSaysWhatItCopied()
{
    QFETCH(int, rows);
    QFETCH(QString, said);
    QList<TCheckAllReport::Row> list;
    for (int i = 0; i < rows; ++i)
        list.append({i, QStringLiteral("Image %1").arg(i), QStringLiteral("image"),
                     QStringLiteral("http://127.0.0.1:9/%1.jpg").arg(i),
                     QStringLiteral("connection refused")});
    TCheckAllReport report(nullptr, QStringLiteral("summary"), list);
    report.show();
    QVERIFY(QTest::qWaitForWindowExposed(&report));
    auto* copied = report.findChild<QLabel*>(QStringLiteral("lCopied"));
    QVERIFY(copied);
    QCOMPARE(copied->text(), QString());

    QGuiApplication::clipboard()->clear();
    report.findChild<QPushButton*>(QStringLiteral("bnCopy"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), report.ReportText());
    QCOMPARE(copied->text(), said);
    QVERIFY(copied->isVisible());
    // For a moment only: the line goes, the report stays.
    QTRY_COMPARE_WITH_TIMEOUT(copied->text(), QString(), 15000);
    QVERIFY(report.isVisible());

    // Each Copy says it again.
    report.findChild<QPushButton*>(QStringLiteral("bnCopy"))->click();
    QCOMPARE(copied->text(), said);
}

NIMRA_GUI_TEST_MAIN(TestShownTexts)
#include "tst_shown_texts.moc"
