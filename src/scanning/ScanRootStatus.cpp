/*
 * Names the states of the ROM root and tells which of them mean that the root itself cannot be
 * found.
 */
#include "scanning/ScanRootStatus.h"

QString caseName(ScanRootStatus status)
{
    switch (status) {
    case ScanRootStatus::ok:
        return QStringLiteral("ok");
    case ScanRootStatus::notConfigured:
        return QStringLiteral("notConfigured");
    case ScanRootStatus::missing:
        return QStringLiteral("missing");
    case ScanRootStatus::unavailable:
        return QStringLiteral("unavailable");
    case ScanRootStatus::permissionDenied:
        return QStringLiteral("permissionDenied");
    case ScanRootStatus::ioError:
        return QStringLiteral("ioError");
    case ScanRootStatus::invalidStructure:
        return QStringLiteral("invalidStructure");
    case ScanRootStatus::bookmarkUnresolved:
        return QStringLiteral("bookmarkUnresolved");
    }
    // A value outside the named cases falls through the switch and reads as an I/O error.
    return QStringLiteral("ioError");
}

bool isRootAway(ScanRootStatus status)
{
    // A root that is denied, fails with an I/O error or has a wrong structure does not count as
    // away, and neither does one never configured.
    return status == ScanRootStatus::missing || status == ScanRootStatus::unavailable ||
           status == ScanRootStatus::bookmarkUnresolved;
}
