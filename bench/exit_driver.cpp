// Loaded into the real editor (LD_PRELOAD) by exit_bench: it uses the window as a user does
// for a while, then presses Exit, and says when it did, so that the benchmark can time the
// end of the process from outside.
//
// Environment: NIMRA_EXIT_ROUNDS (default 1). Each round enters every field that has a help
// page and waits for the page, selects every image of the loaded file and waits for its
// picture, and runs "Check All Images" to its end. With 0 rounds the driver presses Exit as
// soon as the loaded file shows. Standard output: "ready", then "exit <CLOCK_MONOTONIC ns>"
// right before Exit is pressed; "stuck <step>" when a step did not come to its end.
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

constexpr int kStepDeadlineMs = 30000;

void Say(const char* text, long long value = -1)
{
    if (value >= 0)
        std::printf("%s %lld\n", text, value);
    else
        std::printf("%s\n", text);
    std::fflush(stdout);
}

long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

QWidget* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits("TFormMain"))
            return widget;
    }
    return nullptr;
}

// The script as a list of steps; each step is polled until it says it is done.
class Script : public QObject {
public:
    explicit Script(int rounds) : FRounds(rounds)
    {
        connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
        FPoll.start(20);
    }

private:
    enum class Step { Loaded, Help, Pictures, Check, Exit, Done };

    void Poll()
    {
        QWidget* window = MainWindow();
        if (!window || FStep == Step::Done)
            return;
        if (++FTicks * 20 > kStepDeadlineMs) {
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* focused = QApplication::focusWidget();
            std::printf("stuck %d %d %s %s\n", int(FStep), FIndex,
                        modal ? modal->metaObject()->className() : "-",
                        focused ? qPrintable(focused->objectName()) : "-");
            std::fflush(stdout);
            FTicks = 0;
            Next();
            return;
        }
        switch (FStep) {
        case Step::Loaded: {
            // The file shows, and the help panel has its first page (the window comes up in
            // the first field, whose page it shows once the browser engine is up).
            auto* view = window->findChild<QWebEngineView*>(QStringLiteral("wbHelp"));
            // Where the browser engine cannot draw (no usable GL), no page comes: after a few
            // seconds the run goes on without.
            if (window->findChild<QLineEdit*>(QStringLiteral("edChannelTitle"))->text().isEmpty() ||
                (view && view->title().isEmpty() && FTicks < 250))
                return;
        }
            Say("ready");
            FStep = FRounds > 0 ? Step::Help : Step::Exit;
            FTicks = 0;
            return;
        case Step::Help:
            return VisitHelp(window);
        case Step::Pictures:
            return ShowPictures(window);
        case Step::Check:
            return CheckAll(window);
        case Step::Exit:
            Say("exit", MonotonicNs());
            window->findChild<QPushButton*>(QStringLiteral("bnExit"))->click();
            FStep = Step::Done;
            return;
        case Step::Done:
            return;
        }
    }

    void Next()
    {
        FTicks = 0;
        FIndex = 0;
        FWaiting = false;
        switch (FStep) {
        case Step::Help:
            FStep = Step::Pictures;
            break;
        case Step::Pictures:
            FStep = Step::Check;
            break;
        case Step::Check:
            FStep = ++FRound < FRounds ? Step::Help : Step::Exit;
            break;
        default:
            FStep = Step::Exit;
            break;
        }
    }

    // Each field with a help page, entered in turn; the next once the page has loaded.
    void VisitHelp(QWidget* window)
    {
        auto* view = window->findChild<QWebEngineView*>(QStringLiteral("wbHelp"));
        if (!FLoadWatched && view) {
            FLoadWatched = true;
            connect(view, &QWebEngineView::loadStarted, this, [this] { FLoading = true; });
            connect(view, &QWebEngineView::loadFinished, this, [this] { FLoading = false; });
        }
        // A page loads after its field is entered; the page already on show does not load
        // again, so a load that has not started within a moment is not waited for.
        if (FLoading || (FWaiting && ++FWaited < 10))
            return;
        FWaiting = false;
        // Taken once a round: showing a page reorders the window's children.
        if (FIndex == 0) {
            FFields.clear();
            for (QWidget* child : window->findChildren<QWidget*>())
                if (child->property("helpContext").isValid() && child->isEnabled() &&
                    !child->isHidden())
                    FFields.append(child);
        }
        if (FIndex >= FFields.size())
            return Next();
        QWidget* field = FFields[FIndex++];
        // Focus reaches a field only in the active window.
        window->activateWindow();
        auto* pages = window->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        for (QWidget* page = field->parentWidget(); page; page = page->parentWidget())
            if (pages->indexOf(page) >= 0)
                pages->setCurrentWidget(page);
        FWaiting = true;
        FWaited = 0;
        // Entering the field is what shows its page: one that has the focus leaves it first.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        field->setFocus(Qt::TabFocusReason);
        FTicks = 0;
    }

    // Each image of the list selected in turn; the next once its picture (or its reason) shows.
    void ShowPictures(QWidget* window)
    {
        auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("lbImages"));
        auto* picture = window->findChild<QLabel*>(QStringLiteral("lPreviewPicture"));
        auto* pages = window->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        pages->setCurrentWidget(window->findChild<QWidget*>(QStringLiteral("tsChannelImages")));
        if (FWaiting && picture->pixmap().isNull() && picture->text().startsWith("Loading"))
            return;
        const int rows = list->model()->rowCount();
        if (FIndex >= rows)
            return Next();
        list->setCurrentIndex(list->model()->index(FIndex++, 0));
        FWaiting = true;
        FTicks = 0;
    }

    // The check, its boxes answered: the progress box closes by itself, the closing box
    // (all answered, or the report) is closed.
    void CheckAll(QWidget* window)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!FWaiting) {
            FWaiting = true;
            auto* button = window->findChild<QPushButton*>(QStringLiteral("bnCheckAllImages"));
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            return;
        }
        if (!modal || modal->inherits("QProgressDialog"))
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->accept();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        Next();
    }

    QTimer FPoll;
    int FRounds;
    int FRound = 0;
    Step FStep = Step::Loaded;
    int FTicks = 0;
    int FIndex = 0;
    bool FWaiting = false;
    bool FLoadWatched = false;
    bool FLoading = false;
    int FWaited = 0;
    QList<QWidget*> FFields;
};

// With NIMRA_EXIT_PHASES set, the moments of the way out too: the loop told to quit, the
// window gone, the application object gone, the process's last handler.
void SayPhases()
{
    if (!qEnvironmentVariableIsSet("NIMRA_EXIT_PHASES"))
        return;
    std::atexit([] { Say("atexit", MonotonicNs()); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { Say("quit", MonotonicNs()); });
    QObject::connect(qApp, &QObject::destroyed, [] { Say("appgone", MonotonicNs()); });
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, watch, [watch] {
        if (QWidget* window = MainWindow()) {
            QObject::connect(window, &QObject::destroyed, [] { Say("windowgone", MonotonicNs()); });
            watch->stop();
        }
    });
    watch->start(50);
}

void Start()
{
    SayPhases();
    const int rounds = qEnvironmentVariableIsSet("NIMRA_EXIT_ROUNDS")
                           ? qEnvironmentVariableIntValue("NIMRA_EXIT_ROUNDS")
                           : 1;
    new Script(rounds);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
