#pragma once

#include <QString>

#include <optional>

class FileSystem;
class MountTable;

// The folder that holds RetroArch's saves, save states and BIOS files and the shared stores.
// It is the preference "shared_saves_path" when set (a Nextcloud, Syncthing or NAS folder shared
// between machines), else "Zorvane Saves" in the application-support folder.
namespace SharedSavesFolder {
inline const QString preferenceKey = QStringLiteral("shared_saves_path");

// `configured` is the preference's value (AppPrefs::sharedSavesPath()); unset or blank means the default.

// The folder's path, configured or default; nothing is created.
QString path(const std::optional<QString>& configured);

// True when the preference names a folder (blank counts as unset).
bool isConfigured(const std::optional<QString>& configured);

// The folder, ready to receive files: the default one is created on demand, a configured one
// must already exist as a folder (an absent or unmounted share is "not available", never an
// empty folder to fill; see SharedFolder::path). nullopt when it is not available.
std::optional<QString> prepare(const std::optional<QString>& configured);
std::optional<QString> prepare(const std::optional<QString>& configured, const MountTable& mounts,
                               FileSystem& files);

// The text naming a folder that is not available, for errors shown to the user.
QString notAvailableMessage(const QString& folder);
} // namespace SharedSavesFolder
