#pragma once

#include <QString>

// Where a store file (or the shared folder) lives right now. When the folder may not be used (a
// shared folder that is not mounted), `problem` says why, and nothing in it is read, written or
// moved.
struct SyncStoreLocation {
    QString path;
    QString problem;
};
