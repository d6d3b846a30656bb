/*
 * Works out, remembers and checks the two folders that a control file's new pictures go to.
 * Defaults are derived from the publish addresses; Load lets stored values replace them, and Store
 * writes them back under the same group and keys, which must stay in step.
 */
#include "ui/addpictures/PictureFolderSettings.h"

#include <QCoreApplication>
#include <QSettings>

#include "ui/common/NewImageCheck.h"
#include "ui/common/TextConvert.h"
#include "ui/publish/PublishSettings.h"

namespace PictureFolderSettings {

QString PicturesBeside(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    const qsizetype scheme = trimmed.indexOf(QStringLiteral("://"));
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    // An address of a server alone ("http://host") has its folder at the top.
    if (slash < 0 || (scheme >= 0 && slash < scheme + 3))
        return trimmed + QStringLiteral("/pictures/");
    return trimmed.left(slash + 1) + QStringLiteral("pictures/");
}

Folders Load(const QString& controlFile, const QString& uploadAddress, const QString& publicAddress)
{
    Folders folders{PicturesBeside(uploadAddress), PicturesBeside(publicAddress)};
    QSettings settings;
    settings.beginGroup(PublishSettings::FileGroup(QStringLiteral("addPictures"), controlFile));
    // The derived folder is only the fallback: once stored, a folder stays as it is even when the
    // publish address changes later.
    folders.upload = settings.value(QStringLiteral("uploadFolder"), folders.upload).toString();
    folders.publicAddress =
        settings.value(QStringLiteral("publicFolder"), folders.publicAddress).toString();
    return folders;
}

void Store(const QString& controlFile, const Folders& folders)
{
    QSettings settings;
    settings.beginGroup(PublishSettings::FileGroup(QStringLiteral("addPictures"), controlFile));
    settings.setValue(QStringLiteral("uploadFolder"), folders.upload);
    settings.setValue(QStringLiteral("publicFolder"), folders.publicAddress);
}

QString PublicFolderProblem(const QString& publicFolder)
{
    // Blank text is tested first, since it would fail the scheme check too and get the less
    // fitting message.
    if (publicFolder.trimmed().isEmpty())
        return QCoreApplication::translate("AddPictures", "There is no public folder: the "
                                                          "pictures would have no addresses.");
    if (!ContainsHttpScheme(ToStd(publicFolder)))
        return QCoreApplication::translate("AddPictures",
                                           "Add would refuse the pictures' addresses: \"%1\". "
                                           "The public folder must be an http:// address.")
            .arg(QCoreApplication::translate("NewImageCheck", ImageCheckMessage(2).c_str()));
    return {};
}

} // namespace PictureFolderSettings
