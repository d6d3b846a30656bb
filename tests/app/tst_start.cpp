// The program's start-up with a command line, run in process through the same function main()
// calls once the toolkit is up (RunApplication with the argument list), on the real window
// offscreen. The file named on the command line is loaded after the window is up, exactly as
// a drop of it would be.
#include "GuiTest.h"

#include "app/PublishesAtQuit.h"
#include "ui/FrmMain.h"
#include "ui/recovery/RecoveryCopy.h"
#include "document/dGlobal.h"
#include "model/uControlFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace {

TFormMain* ShownWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<TFormMain*>(top); window && window->isVisible())
            return window;
    }
    return nullptr;
}

struct Run {
    int code = -1;
    bool checked = false;
};

// Starts the program with these arguments (after its name) from folder. Once the window is
// up, no dialog is open and ready(window) holds, check(window) runs and the window is closed.
// A start that never gets there is ended after a generous deadline, unchecked.
Run StartWith(const QString& folder, const QStringList& arguments,
              const std::function<bool(TFormMain&)>& ready,
              const std::function<void(TFormMain&)>& check)
{
    Dialogs::resetSeam();
    GuiTest::ResetWatchdog();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);

    Run run;
    QElapsedTimer started;
    started.start();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormMain* window = ShownWindow();
        if (started.elapsed() > 30000) {
            poll.stop();
            if (window)
                window->close();
            QCoreApplication::quit();
            return;
        }
        if (!window || QApplication::activeModalWidget() || !ready(*window))
            return;
        poll.stop();
        check(*window);
        run.checked = true;
        window->close();
    });
    poll.start();

    run.code = RunApplication(static_cast<TApplication&>(*qApp),
                              QStringList{QStringLiteral("channel-administrator")} + arguments);
    poll.stop();
    QDir::setCurrent(previous);
    return run;
}

QString TitleField(const TFormMain& window)
{
    return window.findChild<QLineEdit*>(QStringLiteral("edChannelTitle"))->text();
}

QString ModelFailure(const QString& fileName)
{
    try {
        TControlFile probe(fileName.toStdString());
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
    return {};
}

const QString kFixtures = QStringLiteral(NIMRA_FIXTURES_DIR "/ui");

} // namespace

class TestStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileArgumentIsLoadedIntoTheWindow_data();
    void fileArgumentIsLoadedIntoTheWindow();
    void malformedFileShowsTheFailureBoxOverTheWindow();
    void missingFileStartsEmpty_data();
    void missingFileStartsEmpty();
    void secondFileBringsTheDropWarning();
    void wrongOptionEndsBeforeTheWindow();
    void settingsSitUnderTheProgramsNameAndEarlierOnesMove();
    void anInterruptedPublishIsSaidAtTheNextStartOnce();

private:
    QTemporaryDir FHome;
};

void TestStart::initTestCase()
{
    // Settings of this test's own: the start moves the user's earlier ones.
    QVERIFY(FHome.isValid());
    qputenv("XDG_CONFIG_HOME", FHome.filePath(QStringLiteral("config")).toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       FHome.filePath(QStringLiteral("config")));
}

// Settings, recovery copies (and keyring entries, PublishSettings) sit under the program's
// own names; what an earlier version left under "Unknown Organization" moves there at start.
void TestStart::settingsSitUnderTheProgramsNameAndEarlierOnesMove()
{
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Nimra"));
    QCOMPARE(QCoreApplication::organizationDomain(), QStringLiteral("nimra.example"));
    const QString config = FHome.filePath(QStringLiteral("config"));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), config);
    QCOMPARE(QSettings().fileName(),
             config + QStringLiteral("/Nimra/Nimra Channel Administrator.conf"));
    QCOMPARE(TRecoveryCopy::Root(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Nimra/Nimra Channel Administrator/recovery"));

    const QString earlier =
        config + QStringLiteral("/Unknown Organization/Nimra Channel Administrator.conf");
    {
        QDir().mkpath(QFileInfo(earlier).path());
        QSettings left(earlier, QSettings::IniFormat);
        left.setValue(QStringLiteral("publish/%2Fsite%2Fa.xml/user"), QStringLiteral("owner"));
    }
    QString seen;
    const Run run = StartWith(
        kFixtures, {}, [](TFormMain&) { return true; },
        [&](TFormMain&) {
            seen = QSettings().value(QStringLiteral("publish/%2Fsite%2Fa.xml/user")).toString();
        });
    QVERIFY(run.checked);
    QCOMPARE(seen, QStringLiteral("owner"));
    QVERIFY(!QFileInfo::exists(QFileInfo(earlier).path()));
}

void TestStart::fileArgumentIsLoadedIntoTheWindow_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("title");
    QTest::newRow("relative to the current folder") << kFixtures << "subscription.xml"
                                                    << "Members Only";
    QTest::newRow("relative, through a subfolder") << kFixtures + "/images"
                                                   << "../images_bAc.xml"
                                                   << "Harbour Lights";
    QTest::newRow("absolute") << QDir::rootPath() << kFixtures + "/subscription.xml"
                              << "Members Only";
}

void TestStart::fileArgumentIsLoadedIntoTheWindow()
{
    QFETCH(QString, folder);
    QFETCH(QString, argument);
    QFETCH(QString, title);
    QString shown, proposed;
    const Run run = StartWith(
        folder, {argument}, [](TFormMain& window) { return !TitleField(window).isEmpty(); },
        [&](TFormMain& window) {
            shown = TitleField(window);
            proposed = window.FileName();
        });
    QVERIFY(run.checked);
    QCOMPARE(run.code, 0);
    QCOMPARE(shown, title);
    // Save proposes the loaded file under its whole name, as after a drop.
    QCOMPARE(QFileInfo(proposed).canonicalFilePath(),
             QFileInfo(QDir(folder), argument).canonicalFilePath());
    QVERIFY(QFileInfo(proposed).isAbsolute());
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QVERIFY(dmGlobal == nullptr);
}

void TestStart::malformedFileShowsTheFailureBoxOverTheWindow()
{
    GuiTest::SeenBox seen;
    bool windowWasUp = false;
    GuiTest::WhenMessageBox(seen, [&](QMessageBox* box) {
        windowWasUp = ShownWindow() != nullptr && dmGlobal != nullptr;
        QTest::keyClick(box, Qt::Key_Return);
    });
    bool keptItsObject = false;
    QString raw;
    const Run run = StartWith(
        kFixtures, {"malformed.xml"}, [&](TFormMain&) { return !seen.caption.isEmpty(); },
        [&](TFormMain& window) {
            // The empty file of the start stays open.
            keptItsObject =
                window.ControlFile() != nullptr && window.ControlFile()->Images().Count() == 0;
            // The store's own failure text for the file, while the store exists.
            raw = ModelFailure(GuiTest::Fixture("malformed.xml"));
        });

    QVERIFY(run.checked);
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(run.code, 0);
    QVERIFY(windowWasUp);
    QCOMPARE(seen.caption, QStringLiteral("Nimra Channel Administrator"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QStringList({"OK"}));
    QVERIFY(!raw.isEmpty());
    QCOMPARE(seen.text, Dialogs::FailureText(raw));
    QVERIFY(keptItsObject);
    QCOMPARE(Dialogs::shownMessages().size(), 1);
}

void TestStart::missingFileStartsEmpty_data()
{
    QTest::addColumn<QString>("argument");
    // The warning the window shows over the empty editor; "" for none.
    QTest::addColumn<QString>("warning");
    QTest::newRow("missing file") << "no_such_file.xml"
                                  << "The file no_such_file.xml does not exist.";
    // The box reads "&" as a prefix: the name must still show whole.
    QTest::newRow("missing file with an ampersand") << "Sun & Sea.xml"
                                                    << "The file Sun & Sea.xml does not exist.";
    QTest::newRow("missing file, absolute")
        << kFixtures + "/gone/none.xml"
        << "The file " + kFixtures + "/gone/none.xml does not exist.";
    // A folder exists: standard error says it is not a file, the window ignores it as a drop.
    QTest::newRow("a folder") << "images"
                              << "";
}

void TestStart::missingFileStartsEmpty()
{
    QFETCH(QString, argument);
    QFETCH(QString, warning);
    GuiTest::SeenBox seen;
    bool windowWasUp = false;
    if (!warning.isEmpty()) {
        GuiTest::WhenMessageBox(seen, [&](QMessageBox* box) {
            windowWasUp = ShownWindow() != nullptr;
            QTest::keyClick(box, Qt::Key_Return);
        });
    }
    QString shown = QStringLiteral("unread");
    bool emptyModel = false;
    int windows = 0;
    const Run run = StartWith(
        kFixtures, {argument},
        [&](TFormMain&) { return warning.isEmpty() || !seen.caption.isEmpty(); },
        [&](TFormMain& window) {
            // The load was queued before the loop started; this poll comes after it.
            shown = TitleField(window);
            emptyModel = window.ControlFile() && window.ControlFile()->Images().Count() == 0 &&
                         !window.ControlFile()->IsModified();
            windows = ShownWindow() ? 1 : 0;
        });
    QVERIFY(run.checked);
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(run.code, 0);
    QCOMPARE(windows, 1);
    QCOMPARE(shown, QString());
    QVERIFY(emptyModel);
    if (warning.isEmpty()) {
        QVERIFY(Dialogs::shownMessages().isEmpty());
        return;
    }
    QVERIFY(windowWasUp);
    QCOMPARE(seen.caption, QStringLiteral("Warning"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QStringList({"OK"}));
    QCOMPARE(seen.text, warning);
    QCOMPARE(Dialogs::shownMessages().size(), 1);
}

void TestStart::secondFileBringsTheDropWarning()
{
    GuiTest::SeenBox seen;
    QString titleAtWarning;
    GuiTest::WhenMessageBox(seen, [&](QMessageBox* box) {
        if (TFormMain* window = ShownWindow())
            titleAtWarning = TitleField(*window);
        QTest::keyClick(box, Qt::Key_Return);
    });
    const Run run = StartWith(
        kFixtures, {"subscription.xml", "no_images.xml"},
        [&](TFormMain&) { return !seen.caption.isEmpty(); }, [](TFormMain&) {});

    QVERIFY(run.checked);
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(seen.caption, QStringLiteral("Warning"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    // Stored with "&&"; the box shows one ampersand.
    QCOMPARE(seen.text,
             QStringLiteral("Sorry, we can only accept a single file loaded via drag & drop"));
    // The first file was loaded before the warning came.
    QCOMPARE(titleAtWarning, QStringLiteral("Members Only"));
    QCOMPARE(Dialogs::shownMessages().size(), 1);
}

void TestStart::wrongOptionEndsBeforeTheWindow()
{
    // A start that wrongly went on would run the loop: this closes its window and tells.
    bool windowSeen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (TFormMain* window = ShownWindow()) {
            windowSeen = true;
            window->close();
        }
    });
    watch.start(20);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(kFixtures);
    const int code = RunApplication(static_cast<TApplication&>(*qApp),
                                    {"channel-administrator", "--bogus", "subscription.xml"});
    QDir::setCurrent(previous);
    QCOMPARE(code, 2);
    QVERIFY(!windowSeen);
    QVERIFY(dmGlobal == nullptr);
}

// What a publish cut off at quit left on the server is said at the next start, once.
void TestStart::anInterruptedPublishIsSaidAtTheNextStartOnce()
{
    const QString note =
        QStringLiteral("The last publish of sftp://example.com/www/channel.xml was interrupted: "
                       "channel.xml may be missing on example.com: the old bytes may be in the "
                       "hidden file .channel.xml.abc.replaced, the new ones in the hidden file "
                       ".channel.xml.def.publishing.");
    RememberInterruptedPublishes({note});
    GuiTest::SeenBox seen;
    GuiTest::WhenMessageBox(seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    Run run = StartWith(
        kFixtures, {}, [&](TFormMain&) { return !seen.caption.isEmpty(); }, [](TFormMain&) {});
    QVERIFY(run.checked);
    QVERIFY(!GuiTest::Watchdog());
    QCOMPARE(seen.caption, QStringLiteral("Warning"));
    QCOMPARE(seen.text, note);

    run = StartWith(
        kFixtures, {}, [](TFormMain&) { return true; }, [](TFormMain&) {});
    QVERIFY(run.checked);
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

NIMRA_GUI_TEST_MAIN(TestStart)
#include "tst_start.moc"
