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
