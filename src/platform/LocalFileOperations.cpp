/*
 * Carries out file operations with direct POSIX calls and turns errno into a FileResult, or into
 * an empty optional or false where the signature has no room for an error. Copying and removing
 * recurse through copyTree and removeTree, which examine each item with lstat, so symbolic links
 * are handled as links and not entered. A copy stops at its first failure and leaves what it has
 * made so far, while a removal carries on and reports the first failure. Small owner types close
 * descriptors and folder streams on every return path.
 */
#include "platform/LocalFileOperations.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

FileResult errnoFailure(int error)
{
    return FileResult::failure(errnoText(error));
}

// A failure inside a tree copy names the item, since it may lie deep below the copied folder.
FileResult itemFailure(const QString& path, int error)
{
    return FileResult::failure(path + QStringLiteral(": ") + errnoText(error));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Owns one descriptor. A negative one stands for a failed open, which the caller checks through
// get() while errno is still that of the open.
class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now so that a late write error (full disk on NFS) is seen.
    int release()
    {
        const int result = ::close(m_fd);
        // Keeps the destructor from closing the same number again, which by then may belong to
        // another file.
        m_fd = -1;
        return result;
    }

  private:
    int m_fd;
};

class DirectoryStream {
  public:
    explicit DirectoryStream(const QString& path) : m_dir(::opendir(native(path).constData())) {}
    ~DirectoryStream()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    bool isOpen() const { return m_dir != nullptr; }

    // Needs an open stream. readdir returns null both at the end and on an error, so errno is
    // cleared before each call to tell them apart; an error discards the names gathered so far.
    // The order is whatever the folder gives.
    std::optional<QStringList> names()
    {
        QStringList result;
        errno = 0;
        while (const dirent* entry = ::readdir(m_dir)) {
            const char* name = entry->d_name;
            if (qstrcmp(name, ".") != 0 && qstrcmp(name, "..") != 0)
                result.append(QFile::decodeName(name));
            errno = 0;
        }
        if (errno != 0)
            return std::nullopt;
        return result;
    }

  private:
    DIR* m_dir;
};

FileResult copyFileContents(const QString& from, const QString& to, mode_t mode)
{
    // copyTree saw a regular file here; O_NOFOLLOW makes the open fail if a link has taken its
    // place since.
    Descriptor in(::open(native(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return itemFailure(from, errno);
    // O_EXCL refuses a target that exists, even a dangling link, so nothing is overwritten. Mode
    // 0600 keeps others out until the final bits are set after the last write.
    Descriptor out(::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return itemFailure(to, errno);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(in.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return itemFailure(from, errno);
        }
        // A write may take fewer bytes than offered: if 40000 of 65536 are taken, the next round
        // offers the other 25536 from offset 40000.
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = ::write(out.get(), buffer + written, size_t(count - written));
            if (step < 0) {
                if (errno == EINTR)
                    continue;
                return itemFailure(to, errno);
            }
            written += step;
        }
    }
    // Permission bits travel with the file (executables stay executable); set-id bits do not.
    if (::fchmod(out.get(), mode & 0777) != 0 || out.release() != 0)
        return itemFailure(to, errno);
    return FileResult::success();
}

FileResult copyTree(const QString& from, const QString& to)
{
    struct stat info {};
    if (::lstat(native(from).constData(), &info) != 0)
        return itemFailure(from, errno);
    if (S_ISLNK(info.st_mode)) {
        // Some file systems report size 0 for a link, so the buffer has at least PATH_MAX bytes.
        // readlink adds no terminator and returns the length, to which the array is then cut.
        QByteArray target(qMax(qsizetype(info.st_size) + 1, qsizetype(PATH_MAX)), '\0');
        const ssize_t length = ::readlink(native(from).constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return itemFailure(from, errno);
        target.truncate(length);
        if (::symlink(target.constData(), native(to).constData()) != 0)
            return itemFailure(to, errno);
        return FileResult::success();
    }
    if (S_ISREG(info.st_mode))
        return copyFileContents(from, to, info.st_mode);
    if (!S_ISDIR(info.st_mode))
        return FileResult::failure(from + QStringLiteral(": not a file, folder or link"));

    // An existing target fails here with EEXIST, so folders are not merged. Owner-only access lets
    // the children be created whatever the source's mode is.
    if (::mkdir(native(to).constData(), 0700) != 0)
        return itemFailure(to, errno);
    DirectoryStream dir(from);
    if (!dir.isOpen())
        return itemFailure(from, errno);
    const auto names = dir.names();
    if (!names)
        return itemFailure(from, errno);
    for (const QString& name : *names) {
        if (FileResult result = copyTree(from + u'/' + name, to + u'/' + name); !result.ok())
            return result;
    }
    // Applied last so that a read-only folder can still be filled.
    if (::chmod(native(to).constData(), info.st_mode & 0777) != 0)
        return itemFailure(to, errno);
    return FileResult::success();
}

// Unlinks anything that is not a folder, including a link to a folder, whose target stays
// untouched. A folder is emptied first, since rmdir takes only empty ones.
FileResult removeTree(const QString& path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return errnoFailure(errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(native(path).constData()) != 0)
            return errnoFailure(errno);
        return FileResult::success();
    }
    FileResult first = FileResult::success();
    {
        DirectoryStream dir(path);
        if (!dir.isOpen())
            return errnoFailure(errno);
        // The names are collected before anything is removed, so the deletions can't disturb the
        // reading of the folder.
        const auto names = dir.names();
        if (!names)
            first = errnoFailure(errno);
        for (const QString& name : names.value_or(QStringList())) {
            // Keep going so that as much as possible is gone; report the first failure.
            if (FileResult result = removeTree(path + u'/' + name); !result.ok() && first.ok())
                first = result;
        }
    }
    // If a child could not be removed, this fails as well; the child's earlier error is kept
    // because it names the cause.
    if (::rmdir(native(path).constData()) != 0 && first.ok())
        first = errnoFailure(errno);
    return first;
}

} // namespace

LocalFileOperations& LocalFileOperations::shared()
{
    static LocalFileOperations instance;
    return instance;
}

FileResult LocalFileOperations::createFolder(const QString& path)
{
    // Creates each missing level in turn. "/a//b" splits into "", "a", "" and "b"; the empty parts
    // only add their slash, so mkdir is called for "/a" and then "/a//b".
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
        // An existing level is fine if it is a folder; stat follows links, so a link to a folder
        // counts too. Anything else in the way is reported as ENOTDIR, since "exists" would
        // mislead when a folder was asked for.
        if (error == EEXIST && ::stat(native(current).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return errnoFailure(error == EEXIST ? ENOTDIR : error);
    }
    return FileResult::success();
}

bool LocalFileOperations::exists(const QString& path)
{
    // lstat finds a dangling link as well. A path that can't be examined, for example for lack of
    // permission, also gives false.
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

FileResult LocalFileOperations::copyItem(const QString& from, const QString& to)
{
    return copyTree(from, to);
}

FileResult LocalFileOperations::moveItem(const QString& from, const QString& to)
{
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    // The kernel checks the target and renames in one step, so a file that appears at the last
    // moment is not replaced.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return FileResult::success();
    // These two codes mean that the flag isn't supported here. Others are final, including EXDEV
    // for a target on another file system: nothing is copied instead.
    if (errno != EINVAL && errno != ENOSYS)
        return errnoFailure(errno);
    // File systems without no-replace renames: check first, then rename.
    if (exists(to))
        return errnoFailure(EEXIST);
    if (::rename(source.constData(), target.constData()) != 0)
        return errnoFailure(errno);
    return FileResult::success();
}

FileResult LocalFileOperations::removeItem(const QString& path)
{
    return removeTree(path);
}

std::optional<QStringList> LocalFileOperations::listNames(const QString& folder)
{
    // An empty folder gives an empty list; no value means that it could not be opened or read.
    DirectoryStream dir(folder);
    if (!dir.isOpen())
        return std::nullopt;
    return dir.names();
}

std::optional<QDateTime> LocalFileOperations::modificationDate(const QString& path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: 1 s and 234567890 ns become 1234. For a link this
    // is the link's own date, as lstat does not follow it.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
}
