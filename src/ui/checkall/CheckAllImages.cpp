#include "ui/checkall/CheckAllImages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

#include "ui/checkall/CheckAllReport.h"
#include "ui/common/Dialogs.h"
#include "ui/common/TextConvert.h"
#include "ui/checkall/HardToReadCaptions.h"
#include "model/uControlFile.h"
#include "net/AddressBatch.h"

namespace {

QString ProgressText(std::size_t checked, std::size_t total)
{
    return QCoreApplication::translate("TCheckAllImages", "Checked %1 of %2 addresses")
        .arg(checked)
        .arg(total);
}

// Shared between the GUI side and the engine's callbacks. The callbacks only post to the
// loop, under the lock, while the GUI side still waits on it.
struct Shared {
    std::mutex mutex;
    QEventLoop* waiting = nullptr;
    std::size_t checked = 0;
    bool updatePosted = false; // one pending progress update at a time, however fast answers come
    bool done = false;
    std::vector<http::BatchAnswer> answers;
};

std::vector<http::BatchItem> Addresses(const TImagesList& images)
{
    std::vector<http::BatchItem> items;
    for (int32_t position = 0; position < images.Count(); ++position) {
        const std::string title = images.Title(position);
        items.push_back({position, title, http::AddressKind::Image, images.ImageURL(position)});
        if (std::string thumb = images.ThumbURL(position); !thumb.empty())
            items.push_back({position, title, http::AddressKind::Thumbnail, std::move(thumb)});
    }
    return items;
}

} // namespace

TCheckAllImages::TCheckAllImages(QWidget* window) : QObject(window), FWindow(window)
{
    setObjectName(QStringLiteral("CheckAllImages"));
}

int32_t TCheckAllImages::Run(const TImagesList& images)
{
    std::vector<http::BatchItem> items = Addresses(images);
    // Taken with the addresses, from the file as it is when the check starts.
    QList<TCheckAllReport::CaptionRow> captions = HardToReadCaptions(images);
    FLastNotAnswered = 0;
    if (items.empty()) {
        Dialogs::Information(FWindow, TCheckAllReport::Caption(),
                             tr("There are no images to check."));
        return -1;
    }
    const std::size_t total = items.size();

    QProgressDialog box(ProgressText(0, total), QObject::tr("Cancel"), 0, static_cast<int>(total),
                        FWindow);
    box.setObjectName(QStringLiteral("CheckAllProgress"));
    Dialogs::PrepareProgress(box, TCheckAllReport::Caption());

    QEventLoop loop;
    auto shared = std::make_shared<Shared>();
    shared->waiting = &loop;
    const auto showProgress = [&box, shared, total] {
        std::size_t checked = 0;
        {
            const std::lock_guard lock(shared->mutex);
            shared->updatePosted = false;
            checked = shared->checked;
        }
        box.setValue(static_cast<int>(checked));
        box.setLabelText(ProgressText(checked, total));
    };

    http::AddressBatch batch(http::Engine::Shared(), std::move(items), FTimeouts);
    QObject::connect(&box, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    batch.Start(
        [shared, showProgress](std::size_t checked, std::size_t) {
            const std::lock_guard lock(shared->mutex);
            shared->checked = checked;
            if (shared->waiting && !shared->updatePosted) {
                shared->updatePosted = true;
                QMetaObject::invokeMethod(shared->waiting, showProgress, Qt::QueuedConnection);
            }
        },
        [shared](std::vector<http::BatchAnswer> answers) {
            const std::lock_guard lock(shared->mutex);
            shared->done = true;
            shared->answers = std::move(answers);
            if (shared->waiting)
                QMetaObject::invokeMethod(shared->waiting, &QEventLoop::quit, Qt::QueuedConnection);
        });

    bool done = false;
    {
        const std::lock_guard lock(shared->mutex);
        done = shared->done;
    }
    if (!done)
        loop.exec();

    std::vector<http::BatchAnswer> answers;
    {
        const std::lock_guard lock(shared->mutex);
        shared->waiting = nullptr;
        done = shared->done;
        answers = std::move(shared->answers);
    }
    box.hide();
    if (!done) {
        // Cancelled: every transfer ends now, and there is nothing to report.
        batch.Cancel();
        FLastNotAnswered = -1;
        return -1;
    }

    QList<TCheckAllReport::Row> rows;
    for (const http::BatchAnswer& answer : answers) {
        if (answer.result.Found())
            continue;
        rows.append({answer.item.position, FromStd(answer.item.title),
                     QString::fromLatin1(http::KindText(answer.item.kind)),
                     FromStd(answer.item.url), FromStd(answer.result.reason)});
    }
    FLastNotAnswered = static_cast<int>(rows.size());
    const QString allAnswered = tr("All %1 addresses answered.").arg(total);
    if (rows.isEmpty() && captions.isEmpty()) {
        Dialogs::Information(FWindow, TCheckAllReport::Caption(), allAnswered);
        return -1;
    }
    const QString summary = rows.isEmpty() ? allAnswered
                                           : tr("%1 of %2 addresses answered; %3 did not")
                                                 .arg(total - static_cast<std::size_t>(rows.size()))
                                                 .arg(total)
                                                 .arg(rows.size());
    TCheckAllReport report(FWindow, summary, std::move(rows), std::move(captions));
    report.exec();
    return report.ChosenPosition();
}
