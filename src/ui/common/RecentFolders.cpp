/*
 * Keeps one folder per kind of file in QSettings and checks on reading that it still exists.
 */
#include "ui/common/RecentFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace RecentFolders {

namespace {

QString Key(Kind kind)
{
    return kind == Kind::ControlFiles ? QStringLiteral("Folders/controlFiles")
                                      : QStringLiteral("Folders/pictures");
}

} // namespace

QString Folder(Kind kind)
{
    const QString folder = QSettings().value(Key(kind)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void Remember(Kind kind, const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // Only the folder is stored: "/a/b/c.png" leaves "/a/b", and a relative name is made absolute
    // first.
    QSettings().setValue(Key(kind), QFileInfo(fileName).absolutePath());
}

} // namespace RecentFolders
