// The window on a laptop's screen of 1366 × 768 at 150 % (the offscreen platform given that
// one screen and that scale before the application starts): it is no larger than the screen's
// available area, and every control of the button row and of each page can be brought into
// view, by scrolling or by moving the keyboard focus to it.
#include "GuiTest.h"

#include "ui/FrmMain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

using GuiTest::Editor;

namespace {

const bool kSmallScreen = [] {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=" NIMRA_FIXTURES_DIR
                                                 "/ui/screens/1366x768.json"));
    qputenv("QT_SCALE_FACTOR", QByteArrayLiteral("1.5"));
    return true;
}();

// Where the control stands in the window, which shows the part inside its own rectangle.
QRect InWindow(QWidget* window, QWidget* control)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

} // namespace

class TestWindowSmallScreen : public QObject {
    Q_OBJECT

private slots:
    void theWindowFitsAndEveryControlCanBeReached_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        const QList<std::pair<const char*, QStringList>> pages = {
            {"", {"bnExit", "bnLoad", "bnSave", "bnNewChannel", "bnPublish"}},
            {"tsChannelSettings",
             {"edChannelTitle", "edChannelCopyright", "edChannelNewsURL", "mChannelDescription",
              "edChannelTermsURL", "edChannelPreviewURL", "sbTestPreview"}},
            {"tsChannelImages",
             {"lbImages", "edTitle", "edImageURL", "sbTestThumbURL", "edFGColour", "sbFGColour",
              "bnAdd", "bnAddMany", "bnEdit", "bnDelete", "bnCheckAllImages"}},
            {"tsNext", {"mWhatNext"}},
        };
        for (const auto& [page, controls] : pages)
            for (const QString& control : controls)
                QTest::addRow("%s", qPrintable(control)) << QString::fromLatin1(page) << control;
    }

    void theWindowFitsAndEveryControlCanBeReached()
    {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QVERIFY(kSmallScreen);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(available.height() < 550, "the screen is not the small one");
        Editor editor;
        QWidget& window = editor.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
        // Still of a fixed size: as large as the screen allows.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        // As wide as the layout and its scroll bar: only the height scrolls.
        QVERIFY2(window.width() > 794, qPrintable(QString::number(window.width())));
        QVERIFY(!editor.control<QScrollArea>("WindowScroll")->horizontalScrollBar()->isVisible());

        auto* pages = editor.control<QTabWidget>("PageControl1");
        auto* scroll = editor.control<QScrollArea>("WindowScroll");
        QVERIFY(window.rect().contains(InWindow(&window, pages->tabBar())));
        if (!page.isEmpty())
            pages->setCurrentWidget(editor.control<QWidget>(qPrintable(page)));
        QWidget* target = editor.control<QWidget>(qPrintable(control));
        // Scrolled to by hand.
        scroll->ensureWidgetVisible(target, 0, 0);
        QVERIFY(window.rect().contains(InWindow(&window, target)));
        // Reached by the keyboard: the focus brings it into view (Publish is disabled until a
        // file is open, and takes no focus).
        scroll->ensureWidgetVisible(pages->tabBar());
        if (target->isEnabled() && (target->focusPolicy() & Qt::TabFocus)) {
            window.activateWindow();
            target->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(window.rect().contains(InWindow(&window, target)));
        }
    }
};

NIMRA_GUI_TEST_MAIN(TestWindowSmallScreen)
#include "tst_window_small_screen.moc"
