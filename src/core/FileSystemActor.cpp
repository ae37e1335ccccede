/*
 * Answers questions about paths and folders, keeping existence and canonical forms in two caches
 * behind one mutex. Link checks and listings go to the disk each time. Listings come from the
 * folder reader given at construction, and collect walks subfolders with it. Clearing is delayed
 * through the scheduler and uses a generation count, so that a burst of requests ends in one
 * clear.
 */
#include "core/FileSystemActor.h"

#include "core/SecurityScopedBookmarkManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <compare>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

// Lives apart from the actor, behind a shared pointer, so that a scheduled clear can hold it
// weakly. The mutex guards the other members.
struct FileSystemActor::State {
    std::mutex mutex;
    QHash<QString, bool> pathCache;
    QHash<QString, QString> canonicalCache;
    // Bumped by every clear request; a scheduled clear runs only if no newer request came.
    quint64 clearGeneration = 0;
};

namespace {

struct FolderId {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FolderId&) const = default;
};

QString childPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Appends the folder's entries to paths, going depth first. False means some folder could not be
// read, which error then names; the failure passes straight up through the recursion, leaving a
// partial list that listContents empties.
bool collect(const FileSystemActor::FolderReader& reader, const QString& folder, bool recursive,
             std::set<FolderId>& entered, QStringList& paths,
             std::optional<FileSystemActor::ListError>& error)
{
    const FileSystemActor::FolderRead read = reader(folder);
    if (read.error != 0) {
        error = FileSystemActor::ListError{folder, read.error};
        return false;
    }
    for (const QString& name : read.names) {
        const QString path = childPath(folder, name);
        struct stat info {};
        // stat follows links, so a link to a folder is treated as that folder below.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            continue; // vanished meanwhile, or a link to nothing
        if (recursive && S_ISDIR(info.st_mode)) {
            if (!entered.insert(FolderId{info.st_dev, info.st_ino}).second)
                continue; // reached again through a link: already listed (or a loop)
            if (!collect(reader, path, recursive, entered, paths, error))
                return false;
        } else {
            // Without recursion, folders land here too and are listed as paths of their own.
            paths.append(path);
        }
    }
    return true;
}

// Resolves links in the part of the path that exists and keeps the rest as written.
QString resolveExistingPrefix(const QString& cleaned)
{
    QString existing = cleaned;
    QStringList missingTail;
    // Walks up until a part exists. For /roms/new/a.bin with only /roms present, the tail becomes
    // a.bin, then new and a.bin, and the result is the real path of /roms followed by new/a.bin.
    for (;;) {
        const QString real = QFileInfo(existing).canonicalFilePath();
        if (!real.isEmpty()) {
            // Joining an empty tail would leave a slash at the end of the real path.
            if (missingTail.isEmpty())
                return real;
            return childPath(real, missingTail.join(QLatin1Char('/')));
        }
        const QFileInfo info(existing);
        // There is no parent left to try, so without this the loop would not end.
        if (info.isRoot() || existing.isEmpty())
            return cleaned;
        missingTail.prepend(info.fileName());
        existing = info.path();
    }
}

} // namespace

FileSystemActor& FileSystemActor::shared()
{
    static FileSystemActor instance;
    return instance;
}

FileSystemActor::FileSystemActor(Scheduler scheduler, FolderReader reader)
    : m_state(std::make_shared<State>()), m_scheduler(std::move(scheduler)), m_reader(std::move(reader))
{
}

bool FileSystemActor::fileExists(const QString& path)
{
    // The lock is held across the disk query, so threads asking for the same path query it once,
    // but a slow disk holds up every user of either cache.
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->pathCache.constFind(path);
    if (it != m_state->pathCache.constEnd())
        return *it;
    const bool exists = QFileInfo::exists(path);
    m_state->pathCache.insert(path, exists);
    return exists;
}

QString FileSystemActor::canonicalizePath(const QString& path)
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->canonicalCache.constFind(path);
    if (it != m_state->canonicalCache.constEnd())
        return *it;
    // Dots go first, as text, so "a/link/.." is "a" whatever the link points at.
    const QString canonical = resolveExistingPrefix(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    // The key is the text as passed in, so a relative path keeps the answer worked out from the
    // current directory of that moment until the next clear.
    m_state->canonicalCache.insert(path, canonical);
    return canonical;
}

bool FileSystemActor::isSymbolicLink(const QString& path) const
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<QSet<QString>> FileSystemActor::symbolicLinksIn(const QString& folder) const
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QSet<QString> links;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is zeroed for each entry because fstatat below may set it too.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        bool isLink = entry->d_type == DT_LNK;
        // Some file systems give no type with the entry; such a name is checked by itself,
        // relative to the open folder and without following it.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isLink = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISLNK(info.st_mode);
        }
        if (isLink)
            links.insert(QFile::decodeName(entry->d_name));
    }
    // Taken before closedir, which may change errno. A partial set would let a link pass for an
    // ordinary file, so an interrupted read gives nullopt.
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete)
        return std::nullopt;
    return links;
}

FileSystemActor::Listing FileSystemActor::listContents(const QString& folder, bool recursive) const
{
    Listing listing;
    std::set<FolderId> entered;
    struct stat info {};
    // The starting folder counts as entered, so a link inside it that leads back is not walked
    // again.
    if (recursive && ::stat(QFile::encodeName(folder).constData(), &info) == 0)
        entered.insert(FolderId{info.st_dev, info.st_ino});
    if (!collect(m_reader, folder, recursive, entered, listing.paths, listing.error))
        listing.paths.clear();
    return listing;
}

void FileSystemActor::clearCachesDebounced(std::chrono::milliseconds delay)
{
    // The lock ends before the scheduler is called, because a scheduler may run the task at once
    // and the task takes the same mutex.
    quint64 generation = 0;
    {
        std::lock_guard lock(m_state->mutex);
        // With a delay of 100 ms, calls at 0 and 50 ms get generations 1 and 2. The task due at
        // 100 ms finds 2 instead of its 1 and leaves; the one due at 150 ms clears.
        generation = ++m_state->clearGeneration;
    }
    // The task may outlive this instance (tests create their own); it then does nothing.
    m_scheduler(delay, [weak = std::weak_ptr<State>(m_state), generation] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        if (state->clearGeneration != generation)
            return; // a later request restarted the wait
        state->pathCache.clear();
        state->canonicalCache.clear();
    });
}

void FileSystemActor::preloadCanonicalCache()
{
    const std::optional<QString> root =
        SecurityScopedBookmarkManager::resolveBookmark(SecurityScopedBookmarkManager::romRootBookmarkKey);
    // The listing is dropped and neither cache here is filled; only the system's own record of the
    // folder gets warmer.
    if (root)
        listContents(*root, false);
}

FileSystemActor::Scheduler FileSystemActor::timerScheduler()
{
    return [](std::chrono::milliseconds delay, std::function<void()> task) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            // The delay is ignored in this case and the task runs on the caller's thread.
            task(); // no event loop to wait on
            return;
        }
        // Timers need an event loop; callers may be worker threads without one.
        QMetaObject::invokeMethod(
            app, [app, delay, task = std::move(task)] { QTimer::singleShot(delay, app, task); },
            Qt::QueuedConnection);
    };
}

FileSystemActor::FolderRead FileSystemActor::readFolder(const QString& folder)
{
    FolderRead read;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        read.error = errno;
        return read;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                // A read that breaks off halfway reports no names, so part of a folder is not
                // taken for the whole.
                read.error = errno;
                read.names.clear();
            }
            break;
        }
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            read.names.append(QFile::decodeName(name));
    }
    ::closedir(dir);
    return read;
}
