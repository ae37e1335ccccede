#include "platform/SharedFolder.h"

#include "platform/SharedSavesFolder.h"

#include <QDir>

namespace SharedFolder {

QString Location::problem() const
{
    switch (availability) {
    case Availability::available:
        return {};
    case Availability::notAbsolute:
        return QStringLiteral("the shared folder \u201C%1\u201D is not an absolute path").arg(path);
    case Availability::absent:
        return QStringLiteral("the shared folder \u201C%1\u201D is not available (it does not exist)")
            .arg(path);
    case Availability::notAFolder:
        return QStringLiteral("the shared folder \u201C%1\u201D is not available (it is not a folder)")
            .arg(path);
    case Availability::notMounted:
        return QStringLiteral("the shared folder \u201C%1\u201D is not available (its volume is not mounted)")
            .arg(path);
    }
    return {};
}

Location path(const std::optional<QString>& configured, const MountTable& mounts, const FileSystem& files)
{
    Location location{SharedSavesFolder::path(configured), SharedSavesFolder::isConfigured(configured),
                      Availability::available};
    if (!location.configured)
        return location;
    // An unplugged disk or an unmounted share often leaves an empty mount point behind, so
    // existence alone cannot tell; the mount table can.
    const FileResult<FileSystem::Info> info = files.info(location.path, FileSystem::Links::follow);
    if (!QDir::isAbsolutePath(location.path))
        location.availability = Availability::notAbsolute;
    else if (mounts.isOnUnmountedVolume(location.path, files))
        location.availability = Availability::notMounted;
    else if (!info.ok())
        location.availability = Availability::absent;
    else if (!info->isFolder())
        location.availability = Availability::notAFolder;
    return location;
}

} // namespace SharedFolder
