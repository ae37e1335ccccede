#pragma once

#include <QString>

// Health of one walked folder tree.
enum class ScanFolderStatus {
    completed,        // every folder listed, at least one entry seen
    empty,            // every folder listed, no entry anywhere
    absent,           // the folder does not exist
    permissionDenied, // the folder may not be read
    unavailable,      // on a device or network volume that cannot be reached
    ioError,          // any other failure
    partial,          // the top folder was listed, some folder below it failed
};

QString caseName(ScanFolderStatus status);
