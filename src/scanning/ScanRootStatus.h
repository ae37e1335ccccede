#pragma once

#include <QString>

// Health of the ROM root as the scan found it.
enum class ScanRootStatus {
    ok,
    notConfigured,
    missing,
    unavailable,
    permissionDenied,
    ioError,
    invalidStructure,
    bookmarkUnresolved,
};

// The case name ("ok", "permissionDenied", ...), as reports and log lines print it.
QString caseName(ScanRootStatus status);

// The configured folder cannot be found: deleted, on a disk that is away, or its bookmark lost.
// Its library is kept until the user connects it again or chooses another folder.
bool isRootAway(ScanRootStatus status);
