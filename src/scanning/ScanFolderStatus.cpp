/*
 * Turns a folder's scan status into the text of its case through a switch with one branch per
 * status.
 */
#include "scanning/ScanFolderStatus.h"

QString caseName(ScanFolderStatus status)
{
    switch (status) {
    case ScanFolderStatus::completed:
        return QStringLiteral("completed");
    case ScanFolderStatus::empty:
        return QStringLiteral("empty");
    case ScanFolderStatus::absent:
        return QStringLiteral("absent");
    case ScanFolderStatus::permissionDenied:
        return QStringLiteral("permissionDenied");
    case ScanFolderStatus::unavailable:
        return QStringLiteral("unavailable");
    case ScanFolderStatus::ioError:
        return QStringLiteral("ioError");
    case ScanFolderStatus::partial:
        return QStringLiteral("partial");
    }
    // Reached only by a value that is no named case; it then reads as a general I/O error.
    return QStringLiteral("ioError");
}
