// Start-up of the editor and its failure box: the window is built before the store exists,
// failures that escape a command are shown and the program goes on, closing the window ends
// the loop with exit code 0.
#include "GuiTest.h"

#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "document/dGlobal.h"
#include "model/uControlFile.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <stdexcept>

using GuiTest::Editor;
using GuiTest::Fixture;

namespace {

// Throws from its event handler, as a command handler does when the store fails.
class Thrower : public QObject {
public:
    // The text is moved into FMessage and kept there, so one object can throw the same failure for
    // each event it is sent.
    explicit Thrower(std::string message) : FMessage(std::move(message)) {}
    int handled = 0;

protected:
    // Only QEvent::User throws. Other events keep QObject's own handling and result.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Counted before the throw, which leaves the function. A count placed after it would stay
        // at 0, and the test that waits for two handled events would time out.
        ++handled;
        throw std::runtime_error(FMessage);
    }

private:
    std::string FMessage;
};

// The failure text the store gives for a file, taken from the model directly.
QString LoadFailure(const QString& fileName)
{
    // Constructing the probe loads the file, and a refusal arrives as the exception caught below.
    // The probe ends with the try block; only its text is kept.
    try {
        TControlFile probe(fileName.toStdString());
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
    // An empty result means that nothing was thrown, so a caller must rule it out before building
    // an expected text from it.
    return {};
}

} // namespace

// QtTest runs the private slots in the order declared. A slot ending in _data fills the table for
// its namesake, which then runs once per row.
class TestApp : public QObject {
    Q_OBJECT

private slots:
    void windowIsBuiltWithoutTheStore();
    void objectsComeWindowFirstAndGoAway();
    void applicationTitle();
    void failureText_data();
    void failureText();
    void failureEscapingAHandlerIsShownAndTheLoopGoesOn_data();
    void failureEscapingAHandlerIsShownAndTheLoopGoesOn();
    void malformedFileShowsTheRealFailureBox();
    void failedDropShowsNoWarning();
    void closingTheWindowEndsTheLoopWithZero();
};

void TestApp::windowIsBuiltWithoutTheStore()
{
    // The precondition of this test: with a store already present, a window that used it while
    // being built would go unnoticed.
    QVERIFY(dmGlobal == nullptr);
    // Any use of the store while the window is built would dereference the null store.
    TFormMain window;
    // Building the window must not create the store on the way either.
    QVERIFY(dmGlobal == nullptr);
    QVERIFY(window.ControlFile() != nullptr);
    QVERIFY(!window.ControlFile()->IsModified());
    QCOMPARE(window.findChild<QTabWidget*>("PageControl1")->currentWidget()->objectName(),
             QStringLiteral("tsChannelSettings"));
}

void TestApp::objectsComeWindowFirstAndGoAway()
{
    {
        // The inner block ends the life of objects before the last check, so that check sees the
        // state after the destructor has run.
        TApplicationObjects objects;
        QVERIFY(dmGlobal != nullptr);
        QVERIFY(dmGlobal->ControlFile.Active());
        QVERIFY(objects.FormMain().isWindow());
        QVERIFY(objects.FormMain().parentWidget() == nullptr);
    }
    QVERIFY(dmGlobal == nullptr);
}

void TestApp::applicationTitle()
{
    // The application's title has no hyphen and the main window's has one. They are separate
    // texts, so each is compared with its own wording.
    QCOMPARE(Dialogs::ApplicationTitle(), QStringLiteral("Nimra Channel Administrator"));
    QCOMPARE(QGuiApplication::applicationDisplayName(),
             QStringLiteral("Nimra Channel Administrator"));
    Editor editor;
    QCOMPARE(editor.window().windowTitle(), QStringLiteral("Nimra - Channel Administrator"));
}

void TestApp::failureText_data()
{
    // In these rows the last character decides. A letter, digit, colon, question mark, closing
    // bracket or slash gets a full stop; a full stop, closing parenthesis, exclamation mark,
    // quotation mark, blank, line break or hyphen does not. So "(3) at 7" gains one, while a text
    // ending in "(3)" stays as it is.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Disk full"
                            << "Disk full.";
    QTest::newRow("digit") << "List index out of bounds (3) at 7"
                           << "List index out of bounds (3) at 7.";
    QTest::newRow("colon") << "Reason:"
                           << "Reason:.";
    QTest::newRow("question mark") << "Why?"
                                   << "Why?.";
    QTest::newRow("closing bracket") << "see [1]"
                                     << "see [1].";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("closing parenthesis") << "List index out of bounds (3)"
                                         << "List index out of bounds (3)";
    QTest::newRow("exclamation mark") << "Stop!"
                                      << "Stop!";
    QTest::newRow("quotation mark") << "Cannot open \"a\""
                                    << "Cannot open \"a\"";
    QTest::newRow("blank") << "Trailing "
                           << "Trailing ";
    QTest::newRow("line break") << "Line: 3\r\n"
                                << "Line: 3\r\n";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("slash") << "a/"
                           << "a/.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestApp::failureText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Dialogs::FailureText(message), shown);
}

void TestApp::failureEscapingAHandlerIsShownAndTheLoopGoesOn_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a letter") << "No active document"
                                      << "No active document.";
    QTest::newRow("ends in a full stop") << "Cannot create file. Denied."
                                         << "Cannot create file. Denied.";
}

void TestApp::failureEscapingAHandlerIsShownAndTheLoopGoesOn()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // Clears what earlier tests left behind, so the pending answers and the boxes seen below
    // belong to this row alone.
    Dialogs::resetSeam();
    Thrower thrower(message.toStdString());
    // One answer for each expected box. The check for 0 pending answers then shows that both were
    // used.
    Dialogs::setNextAnswer(QMessageBox::Ok);
    Dialogs::setNextAnswer(QMessageBox::Ok);

    // Posted rather than sent, so the throw happens while the loop delivers the event. The second
    // event is handled only if the loop survived the first failure.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(thrower.handled, 2);

    QCOMPARE(Dialogs::pendingAnswers(), 0);
    QCOMPARE(GuiTest::AllSeen(),
             QList<QStringList>({GuiTest::FailureBox(shown), GuiTest::FailureBox(shown)}));
}

void TestApp::malformedFileShowsTheRealFailureBox()
{
    Editor editor;
    // Kept to compare addresses later: the same object must stay open, not a new one with equal
    // content.
    const TControlFile* open = editor.window().ControlFile();
    const QString malformed = Fixture("malformed.xml");
    // The expected text comes from the model itself, so the test need not repeat the wording of
    // the parse failure.
    const QString raw = LoadFailure(malformed);
    // The fixture makes the message end in a letter, so the box must add the full stop.
    QVERIFY(!raw.isEmpty());
    QVERIFY2(raw.back().isLetter(), qPrintable(raw));
    GuiTest::SeenBox seen;
    // Set up before the click, because the modal box holds the click up until it is closed.
    GuiTest::WhenMessageBox(seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    Dialogs::setNextFileName(malformed);
    QTest::mouseClick(editor.control<QPushButton>("bnLoad"), Qt::LeftButton);

    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(seen.caption, QStringLiteral("Nimra Channel Administrator"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QStringList({"OK"}));
    QCOMPARE(seen.text, raw + u'.');
    // The file that was open stays open.
    QCOMPARE(editor.window().ControlFile(), open);

    // The program goes on: the next command works.
    QTest::mouseClick(editor.control<QPushButton>("bnNewChannel"), Qt::LeftButton);
    QVERIFY(editor.window().ControlFile() != nullptr);
    QVERIFY(editor.window().isVisible());
}

void TestApp::failedDropShowsNoWarning()
{
    Editor editor;
    const TControlFile* open = editor.window().ControlFile();
    Dialogs::setNextAnswer(QMessageBox::Ok);
    // The malformed file comes first and a second file follows it, so one drop could give rise to
    // more than one message.
    GuiTest::DropFiles(&editor.window(), {Fixture("malformed.xml"), Fixture("no_images.xml")},
                       QPoint(400, 300));

    QCOMPARE(Dialogs::shownMessages().size(), 1);
    QCOMPARE(Dialogs::shownMessages().first().kind, Dialogs::Kind::Failure);
    QCOMPARE(editor.window().ControlFile(), open);
}

void TestApp::closingTheWindowEndsTheLoopWithZero()
{
    Dialogs::resetSeam();
    // Both flags are set from inside the loop, because the window and the store are gone by the
    // time RunApplication returns.
    bool storeWhileRunning = false;
    bool shownWhileRunning = false;
    QTimer closer;
    closer.setInterval(20);
    // The window is created inside RunApplication, so there is no pointer to it beforehand. The
    // timer looks through the top-level widgets every 20 ms until it finds a visible one.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<TFormMain*>(top); window && window->isVisible()) {
                // Read before close(), while the program is still fully running.
                storeWhileRunning = dmGlobal != nullptr;
                shownWhileRunning = true;
                closer.stop();
                window->close();
            }
        }
    });
    closer.start();
    // A window that never shows, or one that stays open, fails here instead of holding the
    // loop until the test runner's time limit.
    bool deadlinePassed = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        deadlinePassed = true;
        // Exit code 1 differs from the expected 0, and the flag tells this ending apart from any
        // other non-zero code.
        QCoreApplication::exit(1);
    });
    deadline.start(30000);
    // The cast is unchecked: it relies on the test's main having created a TApplication.
    const int code = RunApplication(static_cast<TApplication&>(*qApp),
                                    {QStringLiteral("channel-administrator")});
    // Checked before the code, so a timeout is reported in words and not as a bare 1 against 0.
    QVERIFY2(!deadlinePassed, "the loop did not end when the window closed");
    QCOMPARE(code, 0);
    QVERIFY(shownWhileRunning);
    QVERIFY(storeWhileRunning);
    QVERIFY(dmGlobal == nullptr);
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

NIMRA_GUI_TEST_MAIN(TestApp)
#include "tst_app.moc"
