#include "ui/addpictures/ImageListPictures.h"

#include <QFileDialog>
#include <QListView>

#include "model/uControlFile.h"
#include "publish/PublishAddress.h"
#include "ui/common/Dialogs.h"
#include "ui/common/RecentFolders.h"
#include "ui/addimages/ImageListAddresses.h"
#include "ui/common/ImageListModel.h"
#include "ui/publish/PublishDialog.h"
#include "ui/publish/PublishSettings.h"
#include "ui/publish/Publisher.h"
#include "ui/common/TextConvert.h"
#include "ui/addpictures/AddPicturesDialog.h"
#include "ui/addpictures/PictureFiles.h"
#include "ui/addpictures/PictureFolderSettings.h"

const QString TImageListPictures::kMenuEntry =
    QStringLiteral(QT_TRANSLATE_NOOP("TImageListPictures", "Add Pictures from This Computer…"));

TImageListPictures::TImageListPictures(QListView* list, QWidget* window, TPublisher* publisher,
                                       Images images, SavedName savedName, Adder add)
    : QObject(list), FList(list), FWindow(window), FPublisher(publisher),
      FImages(std::move(images)), FSavedName(std::move(savedName)), FAdd(std::move(add))
{
    setObjectName(QStringLiteral("ImageListPictures"));
    // The addresses' entry comes first in the list's menu; this one follows it.
    if (auto* addresses = list->findChild<TImageListAddresses*>())
        addresses->AddMenuEntry(tr(kMenuEntry.toUtf8().constData()), u'P',
                                [this] { OpenFromMenu(); });
}

bool TImageListPictures::TakeDrop(const QStringList& paths)
{
    if (!PictureFiles::IsPictureDrop(paths))
        return false;
    // The dialogs are modal: they open after the drop has ended, not inside it.
    QMetaObject::invokeMethod(
        this, [this, paths] { Open(paths); }, Qt::QueuedConnection);
    return true;
}

void TImageListPictures::OpenFromMenu()
{
    QFileDialog dialog(FWindow, tr("Add Pictures from This Computer"));
    dialog.setObjectName(QStringLiteral("AddPicturesFiles"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(PictureFiles::DialogFilter().split(QStringLiteral(";;")));
    if (const QString folder = RecentFolders::Folder(RecentFolders::Kind::Pictures);
        !folder.isEmpty())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        RecentFolders::Remember(RecentFolders::Kind::Pictures, chosen.first());
    Open(chosen);
}

void TImageListPictures::Open(const QStringList& paths)
{
    const TImagesList* images = FImages();
    if (!images || paths.isEmpty())
        return;
    const QString fileName = FSavedName();
    if (fileName.isEmpty())
        return;

    PublishFields fields;
    const bool known = PublishSettings::Recall(fileName, fields);
    // Asked as Publish asks, in its dialog filled in: where the file goes, and a password the
    // keyring does not hold (without a keyring it lives for one run only). A key file needs
    // none.
    const auto ask = [this, &fileName](PublishFields& asked) {
        return PublishSettings::Ask(FWindow, fileName, asked);
    };
    if ((!known || (fields.password.isEmpty() && fields.keyFile.isEmpty())) && !ask(fields))
        return;

    // The readable password is allowed per server, as Publish asks it.
    publish::Settings login = PublishSettings::ToSettings(fields);
    const QString plainServer = FromStd(publish::PlainServer(login.uploadAddress, login.user));
    login.maxBytesPerSecond = FMaxBytesPerSecond;
    login.timeouts = FTimeouts;
    if (FPublisher) {
        login.knownHostsFile = ToStd(FPublisher->KnownHostsFile());
        login.caFile = ToStd(FPublisher->CaFile());
    }

    // What the checks compare with: the titles the list shows.
    QSet<QString> titles;
    auto* entries = qobject_cast<ImageListModel*>(FList->model());
    for (int row = 0; entries && row < entries->Count(); ++row)
        titles.insert(entries->Title(row).toCaseFolded());

    const PictureFolderSettings::Folders folders =
        PictureFolderSettings::Load(fileName, fields.uploadAddress, fields.publicAddress);
    TAddPicturesDialog::Memory memory;
    memory.folders = [fileName](const PictureFolderSettings::Folders& changed) {
        PictureFolderSettings::Store(fileName, changed);
    };
    memory.plainConfirmed = [plainServer] { PublishSettings::SetPlainConfirmed(plainServer); };
    // The server refused the login: asked again, the refused password not offered.
    memory.login = [fields, ask](publish::Settings& login) mutable {
        fields.password.clear();
        if (!ask(fields))
            return false;
        login.uploadAddress = ToStd(fields.uploadAddress);
        login.user = ToStd(fields.user);
        login.password = ToStd(fields.password);
        login.keyFile = ToStd(fields.keyFile);
        login.publicAddress = ToStd(fields.publicAddress);
        return true;
    };
    TAddPicturesDialog dialog(paths, std::move(titles), folders, std::move(login), FTimeouts, FAdd,
                              std::move(memory), FWindow);
    dialog.exec();
    // The dialog closes itself once every picture is in: the keys are the window's again at
    // once (Ctrl+Q, Ctrl+S), not only after a click into it.
    FWindow->activateWindow();
}
