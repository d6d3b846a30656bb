/*
 * Keeps a copy of unsaved work on disk while the user edits, and finds such copies again at a
 * later start. Changed() sets a timer, WriteNow() begins a snapshot, and ContinueCopy() advances
 * it piece by piece between window events. The finished snapshot goes to the single thread of
 * FWriter, which also does the removals, so both happen in the order they were queued. Each
 * process writes into its own folder and holds a lock file there; FindAbandoned() takes a folder
 * only when it can get that lock.
 */
#include "ui/RecoveryCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>
#include <exception>

#include "ui/TextConvert.h"
#include "model/uControlFile.h"

namespace {

const QString kTree = QStringLiteral("document.tree");
const QString kControlFile = QStringLiteral("channel.xml");
const QString kFields = QStringLiteral("recovery.txt");
const QString kLock = QStringLiteral("lock");
// Read() compares this line whole. After a change to it, FindAbandoned() sets copies written with
// the old text aside as damaged.
const QByteArray kVersionLine = "Channel Administrator recovery copy 1";
const QString kDamagedPrefix = QStringLiteral("damaged-");

// The names of recovery.txt's lines, in the order written.
enum Line {
    // These values index kLineNames and the arrays in Describe() and Read(), so all of them must
    // keep this order. kLines comes last and is therefore the count, 11.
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
    kLines
};
const char* const kLineNames[kLines] = {"time",  "file",      "saved", "shown",
                                        "title", "copyright", "news",  "description",
                                        "terms", "preview",   "signup"};

QByteArray Describe(const TRecoveryCopy::Work& work, const QDateTime& time)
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
                                    work.fields.signup};
    QByteArray text = kVersionLine + '\n';
    // Percent-encoding keeps each value on one line: a description "a", newline, "b" is written as
    // a%0Ab. Without it, a line break in a text would change the number of lines, and Read() would
    // refuse the file.
    for (int i = 0; i < kLines; ++i)
        text += QByteArray(kLineNames[i]) + '=' + QUrl::toPercentEncoding(values[i]) + '\n';
    return text;
}

// False for a text that is not recovery.txt of this version.
bool Read(const QByteArray& text, TRecoveredWork& work)
{
    // The final newline yields an empty last piece, so a complete text splits into 1 + 11 + 1 = 13
    // pieces. A text cut off anywhere fails on the count or on the empty end.
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() != kLines + 2 || lines.first() != kVersionLine || !lines.last().isEmpty())
        return false;
    QString values[kLines];
    for (int i = 0; i < kLines; ++i) {
        const QByteArray prefix = QByteArray(kLineNames[i]) + '=';
        if (!lines[i + 1].startsWith(prefix))
            return false;
        values[i] = QUrl::fromPercentEncoding(lines[i + 1].mid(prefix.size()));
    }
    work.time = QDateTime::fromString(values[kTime], Qt::ISODateWithMs);
    // FindAbandoned() picks the newest copy by this time, so a copy without a valid one is
    // refused.
    if (!work.time.isValid())
        return false;
    work.fileName = values[kFile];
    work.savedName = values[kSaved];
    work.shown = values[kShown] != QLatin1String("0");
    work.fields = {values[kTitle], values[kCopyright], values[kNews],  values[kDescription],
                   values[kTerms], values[kPreview],   values[kSignup]};
    return true;
}

void WriteSafely(const QString& name, std::string_view bytes)
{
    TControlFile::WriteFileSafely(FileNameToStd(name), bytes);
}

} // namespace

TRecoveryCopy::TRecoveryCopy(QObject* parent, Window window)
    : QObject(parent), FWindow(std::move(window))
{
    // One thread means one queue: a removal queued after a write cannot overtake it and leave the
    // files behind.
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
    // The order matters. First nothing new can be queued, then the queued jobs finish, since they
    // still write into the folder. The lock is released next because its file lies in the folder
    // to be deleted. An orderly end thus leaves no copy, even of unsaved work.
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
    // With 300 ms left of kLongestWaitMs, the delay is at most 300; once that time is used up it
    // is 0, not negative.
    delay = std::min<qint64>(delay, std::max<qint64>(0, kLongestWaitMs - FPendingSince.elapsed()));
    // Applied last, so the gap between two copies wins over the longest wait. FLastWrite counts
    // from the moment a copy was handed to the writer, not from when it reached the disk.
    if (FLastWrite.isValid())
        delay = std::max<qint64>(delay, kMinGapMs - FLastWrite.elapsed());
    FTimer.start(delay);
}

// Makes the folder at the first copy and keeps it for the rest of the run. FFolder is set only
// once the lock is held, so a non-empty FFolder means that the folder is ours. After a failure it
// stays empty and the next WriteNow() tries again under a new name.
bool TRecoveryCopy::PrepareFolder()
{
    if (!FFolder.isEmpty())
        return true;
    const QString folder = Root() + QStringLiteral("/%1-%2")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QDateTime::currentMSecsSinceEpoch());
    if (!QDir().mkpath(folder))
        return false;
    auto lock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + kLock);
    if (!lock->tryLock(0))
        return false;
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

int TRecoveryCopy::CopyStarts() const
{
    return FSnapshot ? FSnapshot->Starts() : 0;
}

// Drops only an unfinished snapshot. A job already given to FWriter still runs, so callers that
// want no copy left call RemoveCopy() next.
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
        // Nothing was queued, so a copy written earlier stays on disk.
        return;
    }
    FSnapshot.reset();
    // The snapshot is the document as it stands now: the rest of the copy is taken with it.
    if (!FWindow.unsaved()) {
        // The document may have been saved between two pieces.
        RemoveCopy();
        return;
    }
    const Work work = FWindow.work();
    if (!work.file)
        return;
    FLastWrite.start();
    // Set before the job has run, so that a RemoveCopy() right after this still queues its
    // removal.
    FHasCopy = true;
    // The job owns all it uses and touches no member, because the window may change them while it
    // runs. Describe() is evaluated here, on the calling thread.
    FWriter.start([folder = FFolder, tree = std::move(tree),
                   fields = Describe(work, QDateTime::currentDateTimeUtc())] {
        try {
            // Joined and made here, from the snapshot alone: the GUI thread never moves the
            // whole copy, nor writes the file out.
            const std::string snapshot = TSnapshotInProgress::Joined(tree);
            const std::string controlFile = TControlFile::SavedBytesOf(snapshot);
            // The text file last: a copy without it is no copy yet.
            WriteSafely(folder + QLatin1Char('/') + kTree, snapshot);
            WriteSafely(folder + QLatin1Char('/') + kControlFile, controlFile);
            WriteSafely(folder + QLatin1Char('/') + kFields,
                        std::string_view(fields.constData(), std::size_t(fields.size())));
        } catch (const std::exception& failure) {
            // An exception leaving a pool thread would end the program.
            qWarning("The recovery copy could not be written: %s", failure.what());
        }
    });
}

void TRecoveryCopy::RemoveCopy()
{
    if (!FHasCopy)
        return;
    FHasCopy = false;
    FWriter.start([folder = FFolder] {
        // The text file first: without it the folder holds no copy any more.
        for (const QString& name : {kFields, kTree, kControlFile})
            QFile::remove(folder + QLatin1Char('/') + name);
    });
}

// The result keeps its lock, so another editor starting now cannot offer the same copy. Older
// copies give up their locks but keep their folders, and a later start finds them.
std::optional<TRecoveredWork> TRecoveryCopy::FindAbandoned(QStringList& report)
{
    std::optional<TRecoveredWork> newest;
    const QDir root(Root());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // These were reported when they were moved, and are not reported again.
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
        QFile tree(folder + QLatin1Char('/') + kTree);
        // Stops at the first failure. The tree only has to open here; its content is not examined.
        const bool read = fields.open(QIODevice::ReadOnly) && Read(fields.readAll(), work) &&
                          tree.open(QIODevice::ReadOnly);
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
        // Copies of 10:00, 12:00 and 11:00 give the one of 12:00. At equal times the first by
        // folder name stays.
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
    // Both paths go into one arg() call: with two calls, a "%2" inside the first path would be
    // replaced as well.
    return QStringLiteral("The recovery copy in %1 is damaged and was moved to %2.")
        .arg(QDir::toNativeSeparators(work.folder), QDir::toNativeSeparators(aside));
}

// Needs a work from FindAbandoned(), whose lock is set. The lock goes first, as its file is in the
// folder.
void TRecoveryCopy::Remove(const TRecoveredWork& work)
{
    work.lock->unlock();
    QDir(work.folder).removeRecursively();
}
