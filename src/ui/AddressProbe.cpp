#include "ui/AddressProbe.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <mutex>

#include "ui/common/Dialogs.h"
#include "ui/common/TextConvert.h"
#include "net/HttpEngine.h"
#include "util/uGlobals.h"

namespace {

// Fast answers (the usual case on a good line) should not flash a box on the screen.
constexpr int kProgressDelayMs = 300;

// Shared between the waiting GUI side and the engine's callback, so that an answer arriving
// after the wait was given up touches nothing that is gone.
struct ProbeState {
    std::mutex mutex;
    QEventLoop* waiting = nullptr; // null once the GUI side has stopped waiting
    bool done = false;
    bool found = false;
};

} // namespace

bool ProbeAddressModal(QWidget* parent, const QString& url, const QString& label)
{
    auto state = std::make_shared<ProbeState>();
    QEventLoop loop;
    state->waiting = &loop;

    const http::RequestId id = URLExists(ToStd(url), {}, [state](bool found) {
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->found = found;
        // Queued: the loop lives on the GUI thread. The lock keeps it alive until the call
        // is posted; if it is destroyed before delivery, Qt drops the call with it.
        if (state->waiting)
            QMetaObject::invokeMethod(state->waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });

    const auto finished = [&state] {
        const std::lock_guard lock(state->mutex);
        return state->done;
    };

    // Until the box appears, keyboard and mouse input waits in the queue, as it did while
    // the original probe blocked the thread; paint and timer events still run.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(kProgressDelayMs);
    if (!finished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    delay.stop();

    if (!finished()) {
        QProgressDialog box(label, QObject::tr("Cancel"), 0, 0, parent);
        box.setWindowTitle(QObject::tr("Please wait"));
        Dialogs::FitCaption(&box);
        box.setWindowModality(Qt::ApplicationModal);
        box.setMinimumDuration(0);
        box.setAutoClose(false);
        box.setAutoReset(false);
        QObject::connect(&box, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        if (!finished())
            loop.exec();
    }

    const std::lock_guard lock(state->mutex);
    state->waiting = nullptr;
    // Given up: the request itself ends now, so that neither the server nor a later check
    // waits for it.
    if (!state->done)
        http::Engine::Shared().Cancel(id);
    return state->done && state->found;
}
