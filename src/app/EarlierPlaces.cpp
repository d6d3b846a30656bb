/*
 * Merges settings files and moves recovery folders from earlier locations into the current ones,
 * settings first. What the new place already holds wins, and anything that cannot be moved stays
 * where it was. Sources that are gone are skipped, so a repeated run does no harm.
 */
#include "app/EarlierPlaces.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kEarlierApplication = QStringLiteral("Nimra Channel Administrator");

// Takes every key of the earlier file that settings lacks; removes the file once settings
// has been written.
void MoveSettingsFile(const QString& fileName, QSettings& settings)
{
    if (!QFile::exists(fileName))
        return;
    QSettings earlier(fileName, QSettings::IniFormat);
    if (earlier.status() != QSettings::NoError)
        return;
    for (const QString& key : earlier.allKeys()) {
        // A key already set is kept, so of two earlier files the one merged first wins.
        if (!settings.contains(key))
            settings.setValue(key, earlier.value(key));
    }
    // Forces the write now, so that the status tested next covers it before the earlier file is
    // deleted.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        QFile::remove(fileName);
}

// Removes the folder when nothing is left in it.
void RemoveIfEmpty(const QString& folder)
{
    // rmdir refuses a folder that still has entries, so no separate check is needed.
    QDir().rmdir(folder);
}

void MoveRecoveryCopies(const QString& earlierRoot, const QString& recoveryRoot)
{
    const QDir earlier(earlierRoot);
    if (!earlier.exists() || QDir(earlierRoot) == QDir(recoveryRoot))
        return;
    QDir().mkpath(recoveryRoot);
    for (const QString& name : earlier.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = earlier.filePath(name);
        {
            // An editor of the earlier version still running keeps its copy where it
            // writes it.
            QLockFile lock(folder + QStringLiteral("/lock"));
            // Zero means a lock never expires by age, however long its editor has been running.
            lock.setStaleLockTime(0);
            // Testing for the file first avoids creating a lock where none was. The block's end
            // releases the lock before the rename.
            if (QFile::exists(folder + QStringLiteral("/lock")) && !lock.tryLock(0))
                continue;
        }
        const QString target = QDir(recoveryRoot).filePath(name);
        if (!QFileInfo::exists(target))
            QDir().rename(folder, target);
    }
    RemoveIfEmpty(earlierRoot);
}

} // namespace

TEarlierPlaces TEarlierPlaces::OfThisUser()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
}

void MoveEarlierPlaces(const TEarlierPlaces& from, QSettings& settings, const QString& recoveryRoot)
{
    // An empty root would turn the paths below into ones directly under "/".
    if (!from.configRoot.isEmpty()) {
        const QString unknown = from.configRoot + QStringLiteral("/Unknown Organization");
        MoveSettingsFile(unknown + u'/' + kEarlierApplication + QStringLiteral(".conf"), settings);
        RemoveIfEmpty(unknown);
        MoveSettingsFile(from.configRoot + QStringLiteral("/Nimra/Channel Administrator.conf"),
                         settings);
    }
    if (!from.dataRoot.isEmpty()) {
        const QString earlier = from.dataRoot + u'/' + kEarlierApplication;
        MoveRecoveryCopies(earlier + QStringLiteral("/recovery"), recoveryRoot);
        RemoveIfEmpty(earlier);
    }
}
