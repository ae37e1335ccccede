/*
 * Turns the preference into the saves folder's path and readies that folder for writing.
 * SharedFolder::path() calls path() and isConfigured() here, while prepare() calls
 * SharedFolder::path(), so those two must not call back into it.
 */
#include "platform/SharedSavesFolder.h"

#include "platform/AppPaths.h"
#include "platform/LocalFileSystem.h"
#include "platform/MountTable.h"
#include "platform/SharedFolder.h"

#include <QDir>

namespace SharedSavesFolder {
namespace {

// The single test of what counts as set: " /mnt/nas/saves/ " becomes "/mnt/nas/saves", and blanks
// alone become nullopt. A relative path stays relative, for SharedFolder::path() to reject.
std::optional<QString> configuredPath(const std::optional<QString>& value)
{
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(value->trimmed());
}

} // namespace

QString path(const std::optional<QString>& configured)
{
    return configuredPath(configured).value_or(AppPaths::appSupportPath() + QStringLiteral("/Zorvane Saves"));
}

bool isConfigured(const std::optional<QString>& configured)
{
    return configuredPath(configured).has_value();
}

std::optional<QString> prepare(const std::optional<QString>& value)
{
    return prepare(value, MountTable::read(), LocalFileSystem::shared());
}

std::optional<QString> prepare(const std::optional<QString>& value, const MountTable& mounts,
                               FileSystem& files)
{
    if (isConfigured(value)) {
        // One rule for every writer: a relative path, an absent folder or an unmounted volume is
        // never written to.
        const SharedFolder::Location location = SharedFolder::path(value, mounts, files);
        if (location.available())
            return location.path;
        return std::nullopt;
    }
    const QString folder = path(value);
    // mkpath() also succeeds when the folder already exists. It works on the real disk, not
    // through the file system passed in.
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

QString notAvailableMessage(const QString& folder)
{
    return QStringLiteral("The shared folder ") + folder +
           QStringLiteral(" is not available; connect it or choose another folder in the settings.");
}

} // namespace SharedSavesFolder
