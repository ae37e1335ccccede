/*
 * Keeps one folder path per key in the preferences, with a cache of resolved paths in front of it.
 * Saving writes the preference and then drops the cached copy; resolving tries the cache, then the
 * stored value, and caches only a usable one. Verifying reads the stored values directly. The
 * cache is touched only under the mutex, which no function here holds while reading or writing
 * preferences.
 */
#include "core/SecurityScopedBookmarkManager.h"

#include "core/AppPrefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace SecurityScopedBookmarkManager {
namespace {

std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, QString>& cachedFolders()
{
    static QHash<QString, QString> cache;
    return cache;
}

std::optional<QString> cachedFolder(const QString& key)
{
    std::lock_guard lock(cacheMutex());
    const auto it = cachedFolders().constFind(key);
    return it == cachedFolders().constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Reading a stored bookmark back: only an absolute path is one; anything else (a value of
// another type, blank or relative text) fails like undecodable bookmark data.
std::optional<QString> storedFolder(const QString& key)
{
    const std::optional<QString> stored = AppPrefs::string(key);
    if (!stored || !QDir::isAbsolutePath(*stored))
        return std::nullopt;
    return QDir::cleanPath(*stored);
}

} // namespace

bool saveBookmark(const QString& folderPath, const QString& key)
{
    if (folderPath.isEmpty())
        return false;
    // A relative path is anchored to the current directory, because storedFolder() accepts only
    // absolute ones.
    const QString cleaned = QDir::cleanPath(QDir::current().absoluteFilePath(folderPath));
    if (!QFileInfo::exists(cleaned))
        return false;
    AppPrefs::setValue(key, cleaned);
    // Must follow the write: dropped earlier, the cache could be refilled with the old path by a
    // resolve in between.
    invalidate(key);
    return true;
}

std::optional<QString> resolveBookmark(const QString& key)
{
    if (const std::optional<QString> cached = cachedFolder(key))
        return cached;
    const std::optional<QString> folder = storedFolder(key);
    if (!folder)
        return std::nullopt;
    std::lock_guard lock(cacheMutex());
    cachedFolders().insert(key, *folder);
    return folder;
}

void invalidate(const QString& key)
{
    std::lock_guard lock(cacheMutex());
    cachedFolders().remove(key);
}

bool isReachableFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // stat() follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(native.constData(), R_OK | X_OK) == 0;
}

QHash<QString, bool> verifyAndRepairBookmarks(const QStringList& keys, const ProgressHandler& progressHandler,
                                              const FolderCheck& isReachable)
{
    const auto report = [&](const QString& message, double fraction) {
        if (progressHandler)
            progressHandler(message, fraction);
    };
    QHash<QString, bool> results;
    const qsizetype count = keys.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& key = keys.at(i);
        // With four keys the fractions are 0, 0.25, 0.5 and 0.75; with none the loop is skipped
        // and nothing is divided by zero.
        report(QStringLiteral("Verificando ") + key + QStringLiteral("..."),
               static_cast<double>(i) / static_cast<double>(count));
        // A folder that is gone or unreadable is what a stale bookmark means here.
        const std::optional<QString> folder = storedFolder(key);
        results.insert(key, folder && isReachable(*folder));
    }
    report(QStringLiteral("Completato"), 1.0);
    return results;
}

} // namespace SecurityScopedBookmarkManager
