#pragma once

#include "platform/FileSystem.h"
#include "sync/SyncScheduler.h"
#include "sync/SyncStoreLocation.h"

#include <QDateTime>
#include <QString>

#include <functional>

// What the sync front ends build their stores on: where a store file and a journal live, the
// file system, the timers and the clock. Tests replace parts of it.
struct SyncEnvironment {
    // The store file of that name in the shared folder, or why that folder cannot be used.
    std::function<SyncStoreLocation(const QString& fileName)> storeLocation;
    std::function<QString(const QString& fileName)> journalPath;
    FileSystem* fileSystem = nullptr;
    SyncScheduler* scheduler = nullptr;
    std::function<QDateTime()> now;

    // The shared folder of the preferences, the journal folder, the disk, Qt timers, the clock.
    static SyncEnvironment standard();
};

// Writes one event text of a sync engine to the general log at error level as
// "⚠️ [<tag>] <text>".
void logSyncEvent(const QString& tag, const QString& text);
