/*
 * Chooses the path of a per-user folder and makes sure it is a real folder with the right owner
 * and mode. The overloads without a path or uid fill in the environment and the effective uid,
 * then call the explicit ones. Preparing creates the folder if needed, opens it once and does the
 * remaining checks on that descriptor; a failure becomes an Error that errorText can describe.
 */
#include "platform/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t privateMode = S_IRWXU;

std::optional<QString> fail(PrivateRuntimeFolder::Error reason, PrivateRuntimeFolder::Error* error)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

} // namespace

QString PrivateRuntimeFolder::location()
{
    return location(qEnvironmentVariable("XDG_RUNTIME_DIR"), geteuid());
}

QString PrivateRuntimeFolder::location(const QString& xdgRuntimeDir, uid_t uid)
{
    // For uid 1000, "/run/user/1000" gives "/run/user/1000/Zorvane" if that runtime folder exists;
    // a relative or missing one gives "/tmp/Zorvane-1000".
    if (!xdgRuntimeDir.isEmpty() && QDir::isAbsolutePath(xdgRuntimeDir) && QFileInfo(xdgRuntimeDir).isDir())
        return QDir::cleanPath(xdgRuntimeDir) + QStringLiteral("/Zorvane");
    return QStringLiteral("/tmp/Zorvane-%1").arg(uid);
}

std::optional<QString> PrivateRuntimeFolder::prepare(Error* error)
{
    return prepare(location(), geteuid(), error);
}

std::optional<QString> PrivateRuntimeFolder::prepare(const QString& path, uid_t owner, Error* error)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error here: it goes through the same checks as a new folder. Missing
    // parents are not created.
    if (::mkdir(native.constData(), privateMode) != 0 && errno != EEXIST)
        return fail(Error::cannotCreate, error);

    // Checks go through one descriptor opened without following a symlink, so the folder
    // checked is the folder restricted.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because lstat may change errno. The link test comes first, since opening a link
        // with O_DIRECTORY can also report ENOTDIR.
        const int openError = errno;
        struct stat info {};
        if (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return fail(Error::symlink, error);
        if (openError == ENOTDIR)
            return fail(Error::notFolder, error);
        return fail(Error::cannotCreate, error);
    }
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    std::optional<Error> problem;
    // The owner is tested before the mode, so a folder of another user is never changed. The mask
    // 07777 includes the setuid, setgid and sticky bits, so 02700 is also set back to 0700.
    if (!statted)
        problem = Error::cannotCreate;
    else if (info.st_uid != owner)
        problem = Error::notOwned;
    else if ((info.st_mode & 07777) != privateMode && ::fchmod(fd, privateMode) != 0)
        problem = Error::cannotRestrict;
    ::close(fd);
    if (problem)
        return fail(*problem, error);
    return path;
}

QString PrivateRuntimeFolder::errorText(Error error, const QString& path)
{
    switch (error) {
    case Error::cannotCreate:
        return QStringLiteral("Could not create or open the private folder %1").arg(path);
    case Error::symlink:
        return QStringLiteral("The private folder %1 is a symbolic link; not using it").arg(path);
    case Error::notFolder:
        return QStringLiteral("The private folder %1 is not a folder; not using it").arg(path);
    case Error::notOwned:
        return QStringLiteral("The private folder %1 belongs to another user; not using it").arg(path);
    case Error::cannotRestrict:
        return QStringLiteral("Could not make the private folder %1 private").arg(path);
    }
    return {};
}
