/*
 * Checks the image and thumbnail addresses of a list and reports those that fail, together with
 * captions that are hard to read. Run gathers both from the list first, then sends the addresses
 * as one batch while a progress box waits for the end or for Cancel. Failed answers become the
 * rows of the report, and the position chosen there is the result. An empty list, a cancelled
 * check or one with nothing to report gives -1 instead.
 */
#include "ui/checkall/CheckAllImages.h"

#include <QCoreApplication>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/checkall/CheckAllReport.h"
#include "ui/common/Dialogs.h"
#include "ui/common/ProgressWait.h"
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

std::vector<http::BatchItem> Addresses(const TImagesList& images)
{
    std::vector<http::BatchItem> items;
    for (int32_t position = 0; position < images.Count(); ++position) {
        const std::string title = images.Title(position);
        // Added even when the address is empty, whereas an empty thumbnail address is left out:
        // three images with one thumbnail between them give four items.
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

int32_t TCheckAllImages::Run(const TImagesList& images, Shown shown)
{
    FLastAllAnswered.clear();
    std::vector<http::BatchItem> items = Addresses(images);
    // Taken with the addresses, from the file as it is when the check starts.
    QList<TCheckAllReport::CaptionRow> captions = HardToReadCaptions(images);
    FLastNotAnswered = 0;
    // Every image adds at least one item, so this means a list without images, and no captions can
    // be lost by returning here.
    if (items.empty()) {
        Dialogs::Information(FWindow, TCheckAllReport::Caption(),
                             tr("There are no images to check."));
        return -1;
    }
    // Counted before the items are moved into the batch. It counts each use of an address, so it
    // can be higher than the number in the progress box.
    const std::size_t total = items.size();

    http::AddressBatch batch(http::Engine::Shared(), std::move(items), FTimeouts);
    // The box counts what is sent: an address that many images share is asked once.
    const std::size_t addresses = batch.Addresses();
    TProgressWait wait(FWindow, {TCheckAllReport::Caption(), ProgressText(0, addresses),
                                 static_cast<int>(addresses), QObject::tr("Cancel"),
                                 QStringLiteral("CheckAllProgress")});
    // One update waits at most, however fast answers come; it shows the newest count.
    const auto checked =
        wait.Progress<std::size_t>([addresses](QProgressDialog& box, std::size_t now) {
            box.setValue(static_cast<int>(now));
            box.setLabelText(ProgressText(now, addresses));
        });
    std::optional<std::vector<http::BatchAnswer>> answers;
    batch.Start([checked](std::size_t answered, std::size_t) { checked(answered); },
                wait.Ending(answers));
    if (!wait.Run()) {
        // Cancelled: every transfer ends now, and there is nothing to report.
        batch.Cancel();
        // Sets a cancelled check apart from one where every address answered, which leaves 0.
        FLastNotAnswered = -1;
        return -1;
    }

    QList<TCheckAllReport::Row> rows;
    for (const http::BatchAnswer& answer : *answers) {
        if (answer.result.Found())
            continue;
        rows.append({answer.item.position, FromStd(answer.item.title),
                     QString::fromLatin1(http::KindText(answer.item.kind)),
                     FromStd(answer.item.url), FromStd(answer.result.reason)});
    }
    FLastNotAnswered = static_cast<int>(rows.size());
    const QString allAnswered = tr("All %1 addresses answered.").arg(total);
    if (rows.isEmpty())
        FLastAllAnswered = allAnswered;
    // The shown argument matters only here, when there is nothing to list; failed addresses or
    // hard captions open the report either way.
    if (rows.isEmpty() && captions.isEmpty()) {
        if (shown == Shown::Always)
            Dialogs::Information(FWindow, TCheckAllReport::Caption(), allAnswered);
        return -1;
    }
    // Ten items with three failures read as 7 of 10 answered and 3 not. When only captions are
    // listed, the summary says that all addresses answered.
    const QString summary = rows.isEmpty() ? allAnswered
                                           : tr("%1 of %2 addresses answered; %3 did not")
                                                 .arg(total - static_cast<std::size_t>(rows.size()))
                                                 .arg(total)
                                                 .arg(rows.size());
    TCheckAllReport report(FWindow, summary, std::move(rows), std::move(captions));
    report.exec();
    return report.ChosenPosition();
}
