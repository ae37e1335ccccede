#pragma once

#include <QString>

// Where a store file lives right now. When its folder may not be used (a shared folder that is
// not mounted), `problem` says why, and the file is neither read, written nor moved.
struct SyncStoreLocation {
    QString filePath;
    QString problem;
};
