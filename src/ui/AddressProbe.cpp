#include "ui/AddressProbe.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "ui/common/Dialogs.h"
#include "ui/common/GuiLink.h"
#include "ui/common/TextConvert.h"
#include "net/HttpEngine.h"
#include "util/uGlobals.h"

namespace {

// Fast answers (the usual case on a good line) should not flash a box on the screen.
constexpr int kProgressDelayMs = 300;

} // namespace

bool ProbeAddressModal(QWidget* parent, const QString& url, const QString& label)
{
    bool found = false;
    TGuiWait wait;
    const http::RequestId id =
        URLExists(ToStd(url), {}, [post = wait.Poster(), &wait, &found](bool answer) {
            // Runs only while the wait is there, and so while found is.
            post.Post([&wait, &found, answer] {
                found = answer;
                wait.Finish();
            });
        });

    // Until the box appears, keyboard and mouse input waits in the queue, as it did while
    // the original probe blocked the thread; paint and timer events still run.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, [&wait] { wait.Stop(); });
    delay.start(kProgressDelayMs);
    wait.Exec(QEventLoop::ExcludeUserInputEvents);
    delay.stop();

    if (!wait.Finished()) {
        QProgressDialog box(label, QObject::tr("Cancel"), 0, 0, parent);
        box.setWindowTitle(QObject::tr("Please wait"));
        Dialogs::FitCaption(&box);
        box.setWindowModality(Qt::ApplicationModal);
        box.setMinimumDuration(0);
        box.setAutoClose(false);
        box.setAutoReset(false);
        QObject::connect(&box, &QProgressDialog::canceled, [&wait] { wait.Stop(); });
        QObject::connect(&box, &QDialog::finished, [&wait] { wait.Stop(); });
        box.show();
        wait.Exec();
    }

    wait.Close();
    // Given up: the request itself ends now, so that neither the server nor a later check
    // waits for it.
    if (!wait.Finished())
        http::Engine::Shared().Cancel(id);
    return wait.Finished() && found;
}
