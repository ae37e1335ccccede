#pragma once

#include "scanning/DirectoryFailure.h"
#include "scanning/ScanFolderStatus.h"

#include <QList>
#include <QStringList>

// The result of walking one folder tree.
struct DirectoryEnumeration {
    QStringList files;                // file paths, in walk order
    QList<DirectoryFailure> failures; // in the order they happened
    ScanFolderStatus status = ScanFolderStatus::empty;
};
