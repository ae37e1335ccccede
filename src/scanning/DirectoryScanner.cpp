#include "scanning/DirectoryScanner.h"

#include "core/AppLog.h"
#include "scanning/PathResolver.h"

#include <QSet>

#include <cerrno>
#include <optional>

namespace DirectoryScanner {

namespace {

// An entry that is gone, or a link that leads nowhere, is skipped rather than reported.
bool isGone(int errorNumber)
{
    return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ELOOP;
}

// True when `folder` lies strictly above `inner`.
bool containsFolder(const QString& folder, const QString& inner)
{
    if (folder == inner)
        return false;
    return folder == QLatin1String("/") || inner.startsWith(folder + QLatin1Char('/'));
}

} // namespace

DirectoryEnumeration enumerate(const QString& top, const FileSystem& files)
{
    DirectoryEnumeration result;
    // A folder to list, with its canonical path where it is known without asking the disk: a
    // folder that is no link, inside a folder whose canonical path is known.
    struct Pending {
        QString path;
        QString key;
    };
    const QString topKey = PathResolver::real(top);
    QList<Pending> work{{top, topKey}};
    QSet<QString> visited;
    std::optional<ScanFolderStatus> topFailure;
    bool sawEntry = false;
    bool first = true;

    while (!work.isEmpty()) {
        const Pending next = work.takeLast();
        const QString& dir = next.path;
        const QString key = next.key.isEmpty() ? PathResolver::real(dir) : next.key;
        if (visited.contains(key))
            continue;
        visited.insert(key);
        if (containsFolder(key, topKey)) {
            // A link back to the ROM root or above it (even to "/") would walk the whole disk.
            AppLog::scanner().warning(
                QStringLiteral("Link not followed: %1 leads to %2, which holds the folder being scanned")
                    .arg(dir, key));
            continue;
        }

        const FileResult<FileSystem::Contents> contents = files.contents(dir);
        if (!contents.ok()) {
            const ScanFolderStatus status = classify(contents.error().code);
            result.failures.append({dir, status, key});
            if (first)
                topFailure = status;
        } else {
            // Named where they lie: two walks that reach one folder through links name it alike.
            for (const FileSystem::RawName& name : contents->undecodable)
                result.undecodable.append({key, name});
            for (const FileSystem::Entry& item : contents->entries) {
                const QString entry = FileSystem::childPath(dir, item.name);
                if (item.error != 0) {
                    // An entry that exists but cannot be examined (EACCES, EIO) may well be
                    // a folder of ROMs: report it, so the folder is not taken as complete.
                    if (!isGone(item.error))
                        result.failures.append(
                            {entry, classify(item.error), FileSystem::childPath(key, item.name)});
                    continue;
                }
                // Only regular files can be games: a pipe, device or socket (or a link to
                // one) would block or never end when read.
                if (item.type == FileSystem::Info::Type::folder) {
                    work.append({entry, item.mayBeLink ? QString() : FileSystem::childPath(key, item.name)});
                } else if (item.type == FileSystem::Info::Type::file) {
                    result.files.append(entry);
                    result.stamps.append(item.stamp);
                }
            }
            if (!contents->entries.isEmpty() || !contents->undecodable.isEmpty())
                sawEntry = true;
        }
        first = false;
    }

    if (topFailure)
        result.status = *topFailure;
    else if (!result.failures.isEmpty())
        result.status = ScanFolderStatus::partial;
    else
        result.status = sawEntry ? ScanFolderStatus::completed : ScanFolderStatus::empty;
    return result;
}

ScanFolderStatus classify(int errorNumber)
{
    switch (FileError::classify(errorNumber)) {
    case FileError::Kind::permissionDenied:
        return ScanFolderStatus::permissionDenied;
    case FileError::Kind::absent:
        return ScanFolderStatus::absent;
    case FileError::Kind::unavailable:
        return ScanFolderStatus::unavailable;
    case FileError::Kind::ioError:
        break;
    }
    return ScanFolderStatus::ioError;
}

} // namespace DirectoryScanner
