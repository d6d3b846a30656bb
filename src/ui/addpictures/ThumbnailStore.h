#pragma once

// The thumbnails' files of an Add Pictures dialog, until they are uploaded. A thumbnail may be
// 2000 pixels across (half a megabyte or more), and a thousand of them would hold most of a
// gigabyte: the first ones, up to kInMemoryBytes, stay in memory, and the rest go to a
// temporary folder of the store's own, written on the picture pool, and are read back when
// the upload wants them. The folder goes with the store's last thumbnail.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class QTemporaryDir;

class TThumbnailStore {
public:
    static constexpr std::int64_t kInMemoryBytes = std::int64_t(64) * 1024 * 1024;

    // One thumbnail's file: in memory, or on its way to the disk, or on the disk.
    class Kept {
    public:
        ~Kept();
        Kept(const Kept&) = delete;
        Kept& operator=(const Kept&) = delete;
        // The bytes, read back from the disk where they went there; null when they cannot be
        // read any more.
        std::shared_ptr<const std::string> Bytes() const;
        std::int64_t Size() const { return FSize; }
        bool OnDisk() const;
        // Where it is on the disk; empty while it is in memory.
        QString File() const;

    private:
        friend class TThumbnailStore;
        struct Shared;
        Kept(std::shared_ptr<Shared> store, std::shared_ptr<const std::string> bytes);
        void WriteOut(); // on the pool

        std::shared_ptr<Shared> FStore;
        std::int64_t FSize;
        mutable std::mutex FMutex;
        std::shared_ptr<const std::string> FBytes; // null once on the disk
        QString FFile;                             // set once on the disk
    };

    explicit TThumbnailStore(std::int64_t inMemoryBytes = kInMemoryBytes);
    ~TThumbnailStore();
    TThumbnailStore(const TThumbnailStore&) = delete;
    TThumbnailStore& operator=(const TThumbnailStore&) = delete;

    // Keeps bytes; what passes the bound is written to the disk on the picture pool.
    std::shared_ptr<const Kept> Keep(const QByteArray& bytes);
    // The bytes of the thumbnails in memory (those being written out included).
    std::int64_t InMemory() const;

private:
    std::shared_ptr<Kept::Shared> FShared;
};
