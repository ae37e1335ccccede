/*
 * Works out where the shared folder is and whether it may be used now, and words the reason when
 * it may not. path() combines the preference, the mount table, the remembered mount point and the
 * file system, then records the current mount for later calls.
 */
#include "platform/SharedFolder.h"

#include "platform/SharedFolderMount.h"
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
    // The switch has no default, so a compiler can warn of an unhandled value.
    return {};
}

Location path(const std::optional<QString>& configured, const MountTable& mounts, FileSystem& files)
{
    Location location{SharedSavesFolder::path(configured), SharedSavesFolder::isConfigured(configured),
                      Availability::available};
    // The default folder skips every check, so it counts as available even before it exists.
    if (!location.configured)
        return location;
    // An unplugged disk or an unmounted share often leaves an empty mount point behind, so
    // existence alone cannot tell; the mount table, with the mount last seen holding the folder,
    // can.
    const QString mountMemory = SharedFolderMount::defaultFile();
    // Read before remember() below can replace the record, so it still names the earlier mount.
    const std::optional<QString> heldBy = SharedFolderMount::recalled(location.path, mountMemory, files);
    const FileResult<FileSystem::Info> info = files.info(location.path, FileSystem::Links::follow);
    // The first match wins. Mounts are judged before existence, because an unmounted volume may
    // leave either an empty folder or nothing at all, and both should read as not mounted.
    if (!QDir::isAbsolutePath(location.path))
        location.availability = Availability::notAbsolute;
    else if (mounts.isOnUnmountedVolume(location.path, files) ||
             mounts.isOnUnmountedShare(location.path, heldBy, files))
        location.availability = Availability::notMounted;
    else if (!info.ok())
        location.availability = Availability::absent;
    else if (!info->isFolder())
        location.availability = Availability::notAFolder;
    // Recorded only when available, so an unmounted state never overwrites the mount point that
    // reveals it.
    if (location.available()) {
        if (const auto mountPoint = mounts.mountPointOf(location.path))
            SharedFolderMount::remember(location.path, *mountPoint, mountMemory, files);
    }
    return location;
}

} // namespace SharedFolder
