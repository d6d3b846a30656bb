#include "ui/AddressProbe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <mutex>
#include <string>

#include "ui/TextConvert.h"
#include "util/uGlobals.h"

namespace {

// Fast answers (the usual case on a good line) should not flash a box on the screen.
constexpr int kProgressDelayMs = 300;

// Shared between the waiting GUI side and the worker, so that a worker outliving a
// cancelled wait touches nothing that is gone.
struct ProbeState {
    std::mutex mutex;
    QEventLoop* waiting = nullptr; // null once the GUI side has stopped waiting
    bool done = false;
    bool found = false;
};

// A pool of our own: cancelled probes against a silent server may run on for the whole
// probe time-out, and must not queue up behind the small global pool. Parented to the
// application so that its destruction waits for any worker still probing.
QThreadPool* ProbePool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(16);
    }
    return pool;
}

} // namespace

bool ProbeAddressModal(QWidget* parent, const QString& url, const QString& label)
{
    auto state = std::make_shared<ProbeState>();
    QEventLoop loop;
    state->waiting = &loop;

    ProbePool()->start([state, address = ToStd(url)] {
        const bool found = URLExists(address);
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->found = found;
        // Queued: the loop lives on the GUI thread. If it is destroyed before the call is
        // delivered, Qt drops the posted call with it.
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
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    delay.stop();

    if (!finished()) {
        QProgressDialog box(label, QObject::tr("Cancel"), 0, 0, parent);
        box.setWindowTitle(QObject::tr("Please wait"));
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
    return state->done && state->found;
}
