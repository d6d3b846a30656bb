#include "ui/addpictures/ThumbnailStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <utility>

#include "ui/common/PicturePool.h"

// What the store and its thumbnails share: a thumbnail may outlive the dialog that made it
// (an upload under way holds it).
struct TThumbnailStore::Kept::Shared {
    explicit Shared(std::int64_t bound) : limit(bound) {}
    const std::int64_t limit;
    std::mutex mutex;
    std::int64_t inMemory = 0;
    std::unique_ptr<QTemporaryDir> folder; // made with the first thumbnail that goes to disk
    std::atomic<int> next{0};

    QString NextFile()
    {
        const std::lock_guard lock(mutex);
        if (!folder) {
            folder = std::make_unique<QTemporaryDir>();
            if (!folder->isValid())
                return {};
        }
        return folder->filePath(QStringLiteral("%1.thumb").arg(++next));
    }
};

TThumbnailStore::Kept::Kept(std::shared_ptr<Shared> store, std::shared_ptr<const std::string> bytes)
    : FStore(std::move(store)), FSize(std::int64_t(bytes->size())), FBytes(std::move(bytes))
{
}

TThumbnailStore::Kept::~Kept()
{
    const std::lock_guard lock(FMutex);
    if (FBytes) {
        const std::lock_guard storeLock(FStore->mutex);
        FStore->inMemory -= FSize;
    }
    if (!FFile.isEmpty())
        QFile::remove(FFile);
}

std::shared_ptr<const std::string> TThumbnailStore::Kept::Bytes() const
{
    QString file;
    {
        const std::lock_guard lock(FMutex);
        if (FBytes)
            return FBytes;
        file = FFile;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray read = in.readAll();
    if (read.size() != FSize)
        return nullptr;
    return std::make_shared<const std::string>(read.constData(), std::size_t(read.size()));
}

bool TThumbnailStore::Kept::OnDisk() const
{
    const std::lock_guard lock(FMutex);
    return !FBytes;
}

QString TThumbnailStore::Kept::File() const
{
    const std::lock_guard lock(FMutex);
    return FFile;
}

void TThumbnailStore::Kept::WriteOut()
{
    std::shared_ptr<const std::string> bytes;
    {
        const std::lock_guard lock(FMutex);
        bytes = FBytes;
    }
    const QString file = FStore->NextFile();
    if (file.isEmpty())
        return; // no folder: the thumbnail stays in memory
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes->data(), qint64(bytes->size())) != qint64(bytes->size()) || !out.flush()) {
        out.close();
        QFile::remove(file);
        return; // a full disk: it stays in memory
    }
    out.close();
    const std::lock_guard lock(FMutex);
    FFile = file;
    FBytes.reset();
    const std::lock_guard storeLock(FStore->mutex);
    FStore->inMemory -= FSize;
}

TThumbnailStore::TThumbnailStore(std::int64_t inMemoryBytes)
    : FShared(std::make_shared<Kept::Shared>(inMemoryBytes))
{
}

TThumbnailStore::~TThumbnailStore() = default;

std::shared_ptr<const TThumbnailStore::Kept> TThumbnailStore::Keep(const QByteArray& bytes)
{
    auto copy = std::make_shared<const std::string>(bytes.constData(), std::size_t(bytes.size()));
    std::shared_ptr<Kept> kept(new Kept(FShared, std::move(copy)));
    bool over = false;
    {
        const std::lock_guard lock(FShared->mutex);
        FShared->inMemory += kept->Size();
        over = FShared->inMemory > FShared->limit;
    }
    // Held by the task until it is written: a thumbnail dropped meanwhile is written for
    // nothing, and removed with its last holder.
    if (over)
        PicturePool::RunOnPool([kept] { kept->WriteOut(); });
    return kept;
}

std::int64_t TThumbnailStore::InMemory() const
{
    const std::lock_guard lock(FShared->mutex);
    return FShared->inMemory;
}
