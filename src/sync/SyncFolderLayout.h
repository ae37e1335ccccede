#pragma once

#include <QString>

// Where the sync documents live. In the shared folder every device writes only its own files,
// "devices/<device id>/stats.json" and "…/favorites.json"; the root files are what older builds
// shared, read as input only. The local copies of the last good version of each device's files
// lie in the app-data folder under the same device ids.
namespace SyncFolderLayout {

inline const QString devicesFolderName = QStringLiteral("devices");
// Files of other devices larger than this are not read.
inline constexpr qint64 maxDocumentSize = 32 * 1024 * 1024;

// `<folder>/devices/<device>/<fileName>`.
QString deviceFile(const QString& sharedFolder, const QString& device, const QString& fileName);
// `<copiesFolder>/<device>/<fileName>`.
QString copyFile(const QString& copiesFolder, const QString& device, const QString& fileName);

// Whether a name can be a device folder: a UUID in its 36-character text form.
bool isDeviceFolderName(const QString& name);

// Whether a file in the shared folder's root is input of older builds for the store named
// `storeFileName` ("stats.json"): the store file itself or a sync tool's conflict copy of it (a
// name that begins with "stats", ends in ".json" and contains "conflict"), never a set-aside one.
bool isOlderBuildsFile(const QString& name, const QString& storeFileName);

} // namespace SyncFolderLayout
