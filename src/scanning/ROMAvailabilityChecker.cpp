/*
 * Decides from file-system answers whether a ROM is present, missing or unknown. A check first
 * tries to find the file, then rules out the causes that could merely hide it, and last climbs to
 * the nearest folder that exists. Only that final step can answer missing; every doubt on the way
 * ends in unknown. Checks share the readability cache, which the lock guards, while the root
 * spellings are fixed at construction.
 */
#include "scanning/ROMAvailabilityChecker.h"

#include "scanning/PathResolver.h"

#include <QDir>

#include <cerrno>

namespace {

QString standardizedPath(const QString& path)
{
    QString expanded = path;
    // Dropping only the tilde keeps the slash: with home "/home/u", "~/roms" becomes
    // "/home/u/roms", while "~other/roms" is left alone.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// Only these errors say that nothing is there; any other failure (EACCES from a folder
// without search permission, EIO, ESTALE) leaves the item's state open.
bool isNotThere(int errorNumber)
{
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

} // namespace

ROMAvailabilityChecker::ROMAvailabilityChecker(const std::optional<QString>& root, const FileSystem& files,
                                               MountTable mounts)
    : m_files(files), m_mounts(std::move(mounts))
{
    // An empty root would put every absolute path "under" it.
    if (!root || root->isEmpty())
        return;
    m_root = standardizedPath(*root);
    m_rootSpellings.append(*m_root);
    const QString resolved = PathResolver::real(*m_root);
    if (resolved != *m_root)
        m_rootSpellings.append(resolved);
}

bool ROMAvailabilityChecker::isUnderRoot(const QString& path) const
{
    for (const QString& spelling : m_rootSpellings) {
        // The match must end at a separator: root "/roms" holds "/roms/a.zip" but not
        // "/roms2/a.zip".
        if (path.startsWith(spelling) &&
            (path.size() == spelling.size() || path.at(spelling.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

bool ROMAvailabilityChecker::existsAsLink(const QString& path) const
{
    return m_files.exists(path, FileSystem::Links::noFollow);
}

bool ROMAvailabilityChecker::volumeIsUnmounted(const QString& path) const
{
    return m_mounts.isOnUnmountedVolume(path, m_files);
}

bool ROMAvailabilityChecker::isReadableDirectory(const QString& path) const
{
    {
        std::lock_guard lock(m_lock);
        const auto cached = m_readableCache.constFind(path);
        if (cached != m_readableCache.constEnd())
            return *cached;
    }
    // The file system is asked outside the lock; two threads may both ask, with one answer.
    const FileResult<FileSystem::Info> status = m_files.info(path, FileSystem::Links::follow);
    // A folder can exist and still refuse to be listed, so listing it is part of the test. A false
    // result is cached too.
    const bool readable = status.ok() && status->isFolder() && m_files.list(path).ok();
    std::lock_guard lock(m_lock);
    m_readableCache.insert(path, readable);
    return readable;
}

ROMAvailability ROMAvailabilityChecker::check(const QString& romPath) const
{
    if (m_listed.contains(romPath))
        return ROMAvailability::present;
    const FileResult<FileSystem::Info> status = m_files.info(romPath, FileSystem::Links::follow);
    if (status.ok())
        return ROMAvailability::present;
    // A dangling link also fails with ENOENT when followed, so this must come before the error
    // code is judged.
    if (existsAsLink(romPath))
        return ROMAvailability::unknown;
    if (!isNotThere(status.error().code))
        return ROMAvailability::unknown;
    if (volumeIsUnmounted(romPath))
        return ROMAvailability::unknown;
    // Without this, a vanished root would let the climb below reach its readable parent and call
    // every game missing.
    if (m_root && isUnderRoot(romPath) && !isReadableDirectory(*m_root))
        return ROMAvailability::unknown;

    // If "/roms/snes" is gone, "/roms/snes/a.zip" is judged by "/roms". A climb that reaches "/"
    // proves nothing and gives unknown.
    for (QString dir = parentPath(romPath); !dir.isEmpty() && dir != QLatin1String("/");
         dir = parentPath(dir)) {
        const FileResult<FileSystem::Info> folder = m_files.info(dir, FileSystem::Links::follow);
        if (folder.ok()) {
            if (!folder->isFolder())
                return ROMAvailability::unknown;
            return isReadableDirectory(dir) ? ROMAvailability::missing : ROMAvailability::unknown;
        }
        if (existsAsLink(dir) || !isNotThere(folder.error().code))
            return ROMAvailability::unknown;
    }
    return ROMAvailability::unknown;
}
