#include "scanning/DirectoryScanner.h"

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

} // namespace

DirectoryEnumeration enumerate(const QString& top, const FileManager& fileManager, const Lister& lister)
{
    DirectoryEnumeration result;
    QStringList work{top};
    QSet<QString> visited;
    std::optional<ScanFolderStatus> topFailure;
    bool sawEntry = false;
    bool first = true;

    while (!work.isEmpty()) {
        const QString dir = work.takeLast();
        const QString key = PathResolver::real(dir);
        if (visited.contains(key))
            continue;
        visited.insert(key);

        const FileManager::Listing listing = lister ? lister(dir) : fileManager.contentsOfDirectory(dir);
        if (!listing.ok()) {
            const ScanFolderStatus status = classify(listing.error);
            result.failures.append({dir, status});
            if (first)
                topFailure = status;
        } else {
            for (const QString& entry : listing.entries) {
                const FileManager::Status item = fileManager.status(entry);
                if (!item.exists()) {
                    // An entry that exists but cannot be examined (EACCES, EIO) may well be
                    // a folder of ROMs: report it, so the folder is not taken as complete.
                    if (!isGone(item.error))
                        result.failures.append({entry, classify(item.error)});
                    continue;
                }
                if (item.isDirectory)
                    work.append(entry);
                else
                    result.files.append(entry);
            }
            if (!listing.entries.isEmpty())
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
    switch (errorNumber) {
    case EPERM:
    case EACCES:
        return ScanFolderStatus::permissionDenied;
    case ENOENT:
    case ENOTDIR:
        return ScanFolderStatus::absent;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ESTALE:
        return ScanFolderStatus::unavailable;
    default:
        return ScanFolderStatus::ioError;
    }
}

} // namespace DirectoryScanner
