// "Add N Pictures": the upload, the checks of every resulting address, and the rows that pass
// added as one step; Cancel and closing the dialog take the batch's files off the server.

#include "ui/addpictures/AddPicturesDialog.h"

#include <QLocale>
#include <QScopeGuard>
#include <memory>

#include "ui/common/AddressAnswers.h"
#include "ui/common/Dialogs.h"
#include "ui/common/ProgressWait.h"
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

std::optional<publish::BatchResult> TAddPicturesDialog::Upload(const std::vector<int>& rows)
{
    std::vector<publish::PictureFile> files;
    files.reserve(rows.size());
    for (const int row : rows)
        files.push_back({FModel->Picture(row), FModel->Name(row), FModel->Thumbnail(row),
                         FModel->ThumbnailName(row)});

    TProgressWait wait(this, {tr(kCaption.toUtf8().constData()), tr("Uploading the pictures…"),
                              1000, tr("Cancel"), QStringLiteral("AddPicturesProgress")});
    const auto progress = wait.Progress<publish::BatchProgress>(
        [](QProgressDialog& box, const publish::BatchProgress& now) {
            box.setLabelText(tr("Uploading file %1 of %2 (%3 of %4 MB)…")
                                 .arg(std::min(now.filesDone + 1, now.files))
                                 .arg(now.files)
                                 .arg(Megabytes(now.bytesSent), Megabytes(now.bytes)));
            if (now.bytes > 0)
                box.setValue(int(now.bytesSent * 1000 / now.bytes));
        });
    std::optional<publish::BatchResult> ended;
    std::shared_ptr<publish::PictureUpload> job;
    // The files already sent are being removed: the box stays until they are, and the job's
    // own answer comes once they are.
    wait.StopBy([&job] { job->Cancel(); },
                tr("Cancelled. Removing the files of this batch from the server…"));
    const std::string folder = ToStd(FFolders.upload);
    job = publish::PictureUpload::Start(
        http::Engine::Shared(), FLogin, folder, std::move(files),
        [progress](const publish::BatchProgress& now) { progress(now); }, wait.Ending(ended));
    wait.Run();
    if (ended->result.status == publish::Status::Answered) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (ended->pictures[i].uploaded)
                FUploadedTo[rows[i]] = folder;
        if (ended->madeFolders)
            FMadeFolders[folder] = true;
    }
    return ended;
}

bool TAddPicturesDialog::Check(const std::vector<int>& rows)
{
    TProgressWait wait(this,
                       {tr(kCaption.toUtf8().constData()), tr("Checking the pictures' addresses…"),
                        int(rows.size()) * 2, tr("Cancel"), QStringLiteral("AddPicturesProgress")});
    // Every address at once, on the engine; its limits decide how many run. Made after the
    // wait, it goes first, and with it the connection that reaches the wait.
    TAddressAnswers checks(http::Engine::Shared());
    checks.SetTimeouts(FTimeouts);
    connect(&checks, &TAddressAnswers::answered, this, [&] {
        if (wait.Box())
            wait.Box()->setValue(wait.Box()->maximum() - int(checks.Running()));
        if (FModel->TakeAnswers(checks))
            wait.Finish();
    });
    for (const int row : rows) {
        checks.Ask(FModel->Image(row).imageURL);
        if (!FModel->Image(row).thumbURL.empty())
            checks.Ask(FModel->Image(row).thumbURL);
    }
    if (FModel->TakeAnswers(checks))
        wait.Finish();
    if (wait.Run())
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
            if (!Dialogs::ConfirmDefaultNo(this, FromStd(result.message) + tr(" Upload anyway?")))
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
        // A refused login is asked again, not a failure of every row.
        if (result.failure == http::UploadFailure::Login &&
            result.status == publish::Status::Failed) {
            if (!AskLogin(result))
                return;
            continue;
        }
        break;
    }
    const publish::Result& result = outcome->result;
    if (result.status == publish::Status::Cancelled) {
        // The rows stay ready; what the server would not let go is named.
        if (!outcome->left.empty())
            Dialogs::Captioned(this, Dialogs::Kind::Warning, tr(kCaption.toUtf8().constData()),
                               FromStd(result.message));
        return;
    }
    if (result.status != publish::Status::Answered) {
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
            FModel->SetServerName(rows[i], picture.name);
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
    // No Cancel: the batch's files go, or the server refuses; either ends soon.
    TProgressWait wait(this, {tr(kCaption.toUtf8().constData()),
                              tr("Removing the pictures that were not added from the server…"), 0,
                              QString(), QStringLiteral("AddPicturesProgress")});
    const TGuiPost post = wait.Poster();
    int left = int(byFolder.size());
    for (auto& [folder, names] : byFolder) {
        // Folders the batch made go too, unless a picture of this dialog is in them now.
        bool madeAndEmpty = FMadeFolders.count(folder) > 0;
        for (int row = 0; row < FModel->rowCount() && madeAndEmpty; ++row)
            madeAndEmpty = FModel->StageOf(row) != TAddPicturesModel::Stage::Added;
        publish::RemovePictureFiles(http::Engine::Shared(), FLogin, folder, names.first,
                                    names.second, madeAndEmpty, [post, &wait, &left] {
                                        post.Post([&wait, &left] {
                                            if (--left == 0)
                                                wait.Finish();
                                        });
                                    });
        if (madeAndEmpty)
            FMadeFolders.erase(folder);
    }
    wait.Run();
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
