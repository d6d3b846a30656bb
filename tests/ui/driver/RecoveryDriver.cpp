// Loaded into the real editor binary with LD_PRELOAD by the recovery test: it plays a user
// through the window's widgets, step by step, as NIMRA_RECOVERY_SCRIPT lists them (commas
// between the steps). Each step is printed on standard output once done.
//
//   answer-yes, answer-no  answer the next question box ("asked: <text>" is printed first)
//   change                 delete the first listed image, type a channel title, and add an
//                          image whose address is NIMRA_DRIVE_URL
//   settle                 wait until the addition is done
//   save                   press Ctrl+S (the window's Save key)
//   exit                   press Exit
//   wait                   stay as it is
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "DriverSupport.h"

#include <cstdio>
#include <memory>

namespace {

using driver::MainWindow;
using driver::Press;
using driver::Say;

int Rows(QWidget* window)
{
    return window->findChild<QAbstractItemView*>(QStringLiteral("lbImages"))->model()->rowCount();
}

// Whether the step is done; false to be asked again on the next tick.
bool Run(const QString& step, QWidget* window, QWidget* modal, int& rowsWanted)
{
    if (step.startsWith(QLatin1String("answer-"))) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        Say(QStringLiteral("asked: ") + box->text());
        const QString wanted =
            step == QLatin1String("answer-yes") ? QStringLiteral("&Yes") : QStringLiteral("&No");
        for (QAbstractButton* button : box->buttons())
            if (button->text() == wanted)
                button->click();
        return true;
    }
    if (modal || !window)
        return false;
    if (step == QLatin1String("change")) {
        auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("lbImages"));
        rowsWanted = Rows(window);
        list->setCurrentIndex(list->model()->index(0, 0));
        window->findChild<QPushButton*>(QStringLiteral("bnDelete"))->click();
        window->findChild<QLineEdit*>(QStringLiteral("edChannelTitle"))->setText("Recovered");
        window->findChild<QLineEdit*>(QStringLiteral("edTitle"))->setText("Summit");
        window->findChild<QLineEdit*>(QStringLiteral("edImageURL"))
            ->setText(qEnvironmentVariable("NIMRA_DRIVE_URL"));
        window->findChild<QLineEdit*>(QStringLiteral("edThumbURL"))->clear();
        window->findChild<QLineEdit*>(QStringLiteral("edBGColour"))->setText("#000000");
        window->findChild<QLineEdit*>(QStringLiteral("edFGColour"))->setText("#FFFFFF");
        Press(window, "bnAdd");
        return true;
    }
    if (step == QLatin1String("settle"))
        return Rows(window) == rowsWanted;
    if (step == QLatin1String("save")) {
        for (QAction* action : window->actions()) {
            if (action->shortcuts().contains(QKeySequence(QKeySequence::Save))) {
                action->trigger();
                return true;
            }
        }
        Say(QStringLiteral("no save key"));
        return true;
    }
    if (step == QLatin1String("exit")) {
        Press(window, "bnExit");
        return true;
    }
    return step == QLatin1String("wait");
}

void Drive()
{
    const QStringList script =
        qEnvironmentVariable("NIMRA_RECOVERY_SCRIPT").split(u',', Qt::SkipEmptyParts);
    auto* timer = new QTimer(qApp);
    auto next = std::make_shared<int>(0);
    auto rowsWanted = std::make_shared<int>(-1);
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        if (*next >= script.size()) {
            timer->stop();
            return;
        }
        const QString& step = script[*next];
        if (Run(step, MainWindow(), QApplication::activeModalWidget(), *rowsWanted)) {
            Say(step);
            ++*next;
        }
    });
    timer->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Drive)
