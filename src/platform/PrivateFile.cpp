/*
 * Reads and replaces a small file through descriptors, so that the checks apply to the very file
 * that is then used. A write first has PrivateRuntimeFolder create or check the folder, then fills
 * a temporary file there, syncs it, renames it over the target and syncs the folder. A failure
 * before the rename removes the temporary file and leaves the old one as it was.
 */
#include "platform/PrivateFile.h"

#include "platform/FileDescriptor.h"

#include "platform/PrivateRuntimeFolder.h"
#include "platform/TemporaryName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace PrivateFile {
namespace {

FileError failure(int code, const QString& path)
{
    return FileError{code, path};
}

// The folder checks give a reason, not an errno; each gets the errno that says the same.
int codeOf(PrivateRuntimeFolder::Error error)
{
    switch (error) {
    case PrivateRuntimeFolder::Error::symlink:
        return ELOOP;
    case PrivateRuntimeFolder::Error::notFolder:
        return ENOTDIR;
    case PrivateRuntimeFolder::Error::notOwned:
    case PrivateRuntimeFolder::Error::cannotRestrict:
        return EPERM;
    case PrivateRuntimeFolder::Error::cannotCreate:
        break;
    }
    return EACCES;
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // A write may take only part of the data: if 4096 of 10000 bytes go out, the next call
        // starts at offset 4096 with 5904 left.
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying it could loop forever.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

std::optional<QByteArray> read(const QString& path, qint64 maxBytes)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > maxBytes)
        return std::nullopt;
    QByteArray data;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return data;
        data.append(buffer, got);
        // The file can grow after fstat gave its size, so the limit is checked again on the bytes
        // really read.
        if (data.size() > maxBytes)
            return std::nullopt;
    }
}

FileResult<> write(const QString& path, const QByteArray& data)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString parent = QFileInfo(folder).absolutePath();
    // Only the last folder is made private; its parents get the default mode. They must exist
    // first, because prepare creates a single level.
    if (!QDir().mkpath(parent))
        return failure(EACCES, parent);
    PrivateRuntimeFolder::Error folderError{};
    if (!PrivateRuntimeFolder::prepare(folder, ::geteuid(), &folderError))
        return failure(codeOf(folderError), folder);

    QByteArray temporary;
    int created = -1;
    for (int attempt = 0; created < 0; ++attempt) {
        temporary = QFile::encodeName(TemporaryName::in(folder));
        // O_EXCL refuses any existing name, even a symbolic link, so the file is new. A taken name
        // is retried with another, up to 101 tries; other errors end the loop at once.
        created = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created < 0 && (errno != EEXIST || attempt == 100))
            return failure(errno, folder);
    }
    FileDescriptor file(created);
    // The mode is set again so that no umask can leave it otherwise.
    const bool written = ::fchmod(file.get(), S_IRUSR | S_IWUSR) == 0 && writeAll(file.get(), data) &&
                         ::fsync(file.get()) == 0;
    // Saved before close and unlink, which may overwrite errno.
    const int writeError = errno;
    if (!file.close() || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.constData());
        return failure(error, path);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.constData());
        return failure(renameError, path);
    }
    // Makes the rename itself last through a crash. A failure here is not reported, as the new
    // file is already in place.
    FileDescriptor directory(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return {};
}

} // namespace PrivateFile
