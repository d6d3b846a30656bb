// "Add N Pictures": the upload, the checks of every resulting address, and the rows that pass
// added as one step; Cancel and closing the dialog take the batch's files off the server.

#include "ui/addpictures/AddPicturesDialog.h"

#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "ui/addimages/AddressChecks.h"
#include "ui/common/Dialogs.h"
#include "ui/common/TextConvert.h"
#include "ui/addpictures/ThumbnailQueue.h"
#include "net/HttpEngine.h"

namespace {

// How many of the reasons the box at the end lists before it counts the rest.
constexpr int kReasonsListed = 10;

QString Megabytes(std::uint64_t bytes)
{
    return QLocale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

void TAddPicturesDialog::WaitFor(QProgressDialog& box, const std::function<bool()>& done)
{
    // The answers come as posted calls; the loop looks at the state between them.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start();
    if (!done())
        loop.exec();
    box.hide();
}

std::optional<publish::BatchResult> TAddPicturesDialog::Upload(const std::vector<int>& rows)
{
    std::vector<publish::PictureFile> files;
    for (const int row : rows)
        files.push_back({FileNameToStd(FModel->Path(row)), FModel->Name(row),
                         FModel->Thumbnail(row), FModel->ThumbnailName(row)});

    QProgressDialog box(tr("Uploading the pictures…"), tr("Cancel"), 0, 1000, this);
    box.setObjectName(QStringLiteral("AddPicturesProgress"));
    Dialogs::PrepareProgress(box, tr(kCaption.toUtf8().constData()));
    box.show();

    struct Shared {
        std::mutex mutex;
        publish::BatchProgress progress;
        bool posted = false;
        std::optional<publish::BatchResult> result;
    };
    auto shared = std::make_shared<Shared>();
    QPointer<QProgressDialog> shown(&box);
    const auto showProgress = [shared, shown] {
        publish::BatchProgress now;
        {
            const std::lock_guard lock(shared->mutex);
            shared->posted = false;
            now = shared->progress;
        }
        if (!shown || shown->wasCanceled())
            return;
        shown->setLabelText(tr("Uploading file %1 of %2 (%3 of %4 MB)…")
                                .arg(std::min(now.filesDone + 1, now.files))
                                .arg(now.files)
                                .arg(Megabytes(now.bytesSent), Megabytes(now.bytes)));
        if (now.bytes > 0)
            shown->setValue(int(now.bytesSent * 1000 / now.bytes));
    };
    const std::string folder = ToStd(FFolders.upload);
    auto job = publish::PictureUpload::Start(
        http::Engine::Shared(), FLogin, folder, std::move(files),
        [shared, post = FLink.Poster(), showProgress](const publish::BatchProgress& progress) {
            const std::lock_guard lock(shared->mutex);
            shared->progress = progress;
            if (!shared->posted) {
                shared->posted = true;
                post.Post(showProgress);
            }
        },
        [shared](publish::BatchResult result) {
            const std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
        });
    connect(&box, &QProgressDialog::canceled, this, [&box, job] {
        job->Cancel();
        // The files already sent are being removed: the box stays until they are.
        box.setLabelText(tr("Cancelled. Removing the files of this batch from the server…"));
        box.setCancelButton(nullptr);
        box.show();
    });
    WaitFor(box, [shared] {
        const std::lock_guard lock(shared->mutex);
        return shared->result.has_value();
    });
    const std::lock_guard lock(shared->mutex);
    if (shared->result->result.status == publish::Status::Published) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (shared->result->pictures[i].uploaded)
                FUploadedTo[rows[i]] = folder;
        if (shared->result->madeFolders)
            FMadeFolders[folder] = true;
    }
    return shared->result;
}

bool TAddPicturesDialog::Check(const std::vector<int>& rows)
{
    // Every address at once, on the engine; its limits decide how many run.
    TAddressChecks checks(http::Engine::Shared());
    checks.SetTimeouts(FTimeouts);
    QProgressDialog box(tr("Checking the pictures' addresses…"), tr("Cancel"), 0,
                        int(rows.size()) * 2, this);
    box.setObjectName(QStringLiteral("AddPicturesProgress"));
    Dialogs::PrepareProgress(box, tr(kCaption.toUtf8().constData()));
    box.show();
    bool answered = false;
    connect(&checks, &TAddressChecks::answered, this, [&] {
        answered = FModel->TakeAnswers(checks);
        box.setValue(box.maximum() - int(checks.Running()));
    });
    for (const int row : rows) {
        checks.Ask(FModel->Image(row).imageURL);
        if (!FModel->Image(row).thumbURL.empty())
            checks.Ask(FModel->Image(row).thumbURL);
    }
    answered = FModel->TakeAnswers(checks);
    WaitFor(box, [&] { return answered || box.wasCanceled(); });
    if (answered)
        return true;
    checks.CancelAll();
    return false;
}

void TAddPicturesDialog::AddPictures()
{
    const std::vector<int> rows = FModel->ReadyRows();
    if (rows.empty() || FBusy)
        return;
    FBusy = true;
    ShowCounts();
    const auto done = qScopeGuard([this] {
        FBusy = false;
        ShowCounts();
    });

    std::optional<publish::BatchResult> outcome;
    for (;;) {
        outcome = Upload(rows);
        const publish::Result& result = outcome->result;
        if (result.status == publish::Status::PlainRefused) {
            if (!Dialogs::Confirm(this, FromStd(result.message) + tr(" Upload anyway?")))
                return;
            FLogin.plainConfirmed = true;
            if (FMemory.plainConfirmed)
                FMemory.plainConfirmed();
            continue;
        }
        if (result.status == publish::Status::HostKeyUnknown) {
            if (!AskToTrust(result))
                return;
            continue;
        }
        break;
    }
    const publish::Result& result = outcome->result;
    if (result.status == publish::Status::Cancelled)
        return; // nothing of the batch is on the server; the rows stay ready
    if (result.status != publish::Status::Published) {
        for (const int row : rows)
            FModel->SetUploadFailed(row, FromStd(result.message));
        Dialogs::Captioned(this, Dialogs::Kind::Error, tr(kCaption.toUtf8().constData()),
                           FromStd(result.message));
        return;
    }
    std::vector<int> uploaded;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const publish::PictureOutcome& picture = outcome->pictures[i];
        if (picture.uploaded) {
            FModel->SetUploaded(rows[i]);
            uploaded.push_back(rows[i]);
        } else {
            FModel->SetUploadFailed(rows[i], FromStd(picture.message));
        }
    }
    if (!uploaded.empty() && !Check(uploaded)) {
        // Cancelled while the addresses were asked: the batch goes as if never sent.
        RemoveLeftOnServer();
        for (const int row : uploaded)
            FModel->Unsent(row);
        return;
    }
    AddPassed();
}

void TAddPicturesDialog::AddPassed()
{
    const std::vector<int> passed = FModel->PassedRows();
    std::vector<TNewImage> images;
    images.reserve(passed.size());
    for (const int row : passed)
        images.push_back(FModel->Image(row));
    if (!images.empty())
        FAdd(images);
    for (const int row : passed) {
        FModel->SetAdded(row);
        FUploadedTo.erase(row);
    }
    FAddedCount += int(passed.size());

    QStringList reasons;
    int notAdded = 0;
    // Every row not in the file says why: the refused ones too, which were never sent.
    for (int row = 0; row < FModel->rowCount(); ++row) {
        if (FModel->StageOf(row) == TAddPicturesModel::Stage::Added)
            continue;
        if (++notAdded <= kReasonsListed)
            reasons.append(QStringLiteral("%1: %2").arg(
                FModel->index(row, TAddPicturesModel::PictureColumn).data().toString(),
                FModel->State(row)));
    }
    QString text = passed.size() == 1 ? tr("1 picture was added.")
                                      : tr("%1 pictures were added.").arg(passed.size());
    if (notAdded > 0) {
        text += u' ' + (notAdded == 1 ? tr("1 was not:") : tr("%1 were not:").arg(notAdded));
        text += u'\n' + reasons.join(u'\n');
        if (notAdded > kReasonsListed)
            text += u'\n' + tr("and %1 more").arg(notAdded - kReasonsListed);
    }
    Dialogs::Captioned(this, notAdded > 0 ? Dialogs::Kind::Warning : Dialogs::Kind::Information,
                       tr(kCaption.toUtf8().constData()), text);
    // Nothing left to add: the dialog has done its work.
    bool open = false;
    for (int row = 0; row < FModel->rowCount() && !open; ++row) {
        const auto stage = FModel->StageOf(row);
        open =
            stage != TAddPicturesModel::Stage::Added && stage != TAddPicturesModel::Stage::Refused;
    }
    if (!open)
        accept();
}

void TAddPicturesDialog::RemoveLeftOnServer()
{
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> byFolder;
    for (const int row : FModel->LeftOnServer()) {
        const auto at = FUploadedTo.find(row);
        if (at == FUploadedTo.end())
            continue;
        byFolder[at->second].first.push_back(FModel->Name(row));
        byFolder[at->second].second.push_back(FModel->ThumbnailName(row));
        FUploadedTo.erase(at);
    }
    if (byFolder.empty())
        return;
    QProgressDialog box(tr("Removing the pictures that were not added from the server…"), QString(),
                        0, 0, this);
    box.setObjectName(QStringLiteral("AddPicturesProgress"));
    Dialogs::PrepareProgress(box, tr(kCaption.toUtf8().constData()));
    box.show();
    auto left = std::make_shared<std::atomic<int>>(int(byFolder.size()));
    for (auto& [folder, names] : byFolder) {
        // Folders the batch made go too, unless a picture of this dialog is in them now.
        bool madeAndEmpty = FMadeFolders.count(folder) > 0;
        for (int row = 0; row < FModel->rowCount() && madeAndEmpty; ++row)
            madeAndEmpty = FModel->StageOf(row) != TAddPicturesModel::Stage::Added;
        publish::RemovePictureFiles(http::Engine::Shared(), FLogin, folder, std::move(names.first),
                                    std::move(names.second), madeAndEmpty, [left] { --*left; });
        if (madeAndEmpty)
            FMadeFolders.erase(folder);
    }
    WaitFor(box, [left] { return *left == 0; });
}

void TAddPicturesDialog::accept()
{
    FThumbnails->Clear();
    RemoveLeftOnServer();
    QDialog::accept();
}

void TAddPicturesDialog::reject()
{
    if (FBusy)
        return; // the progress box's Cancel ends an upload
    FThumbnails->Clear();
    RemoveLeftOnServer();
    QDialog::reject();
}
