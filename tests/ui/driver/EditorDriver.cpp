// Loaded into the real editor binary with LD_PRELOAD by tests that need the program itself
// (its own main, its own quit path): it plays a user through the window's widgets.
//
// Script, from the environment: NIMRA_DRIVE_URL is typed as the image address and Add is
// pressed; the address check's box is cancelled, the error box answered, and Exit pressed.
// Each step is printed on standard output as it is done ("exit" last), so the test knows
// when the window was told to close.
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

void Drive()
{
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
