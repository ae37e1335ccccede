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
    QStringList work{top};
    QSet<QString> visited;
    std::optional<ScanFolderStatus> topFailure;
    bool sawEntry = false;
    bool first = true;

    const QString topKey = PathResolver::real(top);
    while (!work.isEmpty()) {
        const QString dir = work.takeLast();
        const QString key = PathResolver::real(dir);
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

        const FileResult<FileSystem::Listing> listing = files.listing(dir);
        if (!listing.ok()) {
            const ScanFolderStatus status = classify(listing.error().code);
            result.failures.append({dir, status});
            if (first)
                topFailure = status;
        } else {
            for (const FileSystem::RawName& name : listing->undecodable)
                result.undecodable.append({dir, name});
            for (const QString& name : listing->names) {
                const QString entry = FileSystem::childPath(dir, name);
                const FileResult<FileSystem::Info> item = files.info(entry, FileSystem::Links::follow);
                if (!item.ok()) {
                    // An entry that exists but cannot be examined (EACCES, EIO) may well be
                    // a folder of ROMs: report it, so the folder is not taken as complete.
                    if (!isGone(item.error().code))
                        result.failures.append({entry, classify(item.error().code)});
                    continue;
                }
                // Only regular files can be games: a pipe, device or socket (or a link to
                // one) would block or never end when read.
                if (item->isFolder())
                    work.append(entry);
                else if (item->type == FileSystem::Info::Type::file)
                    result.files.append(entry);
            }
            if (!listing->names.isEmpty() || !listing->undecodable.isEmpty())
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
