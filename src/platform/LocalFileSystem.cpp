#include "platform/LocalFileSystem.h"

#include "platform/FileDescriptor.h"
#include "platform/MemoryTuning.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"
#include "platform/TemporaryName.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// A failed call's errno; a call that failed without one still fails.
FileError failure(const QString& path, int code)
{
    return FileError{code == 0 ? EIO : code, path};
}

FileError failure(const QByteArray& path, int code)
{
    return failure(QFile::decodeName(path), code);
}

// Whether the name survives decoding and encoding again, so that its text names the file.
bool isDecodable(const QByteArray& name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

// A regular file open for reading, and its size when opened.
struct RegularFile {
    FileDescriptor fd;
    qint64 size = 0;
};

// Non-blocking, so that a pipe or a device at the path cannot hold the open; only a regular file
// is taken, judged on what was opened (the path may change in between).
FileResult<RegularFile> openRegularFile(const QString& path)
{
    FileDescriptor in(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0)
        return failure(path, errno);
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        return failure(path, errno);
    if (!S_ISREG(status.st_mode))
        return failure(path, S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP);
    return RegularFile{std::move(in), qint64(status.st_size)};
}

// Fills `bytes` from the open file's offset with parts read side by side, and moves the offset
// past them: the length read before the first part that came short (the file shrank), or the
// errno of a read that failed. A file that cannot seek is left to be read in order (0).
FileResult<qsizetype> readInParts(int fd, QByteArray& bytes, const QString& path)
{
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0)
        return qsizetype{0};
    struct Part {
        qsizetype from = 0;
        qsizetype length = 0;
        qsizetype read = 0;
        int error = 0;
    };
    constexpr qsizetype kLeastPart = 4 * 1024 * 1024;
    const qsizetype count =
        std::clamp<qsizetype>(bytes.size() / kLeastPart, 1, std::max(QThread::idealThreadCount(), 1));
    std::vector<Part> parts(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype from = bytes.size() * i / count;
        parts[std::size_t(i)] = Part{from, bytes.size() * (i + 1) / count - from};
    }
    char* const into = bytes.data();
    ParallelRun::each(ParallelPool::shared(), parts, [&](Part& part) {
        while (part.read < part.length) {
            const qsizetype at = part.from + part.read;
            const ssize_t got = ::pread(fd, into + at, std::size_t(part.length - part.read), start + at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                part.error = errno == 0 ? EIO : errno;
            if (got <= 0)
                return;
            part.read += got;
        }
    });
    qsizetype filled = 0;
    for (const Part& part : parts)
        if (part.error != 0)
            return failure(path, part.error);
    for (const Part& part : parts) {
        filled += part.read;
        if (part.read < part.length)
            break;
    }
    if (::lseek(fd, start + filled, SEEK_SET) < 0)
        return failure(path, errno);
    return filled;
}

class DirectoryStream {
  public:
    explicit DirectoryStream(const QByteArray& path) : m_dir(::opendir(path.constData())) {}
    ~DirectoryStream()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    bool isOpen() const { return m_dir != nullptr; }

    // The names as the folder holds them, or the errno of a read that broke off.
    FileResult<QList<QByteArray>> names(const QByteArray& path)
    {
        QList<QByteArray> result;
        errno = 0;
        while (const dirent* entry = ::readdir(m_dir)) {
            const char* name = entry->d_name;
            if (qstrcmp(name, ".") != 0 && qstrcmp(name, "..") != 0)
                result.append(QByteArray(name));
            errno = 0;
        }
        if (errno != 0)
            return failure(path, errno);
        return result;
    }

    // Whether the entry is a folder, links followed.
    bool isFolder(const QByteArray& name) const
    {
        struct stat status {};
        return ::fstatat(::dirfd(m_dir), name.constData(), &status, 0) == 0 && S_ISDIR(status.st_mode);
    }

  private:
    DIR* m_dir;
};

double secondsOf(const timespec& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

FileSystem::Info::Type typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileSystem::Info::Type::file;
    if (S_ISDIR(mode))
        return FileSystem::Info::Type::folder;
    if (S_ISLNK(mode))
        return FileSystem::Info::Type::link;
    return FileSystem::Info::Type::other;
}

// Fills the entry's type and stamp from an examination of `name` in the folder, links followed.
void examine(int folder, const char* name, FileSystem::Entry& entry)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, 0) != 0) {
        entry.error = errno == 0 ? EIO : errno;
        return;
    }
    entry.type = typeOf(status.st_mode);
    entry.stamp = {qint64(status.st_size), secondsOf(status.st_mtim)};
}

FileResult<> writeAll(int fd, QByteArrayView data, const QString& path)
{
    for (qsizetype written = 0; written < data.size();) {
        const ssize_t step = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (step < 0) {
            if (errno == EINTR)
                continue;
            return failure(path, errno);
        }
        written += step;
    }
    return {};
}

// Copies the content into a new file. With a mode the file takes its permission bits (executables
// stay executable; set-id bits do not); without one it gets those of any new file.
FileResult<> copyFileContents(const QByteArray& from, const QByteArray& to, std::optional<mode_t> mode,
                              bool flush)
{
    FileDescriptor in(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return failure(from, errno);
    FileDescriptor out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666));
    if (out.get() < 0)
        return failure(to, errno);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(in.get(), buffer.data(), size_t(buffer.size()));
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure(from, errno);
        }
        if (FileResult<> written = writeAll(out.get(), buffer.first(count), QFile::decodeName(to));
            !written.ok())
            return written;
    }
    if (mode && ::fchmod(out.get(), *mode & 0777) != 0)
        return failure(to, errno);
    if (flush && ::fsync(out.get()) != 0)
        return failure(to, errno);
    if (!out.close())
        return failure(to, errno);
    return {};
}

// Works on the names as the disk holds them, so that names that are not valid text are copied
// and removed too.
FileResult<> copyTree(const QByteArray& from, const QByteArray& to)
{
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0)
        return failure(from, errno);
    if (S_ISLNK(info.st_mode)) {
        QByteArray target(qMax(qsizetype(info.st_size) + 1, qsizetype(PATH_MAX)), '\0');
        const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return failure(from, errno);
        target.truncate(length);
        if (::symlink(target.constData(), to.constData()) != 0)
            return failure(to, errno);
        return {};
    }
    if (S_ISREG(info.st_mode))
        return copyFileContents(from, to, info.st_mode, false);
    if (!S_ISDIR(info.st_mode))
        return failure(from, ENOTSUP); // a device, socket or pipe

    if (::mkdir(to.constData(), 0700) != 0)
        return failure(to, errno);
    DirectoryStream dir(from);
    if (!dir.isOpen())
        return failure(from, errno);
    const FileResult<QList<QByteArray>> names = dir.names(from);
    if (!names.ok())
        return names.error();
    for (const QByteArray& name : *names) {
        if (FileResult<> result = copyTree(from + '/' + name, to + '/' + name); !result.ok())
            return result;
    }
    // Applied last so that a read-only folder can still be filled.
    if (::chmod(to.constData(), info.st_mode & 0777) != 0)
        return failure(to, errno);
    return {};
}

FileResult<> removeTree(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return failure(path, errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.constData()) != 0)
            return failure(path, errno);
        return {};
    }
    FileResult<> first;
    {
        DirectoryStream dir(path);
        if (!dir.isOpen())
            return failure(path, errno);
        const FileResult<QList<QByteArray>> names = dir.names(path);
        if (!names.ok())
            first = names.error();
        for (const QByteArray& name : names.ok() ? *names : QList<QByteArray>()) {
            // Keep going so that as much as possible is gone; report the first failure.
            if (FileResult<> result = removeTree(path + '/' + name); !result.ok() && first.ok())
                first = result;
        }
    }
    if (::rmdir(path.constData()) != 0 && first.ok())
        first = failure(path, errno);
    return first;
}

// The file a write to `path` replaces: a chain of symbolic links is followed to its end (a
// link that loops is replaced itself).
QString writeTarget(const QString& path)
{
    QFileInfo item(path);
    for (int depth = 0; depth < 128; ++depth) {
        if (!item.isSymLink())
            return item.filePath();
        item.setFile(item.symLinkTarget());
    }
    return path;
}

// Removes the temporaries that killed writers left in `folder`, once they have gone unchanged
// long enough; anything else stays. Best effort.
void removeStaleTemporaries(const QString& folder, const QDateTime& now)
{
    FileDescriptor dirFd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        return;
    const int listed = ::dup(dirFd.get());
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    QList<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir)) {
        if (!TemporaryName::isTemporary(QFile::decodeName(entry->d_name)))
            continue;
        struct stat info {};
        if (::fstatat(dirFd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (now.toSecsSinceEpoch() - qint64(info.st_mtim.tv_sec) >= LocalFileSystem::staleTemporarySeconds)
            stale.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    for (const QByteArray& entry : std::as_const(stale))
        ::unlinkat(dirFd.get(), entry.constData(), 0);
}

// The file being written: unnamed in its folder where the file system allows it (nothing is left
// behind by a crash), else under a hidden random name.
struct TemporaryFile {
    int fd = -1;
    QString path; // empty while unnamed
};

FileResult<TemporaryFile> createTemporaryFile(const QString& folder, const QString& target, bool unnamedFiles)
{
    if (unnamedFiles) {
        // 0666 less the umask, as for any new file.
        const int unnamed = ::open(native(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (unnamed >= 0)
            return TemporaryFile{unnamed, {}};
        if (errno != EOPNOTSUPP && errno != EISDIR)
            return failure(target, errno);
    }
    for (int attempt = 0;; ++attempt) {
        const QString path = TemporaryName::in(folder);
        const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return TemporaryFile{fd, path};
        if (errno != EEXIST || attempt == 100)
            return failure(target, errno);
    }
}

// Gives an unnamed file a name in its folder, so that it can be renamed over the target.
FileResult<QString> nameTemporaryFile(int fd, const QString& folder, const QString& target)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0;; ++attempt) {
        const QString path = TemporaryName::in(folder);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, native(path).constData(), AT_SYMLINK_FOLLOW) == 0)
            return path;
        if (errno != EEXIST || attempt == 100)
            return failure(target, errno);
    }
}

// Freeing a large file's blocks takes a while (about 15 ms for 40 MB on ext4), and a rename
// over it would wait for that. Held open across the rename, the replaced file is freed when
// it is let go here, on a worker.
constexpr qint64 kFreeLaterSize = 1024 * 1024;

void letGoLater(int fd)
{
    QThreadPool::globalInstance()->start([fd] { ::close(fd); });
}

// The pieces go to an unnamed temporary file as they come, and the disk starts taking them at
// once; the commit flushes what is left and renames the file over the target.
class StreamingAtomicWrite : public FileSystem::AtomicWrite {
  public:
    StreamingAtomicWrite(const QString& path, const LocalFileSystem::Seams& seams)
        : m_path(path), m_target(writeTarget(path)), m_now(seams.now)
    {
        const qsizetype slash = m_target.lastIndexOf(u'/');
        m_folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : m_target.left(slash);
        FileResult<TemporaryFile> created = createTemporaryFile(m_folder, m_path, seams.unnamedFiles);
        if (!created.ok()) {
            m_error = created.error();
            return;
        }
        m_out = std::make_unique<FileDescriptor>(created->fd);
        m_temporary = created->path;
        // Only a disk that refuses unnamed files keeps what killed writers left.
        m_sweeps = !m_temporary.isEmpty();
    }

    ~StreamingAtomicWrite() override
    {
        if (!m_committed && !m_temporary.isEmpty())
            ::unlink(native(m_temporary).constData());
    }

    void append(QByteArrayView piece) override
    {
        if (m_error || piece.isEmpty())
            return;
        if (FileResult<> written = writeAll(m_out->get(), piece, m_path); !written.ok()) {
            m_error = written.error();
            return;
        }
        ::sync_file_range(m_out->get(), m_written, piece.size(), SYNC_FILE_RANGE_WRITE);
        m_written += piece.size();
        m_flushed = false;
    }

    bool holds(QByteArrayView bytes) const override
    {
        if (m_error || m_committed || bytes.size() != m_written)
            return false;
        constexpr qsizetype kChunk = 1 << 20;
        QByteArray chunk(std::min(kChunk, m_written), Qt::Uninitialized);
        for (qsizetype at = 0; at < m_written;) {
            const ssize_t got =
                ::pread(m_out->get(), chunk.data(), size_t(std::min(kChunk, m_written - at)), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || std::memcmp(chunk.constData(), bytes.data() + at, size_t(got)) != 0)
                return false;
            at += got;
        }
        return true;
    }

    void flush() override
    {
        if (m_error || m_flushed)
            return;
        if (::fsync(m_out->get()) != 0)
            m_error = failure(m_path, errno);
        else
            m_flushed = true;
    }

    FileResult<> commit() override
    {
        if (m_error)
            return *m_error;
        const auto fail = [&](int code) { return failure(m_path, code); };
        const int out = m_out->get();
        struct stat existing {};
        const bool replaces = ::stat(native(m_target).constData(), &existing) == 0;
        // A pipe, device or socket is never turned into a regular file.
        if (replaces && !S_ISREG(existing.st_mode))
            return fail(S_ISDIR(existing.st_mode) ? EISDIR : ENOTSUP);
        if (replaces && ::fchmod(out, existing.st_mode & 07777) != 0)
            return fail(errno);
        if (!m_flushed && ::fsync(out) != 0)
            return fail(errno);
        if (m_temporary.isEmpty()) {
            const FileResult<QString> named = nameTemporaryFile(out, m_folder, m_path);
            if (!named.ok())
                return named.error();
            m_temporary = *named;
        }
        if (!m_out->close())
            return fail(errno);
        const int replaced = replaces && existing.st_size >= kFreeLaterSize
                                 ? ::open(native(m_target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                                 : -1;
        if (::rename(native(m_temporary).constData(), native(m_target).constData()) != 0) {
            const int code = errno;
            if (replaced >= 0)
                ::close(replaced);
            return fail(code);
        }
        m_committed = true;
        if (replaced >= 0)
            letGoLater(replaced);

        // The rename lives in the folder; without this a crash could bring the old file back.
        // The new file is in place either way, and some network shares cannot flush a folder.
        FileDescriptor dir(::open(native(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
        if (m_sweeps)
            removeStaleTemporaries(m_folder, m_now());
        return {};
    }

  private:
    QString m_path;
    QString m_target;
    QString m_folder;
    std::unique_ptr<FileDescriptor> m_out;
    QString m_temporary; // empty while unnamed
    std::function<QDateTime()> m_now;
    bool m_sweeps = false;
    std::optional<FileError> m_error;
    qint64 m_written = 0;
    bool m_flushed = false;
    bool m_committed = false;
};

} // namespace

LocalFileSystem& LocalFileSystem::shared()
{
    static LocalFileSystem instance;
    return instance;
}

FileResult<FileSystem::Info> LocalFileSystem::info(const QString& path, Links links) const
{
    struct stat status {};
    const int result = links == Links::follow ? ::stat(native(path).constData(), &status)
                                              : ::lstat(native(path).constData(), &status);
    if (result != 0)
        return failure(path, errno);
    Info info;
    info.type = typeOf(status.st_mode);
    info.modificationTime = secondsOf(status.st_mtim);
    info.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
    info.size = qint64(status.st_size);
    info.identity = {quint64(status.st_dev), quint64(status.st_ino)};
    return info;
}

FileResult<FileSystem::Listing> LocalFileSystem::listing(const QString& folder) const
{
    DirectoryStream dir(native(folder));
    if (!dir.isOpen())
        return failure(folder, errno);
    const FileResult<QList<QByteArray>> names = dir.names(native(folder));
    if (!names.ok())
        return names.error();
    Listing result;
    result.names.reserve(names->size());
    for (const QByteArray& name : *names) {
        if (isDecodable(name))
            result.names.append(QFile::decodeName(name));
        else
            result.undecodable.append({name, dir.isFolder(name)});
    }
    return result;
}

FileResult<FileSystem::Contents> LocalFileSystem::contents(const QString& folder) const
{
    return readContents(folder, false);
}

FileResult<FileSystem::Contents> LocalFileSystem::readContents(const QString& folder, bool examineAll)
{
    const QByteArray path = native(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(folder, errno);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return failure(folder, error);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, ::closedir);
    Contents result;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (!item)
            break;
        const char* name = item->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        const QByteArray bytes = QByteArray::fromRawData(name, qstrlen(name));
        QString text = QFile::decodeName(bytes);
        if (QFile::encodeName(text) != bytes) {
            struct stat status {};
            const bool isFolder = ::fstatat(fd, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
            result.undecodable.append({QByteArray(name), isFolder});
            continue;
        }
        Entry entry;
        entry.name = std::move(text);
        entry.mayBeLink = false;
        const unsigned char type = examineAll ? static_cast<unsigned char>(DT_UNKNOWN) : item->d_type;
        switch (type) {
        case DT_DIR:
            entry.type = Info::Type::folder;
            break;
        case DT_REG:
            examine(fd, name, entry);
            break;
        case DT_LNK:
            entry.mayBeLink = true;
            examine(fd, name, entry);
            break;
        case DT_UNKNOWN: {
            struct stat status {};
            if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                entry.error = errno == 0 ? EIO : errno;
            } else if (S_ISLNK(status.st_mode)) {
                entry.mayBeLink = true;
                examine(fd, name, entry);
            } else {
                entry.type = typeOf(status.st_mode);
                entry.stamp = {qint64(status.st_size), secondsOf(status.st_mtim)};
            }
            break;
        }
        default: // a pipe, device or socket
            entry.type = Info::Type::other;
            break;
        }
        result.entries.append(std::move(entry));
    }
    if (errno != 0)
        return failure(folder, errno);
    return result;
}

FileResult<QByteArray> LocalFileSystem::readAll(const QString& path) const
{
    const FileResult<RegularFile> in = openRegularFile(path);
    if (!in.ok())
        return in.error();
    return readToEnd(in->fd.get(), in->size, path);
}

FileResult<QByteArray> LocalFileSystem::readToEnd(int fd, qint64 expectedSize, const QString& path)
{
    // One buffer of the size the file had when examined; a full buffer reads into `probe` to
    // tell the end from growth, and only growth makes the buffer larger (doubling).
    constexpr qsizetype kProbeSize = 16 * 1024;
    char probe[kProbeSize];
    QByteArray bytes(qMax<qint64>(expectedSize, 0), Qt::Uninitialized);
    qsizetype filled = 0;
    // A large file fills the buffer in far fewer page faults, in parts read side by side.
    constexpr qsizetype kLargeFile = 4 * 1024 * 1024;
    if (bytes.size() >= kLargeFile) {
        MemoryTuning::preferHugePages(bytes.data(), std::size_t(bytes.size()));
        const FileResult<qsizetype> read = readInParts(fd, bytes, path);
        if (!read.ok())
            return read.error();
        filled = *read;
    }
    for (;;) {
        const bool full = filled == bytes.size();
        char* into = full ? probe : bytes.data() + filled;
        const size_t room = size_t(full ? kProbeSize : bytes.size() - filled);
        const ssize_t count = ::read(fd, into, room);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure(path, errno);
        }
        if (count == 0) {
            bytes.truncate(filled);
            return bytes;
        }
        if (full) {
            bytes.resize(filled + qMax(filled, kProbeSize));
            std::memcpy(bytes.data() + filled, probe, size_t(count));
        }
        filled += count;
    }
}

FileResult<QByteArray> LocalFileSystem::readRange(const QString& path, qint64 offset, qint64 length) const
{
    QByteArray bytes(qMax<qint64>(length, 0), Qt::Uninitialized);
    const FileResult<qint64> filled = readRangeInto(path, offset, bytes.size(), bytes.data());
    if (!filled.ok())
        return filled.error();
    bytes.truncate(*filled);
    return bytes;
}

FileResult<qint64> LocalFileSystem::readRangeInto(const QString& path, qint64 offset, qint64 length,
                                                  char* into) const
{
    const FileResult<RegularFile> in = openRegularFile(path);
    if (!in.ok())
        return in.error();
    qint64 filled = 0;
    while (filled < length) {
        const ssize_t count =
            ::pread(in->fd.get(), into + filled, size_t(length - filled), off_t(offset + filled));
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure(path, errno);
        }
        filled += count;
    }
    return filled;
}

FileResult<> LocalFileSystem::writeAtomically(const QString& path, const QByteArray& data)
{
    return writePiecesAtomically(path, {QByteArrayView(data)});
}

FileResult<> LocalFileSystem::writePiecesAtomically(const QString& path, const QList<QByteArrayView>& pieces)
{
    StreamingAtomicWrite write(path, m_seams);
    for (const QByteArrayView piece : pieces)
        write.append(piece);
    return write.commit();
}

std::unique_ptr<FileSystem::AtomicWrite> LocalFileSystem::beginAtomicWrite(const QString& path)
{
    return std::make_unique<StreamingAtomicWrite>(path, m_seams);
}

FileResult<> LocalFileSystem::createFolder(const QString& path)
{
    const QStringList parts = path.split(u'/');
    QString current;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        current += (i == 0 ? QString() : QStringLiteral("/")) + parts[i];
        if (parts[i].isEmpty())
            continue;
        if (::mkdir(native(current).constData(), 0777) == 0)
            continue;
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(native(current).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return failure(current, error == EEXIST ? ENOTDIR : error);
    }
    return {};
}

FileResult<> LocalFileSystem::copyItem(const QString& from, const QString& to)
{
    return copyTree(native(from), native(to));
}

FileResult<> LocalFileSystem::copyNewFile(const QString& from, const QString& to)
{
    return copyFileContents(native(from), native(to), std::nullopt, true);
}

FileResult<> LocalFileSystem::moveNoReplace(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) ==
        0)
        return {};
    if (errno == EEXIST)
        return failure(to, EEXIST);
    if (errno != EINVAL && errno != ENOSYS)
        return failure(from, errno);
    return moveByLinking(from, to);
}

FileResult<> LocalFileSystem::moveByLinking(const QString& from, const QString& to)
{
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return {};
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return failure(errno == EEXIST ? to : from, errno);
    // A folder, or no hard links here: check first, then rename.
    struct stat info {};
    if (::lstat(target.constData(), &info) == 0)
        return failure(to, EEXIST);
    if (::rename(source.constData(), target.constData()) != 0)
        return failure(from, errno);
    return {};
}

FileResult<QByteArray> LocalFileSystem::readFileOrResource(const QString& path)
{
    if (!path.startsWith(u':'))
        return shared().readAll(path);
    QFile resource(path);
    if (!resource.open(QIODevice::ReadOnly))
        return failure(path, ENOENT);
    return resource.readAll();
}

FileResult<> LocalFileSystem::removeFile(const QString& path)
{
    if (::unlink(native(path).constData()) != 0)
        return failure(path, errno);
    return {};
}

FileResult<> LocalFileSystem::removeItem(const QString& path)
{
    return removeTree(native(path));
}

FileResult<> LocalFileSystem::moveReplacing(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return failure(from, errno);
    return {};
}

FileResult<> LocalFileSystem::linkAsBackup(const QString& existing, const QString& backup)
{
    if (::link(native(existing).constData(), native(backup).constData()) != 0)
        return failure(errno == EEXIST ? backup : existing, errno);
    return {};
}

FileResult<> LocalFileSystem::moveToTrash(const QString& path)
{
    QFile file(path);
    if (!file.moveToTrash())
        return failure(path, file.error() == QFileDevice::PermissionsError ? EACCES : EIO);
    return {};
}

FileResult<> LocalFileSystem::syncFolder(const QString& folder)
{
    FileDescriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        return failure(folder, errno);
    return {};
}
