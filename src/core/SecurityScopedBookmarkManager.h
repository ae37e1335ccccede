#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Keeps hold of folders the user picked (above all the ROM root) across runs. Linux has no
// sandbox, so a bookmark is the folder's cleaned absolute path stored in the preferences, and
// there is no access to start or stop. Resolving never looks at the disk: a vanished folder
// still resolves, and the caller finds it missing; only verifying checks the folder.
// Safe from any thread; one lock guards the cache of resolved folders.
namespace SecurityScopedBookmarkManager {

inline const QString romRootBookmarkKey = QStringLiteral("roms_root_bookmark");

using ProgressHandler = std::function<void(const QString& message, double fraction)>;
// Whether a bookmarked folder can still be used.
using FolderCheck = std::function<bool(const QString& path)>;

// Stores the bookmark of an existing folder under `key` and drops the key's cached folder.
// False (and the previous bookmark kept) when the folder does not exist.
bool saveBookmark(const QString& folderPath, const QString& key);

// The bookmarked folder, cached for the rest of the run after the first call. Absent when
// nothing usable is stored under `key` (nothing is cached then).
std::optional<QString> resolveBookmark(const QString& key);

// Forgets the cached folder of `key`; the next resolve reads the stored bookmark again.
void invalidate(const QString& key);

// The folder exists and may be listed and entered (access R_OK|X_OK).
bool isReachableFolder(const QString& path);

// Checks each key's bookmark: present, resolvable and still reachable. Reports
// "Verificando <key>..." at i/n before each key and "Completato" at 1.0 at the end.
// Changes nothing, neither the preferences nor the cache.
QHash<QString, bool> verifyAndRepairBookmarks(const QStringList& keys, const ProgressHandler& progressHandler,
                                              const FolderCheck& isReachable = isReachableFolder);

} // namespace SecurityScopedBookmarkManager
