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
    // The shared folder, or why it cannot be used now.
    std::function<SyncStoreLocation()> sharedFolder;
    std::function<QString(const QString& fileName)> journalPath;
    // Where the local copies of every device's documents are kept.
    std::function<QString()> copiesFolder;
    std::function<QString()> deviceID;
    FileSystem* fileSystem = nullptr;
    SyncScheduler* scheduler = nullptr;
    std::function<QDateTime()> now;

    // The shared folder of the preferences, the journal and copies folders in the app-data
    // folder, the device id of the preferences, the disk, Qt timers, the clock.
    static SyncEnvironment standard();
};

// Writes one event text of a sync engine to the general log at error level as
// "⚠️ [<tag>] <text>".
void logSyncEvent(const QString& tag, const QString& text);
