#pragma once

#include <QtGlobal>

// How the library writer keeps snapshots of earlier library files.
struct LibraryBackupPolicy {
    // The newest snapshots that always survive rotation.
    qint64 keepNewest = 0;
    // Days back for which the newest snapshot of each calendar day survives rotation.
    qint64 dailyDays = 0;
    // Seconds the newest snapshot must be old before another is taken (except on the
    // first write since the program started).
    double minimumSnapshotInterval = 0;
};
