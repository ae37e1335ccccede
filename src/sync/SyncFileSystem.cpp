/*
 * Carries out whole-file operations with POSIX and Qt calls and hands each failure back as a value
 * instead of throwing. A read gives all the bytes or an error, and a write replaces the file in
 * one step.
 */
#include "sync/SyncFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString errnoText(int code)
{
    return qt_error_string(code);
}

} // namespace

bool SyncFileSystem::exists(const QString& path)
{
    return QFileInfo::exists(path);
}

SyncFileSystem::Read SyncFileSystem::readAll(const QString& path)
{
    Read result;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int code = errno;
        // ENOTDIR means that a parent in the path is a plain file, so nothing can exist there. The
        // error text is set as well, so ok() is false for an absent file.
        result.absent = code == ENOENT || code == ENOTDIR;
        result.error = errnoText(code);
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            // A signal interrupted the call before any data arrived, so the read is simply
            // repeated.
            if (errno == EINTR)
                continue;
            result.error = errnoText(errno);
            // Bytes already read are dropped, so a failure halfway does not pass on part of a
            // document.
            result.bytes.clear();
            break;
        }
        result.bytes.append(buffer, n);
    }
    ::close(fd);
    return result;
}

std::optional<QString> SyncFileSystem::makeFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return std::nullopt;
    // Tested before mkpath, so that a file in the way gets its own message.
    if (info.exists())
        return QStringLiteral("%1 is not a folder").arg(path);
    if (!QDir().mkpath(path))
        return QStringLiteral("could not create the folder %1").arg(path);
    return std::nullopt;
}

std::optional<QString> SyncFileSystem::writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data) != data.size()) {
        // The text is taken first, as cancelWriting sets an error of its own. Cancelling discards
        // the temporary file and leaves the old one in place.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

bool SyncFileSystem::moveNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes can mean that the flag or the call is not supported. Other errors, such as
    // EEXIST for a taken target, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE (some network shares): a hard link never replaces either.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

std::optional<QString> SyncFileSystem::remove(const QString& path)
{
    // A file that is already gone counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return errnoText(errno);
    return std::nullopt;
}

SyncFileSystem& SyncFileSystem::standard()
{
    static SyncFileSystem fileSystem;
    return fileSystem;
}
