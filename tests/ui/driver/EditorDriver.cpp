// Loaded into the real editor binary with LD_PRELOAD by tests that need the program itself
// (its own main, its own quit path): it plays a user through the window's widgets.
//
// Script, from the environment: NIMRA_DRIVE_URL is typed as the image address and Add is
// pressed; the address check's box is cancelled, the error box answered, and Exit pressed.
// Each step is printed on standard output as it is done ("exit" last), so the test knows
// when the window was told to close.
//
// With NIMRA_DRIVE_START set instead, the driver only waits for the start to be over: the
// window up and active with the file named on the command line shown ("loaded"), then a
// few more turns of the event loop, then Exit.
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "DriverSupport.h"

#include <cstdio>

namespace {

using driver::MainWindow;
using driver::Press;
using driver::Say;

void DriveStart()
{
    auto* timer = new QTimer(qApp);
    auto turns = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, turns] {
        QWidget* window = MainWindow();
        if (!window || QApplication::activeModalWidget())
            return;
        if (*turns == 0) {
            auto* title = window->findChild<QLineEdit*>(QStringLiteral("edChannelTitle"));
            if (!window->isActiveWindow() || title->text().isEmpty())
                return;
            Say("loaded");
        }
        if (++*turns < 10)
            return;
        Press(window, "bnExit");
        Say("exit");
        timer->stop();
    });
    timer->start(50);
}

void Drive()
{
    if (qEnvironmentVariableIsSet("NIMRA_DRIVE_START")) {
        DriveStart();
        return;
    }
    const QString url = qEnvironmentVariable("NIMRA_DRIVE_URL");
    auto* timer = new QTimer(qApp);
    auto step = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, step, url] {
        QWidget* window = MainWindow();
        QWidget* modal = QApplication::activeModalWidget();
        switch (*step) {
        case 0:
            if (!window)
                return;
            window->findChild<QLineEdit*>(QStringLiteral("edTitle"))->setText("Glacier");
            window->findChild<QLineEdit*>(QStringLiteral("edImageURL"))->setText(url);
            window->findChild<QLineEdit*>(QStringLiteral("edBGColour"))->setText("#000000");
            window->findChild<QLineEdit*>(QStringLiteral("edFGColour"))->setText("#FFFFFF");
            Press(window, "bnAdd");
            Say("add");
            ++*step;
            return;
        case 1:
            if (auto* box = qobject_cast<QProgressDialog*>(modal)) {
                // The button, as a user presses it: cancel() alone only hides the box.
                for (QPushButton* button : box->findChildren<QPushButton*>())
                    button->click();
                Say("cancel");
                ++*step;
            }
            return;
        case 2:
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->accept();
                Say("answered");
                ++*step;
            }
            return;
        default:
            if (modal || !window)
                return;
            Press(window, "bnExit");
            Say("exit");
            timer->stop();
            return;
        }
    });
    timer->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Drive)
