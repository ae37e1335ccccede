#pragma once

#include "scanning/ScanFolderStatus.h"

#include <QString>

// One folder the walk could not list, under the path by which it was reached.
struct DirectoryFailure {
    QString path;
    ScanFolderStatus status = ScanFolderStatus::ioError;
    QString location; // where it lies, links resolved: the folder the user can find

    friend bool operator==(const DirectoryFailure&, const DirectoryFailure&) = default;
};
