#include "ui/AddressProbe.h"

#include "ui/common/ProgressWait.h"
#include "ui/common/TextConvert.h"
#include "net/HttpEngine.h"
#include "util/uGlobals.h"

namespace {

// Fast answers (the usual case on a good line) should not flash a box on the screen.
constexpr int kProgressDelayMs = 300;

} // namespace

bool ProbeAddressModal(QWidget* parent, const QString& url, const QString& label)
{
    // Until the box appears, keyboard and mouse input waits in the queue, as it did while
    // the original probe blocked the thread; paint and timer events still run.
    TProgressWait wait(
        parent,
        {QObject::tr("Please wait"), label, 0, QObject::tr("Cancel"), {}, kProgressDelayMs});
    std::optional<bool> found;
    const http::RequestId id = URLExists(ToStd(url), {}, wait.Ending(found));
    // Given up: the request itself ends now, so that neither the server nor a later check
    // waits for it.
    if (!wait.Run()) {
        http::Engine::Shared().Cancel(id);
        return false;
    }
    return found.value_or(false);
}
