#include "ui/recovery/RecoveryCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "ui/common/TextConvert.h"
#include "model/uControlFile.h"

namespace {

const QString kTree = QStringLiteral("document.tree");
const QString kControlFile = QStringLiteral("channel.xml");
const QString kFields = QStringLiteral("recovery.txt");
const QString kLock = QStringLiteral("lock");
// Version 2 names the copy its texts belong to; version 1 (without) is still read.
const QByteArray kVersionLine = "Channel Administrator recovery copy 2";
const QByteArray kVersion1Line = "Channel Administrator recovery copy 1";
const QString kDamagedPrefix = QStringLiteral("damaged-");

// The files of copy n, kept under these names until a later copy is complete; the names
// above are the same files of the newest copy.
QString Pending(const QString& name, qint64 copy)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return name.left(dot) + u'-' + QString::number(copy) + name.mid(dot);
}

// The names of recovery.txt's lines, in the order written.
enum Line {
    kTime,
    kFile,
    kSaved,
    kShown,
    kTitle,
    kCopyright,
    kNews,
    kDescription,
    kTerms,
    kPreview,
    kSignup,
    kCopy,
    kLines
};
const char* const kLineNames[kLines] = {"time",  "file",      "saved",  "shown",
                                        "title", "copyright", "news",   "description",
                                        "terms", "preview",   "signup", "copy"};

QByteArray Describe(const TRecoveryCopy::Work& work, const QDateTime& time, qint64 copy)
{
    const QString values[kLines] = {time.toUTC().toString(Qt::ISODateWithMs),
                                    work.fileName,
                                    work.savedName,
                                    work.shown ? QStringLiteral("1") : QStringLiteral("0"),
                                    work.fields.title,
                                    work.fields.copyright,
                                    work.fields.news,
                                    work.fields.description,
                                    work.fields.terms,
                                    work.fields.preview,
                                    work.fields.signup,
                                    QString::number(copy)};
    QByteArray text = kVersionLine + '\n';
    for (int i = 0; i < kLines; ++i)
        text += QByteArray(kLineNames[i]) + '=' + QUrl::toPercentEncoding(values[i]) + '\n';
    return text;
}

// False for a text that is not recovery.txt of a version this editor reads. copy is the
// copy the texts belong to (0: the one under the plain names).
bool Read(const QByteArray& text, TRecoveredWork& work, qint64& copy)
{
    const QList<QByteArray> lines = text.split('\n');
    const int count = !lines.isEmpty() && lines.first() == kVersion1Line ? kLines - 1 : kLines;
    if (lines.size() != count + 2 || (count == kLines && lines.first() != kVersionLine) ||
        !lines.last().isEmpty())
        return false;
    QString values[kLines];
    for (int i = 0; i < count; ++i) {
        const QByteArray prefix = QByteArray(kLineNames[i]) + '=';
        if (!lines[i + 1].startsWith(prefix))
            return false;
        values[i] = QUrl::fromPercentEncoding(lines[i + 1].mid(prefix.size()));
    }
    work.time = QDateTime::fromString(values[kTime], Qt::ISODateWithMs);
    if (!work.time.isValid())
        return false;
    work.fileName = values[kFile];
    work.savedName = values[kSaved];
    work.shown = values[kShown] != QLatin1String("0");
    work.fields = {values[kTitle], values[kCopyright], values[kNews],  values[kDescription],
                   values[kTerms], values[kPreview],   values[kSignup]};
    bool number = true;
    copy = count == kLines ? values[kCopy].toLongLong(&number) : 0;
    return number;
}

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

void WriteSafely(const QString& name, std::string_view bytes)
{
    const std::string file = FileNameToStd(name);
    TControlFile::WriteFileSafely(file, bytes);
    // A new file gets the umask's mode; the folder (0700) keeps others out meanwhile, and an
    // empty file made beforehand under the name would be a copy that a crash could leave.
    ::chmod(file.c_str(), kFileMode);
}

// A folder of unsaved work, made or kept as the user's alone.
bool PrivateFolder(const QString& folder)
{
    return QDir().mkpath(folder) && ::chmod(FileNameToStd(folder).c_str(), kFolderMode) == 0;
}

// The same file under a second name, put over that name in one step: the plain names show
// a person (and the tools) the newest copy, while the copy's own names stay for recovery.
void Alias(const QString& file, const QString& name)
{
    const std::string from = FileNameToStd(file);
    const std::string to = FileNameToStd(name);
    const std::string link = to + ".new";
    std::remove(link.c_str());
    if (::link(from.c_str(), link.c_str()) != 0 &&
        !QFile::copy(file, name + QStringLiteral(".new")))
        throw std::runtime_error(to + ": " + std::strerror(errno));
    if (std::rename(link.c_str(), to.c_str()) != 0)
        throw std::runtime_error(to + ": " + std::strerror(errno));
}

// Files of copies that were never named by recovery.txt (their writing failed).
void RemovePending(const QString& folder, qint64 keep = -1)
{
    const QDir dir(folder);
    for (const QString& pattern :
         {QStringLiteral("document-*.tree"), QStringLiteral("channel-*.xml")}) {
        for (const QString& name : dir.entryList({pattern}, QDir::Files)) {
            if (keep < 0 || (name != Pending(kTree, keep) && name != Pending(kControlFile, keep)))
                QFile::remove(dir.filePath(name));
        }
    }
}

} // namespace

TRecoveryCopy::TRecoveryCopy(QObject* parent, Window window)
    : QObject(parent), FWindow(std::move(window))
{
    FWriter.setMaxThreadCount(1);
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TRecoveryCopy::WriteNow);
    // The next piece once the window has handled what came meanwhile.
    FPieces.setSingleShot(true);
    FPieces.setInterval(0);
    connect(&FPieces, &QTimer::timeout, this, &TRecoveryCopy::ContinueCopy);
}

TRecoveryCopy::~TRecoveryCopy()
{
    FTimer.stop();
    CancelCopy();
    FWriter.waitForDone();
    if (!FFolder.isEmpty()) {
        FLock.reset();
        QDir(FFolder).removeRecursively();
    }
}

QString TRecoveryCopy::Root()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/recovery");
}

void TRecoveryCopy::Changed()
{
    if (!FWindow.unsaved()) {
        // Saved or dropped: a copy of it must not be offered after a crash.
        FTimer.stop();
        FPendingSince.invalidate();
        CancelCopy();
        RemoveCopy();
        return;
    }
    if (!FPendingSince.isValid())
        FPendingSince.start();
    // Typing without a pause still gets a copy now and then.
    int delay = kDelayMs;
    delay = std::min<qint64>(delay, std::max<qint64>(0, kLongestWaitMs - FPendingSince.elapsed()));
    if (FLastWrite.isValid())
        delay = std::max<qint64>(delay, kMinGapMs - FLastWrite.elapsed());
    FTimer.start(delay);
}

bool TRecoveryCopy::PrepareFolder()
{
    if (!FFolder.isEmpty())
        return true;
    const QString folder = Root() + QStringLiteral("/%1-%2")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QDateTime::currentMSecsSinceEpoch());
    if (!PrivateFolder(Root()) || !PrivateFolder(folder)) {
        qWarning("The recovery copy's folder %s could not be made.", qPrintable(folder));
        return false;
    }
    auto lock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + kLock);
    if (!lock->tryLock(0))
        return false;
    ::chmod(FileNameToStd(folder + QLatin1Char('/') + kLock).c_str(), kFileMode);
    FLock = std::move(lock);
    FFolder = folder;
    return true;
}

void TRecoveryCopy::WriteNow()
{
    FTimer.stop();
    FPendingSince.invalidate();
    if (!FWindow.unsaved()) {
        CancelCopy();
        RemoveCopy();
        return;
    }
    if (!FWindow.work().file || !PrepareFolder())
        return;
    // A copy in progress goes on: it ends with the document as it then stands.
    if (!FSnapshot)
        FSnapshot = TControlFile::StartSnapshot();
    ContinueCopy();
}

void TRecoveryCopy::TakeOver(const TRecoveredWork& found)
{
    // Work that was found in no folder (handed over whole) leaves nothing to remove.
    if (found.lock && !found.folder.isEmpty()) {
        auto kept = std::make_shared<TRecoveredWork>(found);
        kept->snapshot.clear(); // in the window now; only the folder and its lock are needed
        FFound = std::move(kept);
    }
    WriteNow();
}

int TRecoveryCopy::CopyStarts() const
{
    return FSnapshot ? FSnapshot->Starts() : 0;
}

void TRecoveryCopy::CancelCopy()
{
    FPieces.stop();
    FSnapshot.reset();
}

void TRecoveryCopy::ContinueCopy()
{
    if (!FSnapshot)
        return;
    std::vector<std::string> tree;
    try {
        if (!FSnapshot->Continue(FPieceTime)) {
            FPieces.start();
            return;
        }
        tree = FSnapshot->Take();
    } catch (const std::exception&) {
        // A document that cannot be copied now is copied after its next change.
        CancelCopy();
        return;
    }
    FSnapshot.reset();
    // The snapshot is the document as it stands now: the rest of the copy is taken with it.
    if (!FWindow.unsaved()) {
        RemoveCopy();
        return;
    }
    const Work work = FWindow.work();
    if (!work.file)
        return;
    FLastWrite.start();
    FHasCopy = true;
    const qint64 copy = ++FCopies;
    FWriter.start([folder = FFolder, tree = std::move(tree),
                   fields = Describe(work, QDateTime::currentDateTimeUtc(), copy), copy,
                   found = FFound] {
        const auto path = [&folder](const QString& name) {
            return folder + QLatin1Char('/') + name;
        };
        try {
            // Joined and made here, from the snapshot alone: the GUI thread never moves the
            // whole copy, nor writes the file out.
            const std::string snapshot = TSnapshotInProgress::Joined(tree);
            const std::string controlFile = TControlFile::SavedBytesOf(snapshot);
            // The copy is replaced as one: its files go under names of their own, and only
            // recovery.txt, replaced last, makes it the copy. A crash before that leaves the
            // last copy whole, its files still under their names.
            WriteSafely(path(Pending(kTree, copy)), snapshot);
            WriteSafely(path(Pending(kControlFile, copy)), controlFile);
            Alias(path(Pending(kTree, copy)), path(kTree));
            Alias(path(Pending(kControlFile, copy)), path(kControlFile));
            WriteSafely(path(kFields),
                        std::string_view(fields.constData(), std::size_t(fields.size())));
            RemovePending(folder, copy);
            // This copy holds the work now: the one it was found in may go (the first copy
            // written removes it; a copy that fails leaves it to the next).
            if (found && found->lock->isLocked())
                Remove(*found);
        } catch (const std::exception& failure) {
            qWarning("The recovery copy could not be written: %s", failure.what());
        }
    });
}

void TRecoveryCopy::RemoveCopy()
{
    // Saved or dropped: the found copy of the work goes with this one.
    if (FFound)
        FWriter.start([found = std::exchange(FFound, nullptr)] {
            if (found->lock->isLocked())
                Remove(*found);
        });
    if (!FHasCopy)
        return;
    FHasCopy = false;
    FWriter.start([folder = FFolder] {
        // The text file first: without it the folder holds no copy any more.
        for (const QString& name : {kFields, kTree, kControlFile})
            QFile::remove(folder + QLatin1Char('/') + name);
        RemovePending(folder);
    });
}

std::optional<TRecoveredWork> TRecoveryCopy::FindAbandoned(QStringList& report)
{
    std::optional<TRecoveredWork> newest;
    const QDir root(Root());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.startsWith(kDamagedPrefix))
            continue;
        const QString folder = root.filePath(name);
        auto lock = std::make_shared<QLockFile>(folder + QLatin1Char('/') + kLock);
        // Only a dead owner counts, however old its lock file is.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue;
        QFile fields(folder + QLatin1Char('/') + kFields);
        if (!fields.exists()) {
            // The owner ended between a save and removing its folder: nothing to offer.
            lock.reset();
            QDir(folder).removeRecursively();
            continue;
        }
        TRecoveredWork work;
        qint64 copy = 0;
        const bool described =
            fields.open(QIODevice::ReadOnly) && Read(fields.readAll(), work, copy);
        // The tree of the texts' own copy (under the plain name only when it was copied out
        // without its own, or written by version 1).
        const QString own = folder + QLatin1Char('/') + Pending(kTree, copy);
        QFile tree(copy > 0 && QFile::exists(own) ? own : folder + QLatin1Char('/') + kTree);
        const bool read = described && tree.open(QIODevice::ReadOnly);
        if (!read) {
            work.folder = folder;
            work.lock = std::move(lock);
            report << MoveAside(work);
            continue;
        }
        const QByteArray bytes = tree.readAll();
        work.snapshot.assign(bytes.constData(), std::size_t(bytes.size()));
        work.folder = folder;
        work.lock = std::move(lock);
        if (!newest || work.time > newest->time)
            newest = std::move(work);
    }
    return newest;
}

QString TRecoveryCopy::MoveAside(const TRecoveredWork& work)
{
    work.lock->unlock();
    const QFileInfo folder(work.folder);
    const QString aside = folder.dir().filePath(kDamagedPrefix + folder.fileName());
    QDir().rename(work.folder, aside);
    return tr("The recovery copy in %1 is damaged and was moved to %2.")
        .arg(QDir::toNativeSeparators(work.folder), QDir::toNativeSeparators(aside));
}

void TRecoveryCopy::Remove(const TRecoveredWork& work)
{
    work.lock->unlock();
    QDir(work.folder).removeRecursively();
}
