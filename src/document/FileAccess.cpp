/*
 * Reads files in chunks through a stream and replaces files by writing a temporary one beside the
 * target and renaming it over. Names are UTF-8 strings, turned into paths on the way in and back
 * into UTF-8 for messages. The POSIX steps return 0 or an errno value, and the public functions
 * turn a failure into an EDocumentError naming the full path. A replacement must write, copy
 * permissions, sync and close before it renames, so that a failure up to then leaves the old file
 * as it was.
 */
#include "document/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/DocumentError.h"

namespace fs = std::filesystem;

namespace xml::file {

namespace {

fs::path PathOf(const std::string& name)
{
    // The char8_t string tells the path that the bytes are UTF-8, so the conversion does not
    // depend on the locale.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string Utf8Of(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

[[noreturn]] void CannotCreate(const std::string& name, const std::string& reason)
{
    throw EDocumentError("Cannot create file \"" + FullPath(name) + "\". " + reason);
}

// The steps of a safe replacement, each giving 0 or an errno value.
int OpenNew(const fs::path& path, int& fd)
{
    // 0666 lets the umask decide, as for any new file; an existing target's bits are
    // copied over later.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? errno : 0;
}
int WriteSome(int fd, const char* data, std::size_t size, std::size_t& written)
{
    ssize_t n;
    // A signal can interrupt the call before any byte is written; only that case is tried again.
    do
        n = ::write(fd, data, size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno;
    written = static_cast<std::size_t>(n);
    return 0;
}
int SyncAndClose(int fd)
{
    // The descriptor is closed even when the sync fails, and the sync's error is the one reported.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    return synced ? synced : closed;
}
int CloseOnly(int fd)
{
    return ::close(fd) == 0 ? 0 : errno;
}
int CopyPermissions(int fd, const fs::path& target)
{
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0; // nothing to keep
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
}
int CheckWritable(const fs::path& target)
{
    // Replacing by rename would succeed on a read-only file; the user asked for it to be
    // kept, so refuse as writing into it would.
    if (::access(target.c_str(), F_OK) != 0)
        return 0;
    return ::access(target.c_str(), W_OK) == 0 ? 0 : errno;
}
int RenameOver(const fs::path& from, const fs::path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
void SyncFolder(const fs::path& folder)
{
    // Makes the rename itself durable; a failure here cannot undo the save any more.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        std::size_t written = 0;
        if (const int error = WriteSome(fd, bytes.data(), bytes.size(), written))
            return error;
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at
        // the fifth with 6 left.
        bytes.remove_prefix(written);
    }
    return 0;
}

// A name beside the target that no other file has; the dot hides it while it exists.
int CreateTemporary(const fs::path& target, fs::path& temporary, int& fd)
{
    std::random_device entropy;
    std::mt19937_64 random(entropy());
    int error = EEXIST;
    // Only a name already taken leads to another try; success or a different error ends the loop
    // at once.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        // Staying in the target's folder keeps both names on one file system, which rename needs.
        temporary = target.parent_path() / fs::path("." + Utf8Of(target.filename()) + "." +
                                                    std::to_string(random() % 1000000000) + ".tmp");
        error = OpenNew(temporary, fd);
    }
    return error;
}

} // namespace

std::string FullPath(const std::string& name)
{
    std::error_code ec;
    fs::path path = fs::absolute(PathOf(name), ec);
    if (ec)
        path = PathOf(name);
    return Utf8Of(path.lexically_normal());
}

ChunkReader::ChunkReader(const std::string& name) : FName(name)
{
    const fs::path path = PathOf(name);
    std::error_code ec;
    if (fs::is_directory(path, ec))
        Fail(EISDIR);
    // A stream need not set errno, so it is cleared first; if it is still 0 after a failure, EIO
    // is reported instead of a stale value.
    errno = 0;
    FIn.open(path, std::ios::binary);
    if (!FIn)
        Fail(errno ? errno : EIO);
}

void ChunkReader::Fail(int error) const
{
    throw EDocumentError("Cannot open file \"" + FullPath(FName) + "\". " + Reason(error));
}

std::size_t ChunkReader::ReadInto(std::string& out, std::size_t size)
{
    const std::size_t before = out.size();
    // Grows the string for the whole request, then trims it to what came: with 10 bytes held, 100
    // asked and 30 read, it ends at 40.
    out.resize(before + size);
    const std::size_t got = ReadInto(out.data() + before, size);
    out.resize(before + got);
    return got;
}

std::size_t ChunkReader::ReadInto(char* out, std::size_t size)
{
    // The read that reaches the end leaves the stream not good, so later calls give 0.
    if (!FIn.good())
        return 0;
    errno = 0;
    FIn.read(out, static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(FIn.gcount());
    // A short read at the end sets the eof and fail bits but not bad, so it is no error here.
    if (FIn.bad())
        Fail(errno ? errno : EIO);
    return got;
}

std::string ChunkReader::BytesAt(std::uint64_t offset, std::size_t size)
{
    // Clears an end-of-file state left by earlier reads, which would make the read below fail. The
    // position is not restored afterwards, so a following ReadInto goes on from where this read
    // stopped.
    FIn.clear();
    std::string out(size, '\0');
    if (!FIn.seekg(static_cast<std::streamoff>(offset)))
        return {};
    FIn.read(out.data(), static_cast<std::streamsize>(size));
    // Near the end of the file the result is shorter than size.
    out.resize(static_cast<std::size_t>(FIn.gcount()));
    return out;
}

void Replace(const std::string& name, std::string_view bytes)
{
    Replace(name, [bytes](const ByteWriter& write) { write(bytes); });
}

void Replace(const std::string& name, const std::function<void(const ByteWriter&)>& produce)
{
    fs::path target = PathOf(FullPath(name));
    std::error_code ec;
    // Saving through a link replaces the file it points to, not the link.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    if (const int error = CheckWritable(target))
        CannotCreate(name, Reason(error));

    fs::path temporary;
    int fd = -1;
    if (const int error = CreateTemporary(target, temporary, fd))
        CannotCreate(name, Reason(error));

    // The first failed write ends the production: what follows could not be written either.
    struct WriteFailed {};
    int error = 0;
    try {
        produce([fd, &error](std::string_view bytes) {
            error = WriteAll(fd, bytes);
            if (error)
                throw WriteFailed{};
        });
    } catch (const WriteFailed&) {
    } catch (...) {
        // An exception from produce itself passes on unchanged once the temporary file is gone;
        // the target has not been touched.
        CloseOnly(fd);
        fs::remove(temporary, ec);
        throw;
    }
    if (!error)
        error = CopyPermissions(fd, target);
    // Runs after a failed write too, so the descriptor is released on this path; an earlier error
    // takes precedence over the one from closing.
    const int closing = SyncAndClose(fd);
    if (!error)
        error = closing;
    // The data is synced before the name changes, so a crash should not leave the target's name on
    // unwritten contents.
    if (!error)
        error = RenameOver(temporary, target);
    if (error) {
        fs::remove(temporary, ec);
        CannotCreate(name, Reason(error));
    }
    SyncFolder(target.parent_path());
}

} // namespace xml::file
