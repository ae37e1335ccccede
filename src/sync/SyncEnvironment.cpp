/*
 * Wires the sync layer to the preferences, the app-data folder, the local disk and the system
 * clock, and writes sync events to the general log. Folders and the device id are supplied as
 * functions that look them up on each call.
 */
#include "sync/SyncEnvironment.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "platform/AppPaths.h"
#include "platform/LocalFileSystem.h"
#include "platform/SharedFolder.h"
#include "sync/SyncJournalLocation.h"

#include <QMessageLogger>

SyncEnvironment SyncEnvironment::standard()
{
    SyncEnvironment environment;
    // The preference is read when the function is called, so a folder chosen later is found
    // without building a new environment.
    environment.sharedFolder = [] {
        const SharedFolder::Location folder = SharedFolder::path(AppPrefs::sharedSavesPath());
        return SyncStoreLocation{folder.path, folder.problem()};
    };
    environment.journalPath = [](const QString& fileName) { return SyncJournalLocation::path(fileName); };
    environment.copiesFolder = []() -> QString {
        return AppPaths::appSupportPath() + QStringLiteral("/SyncCopies");
    };
    environment.deviceID = [] { return AppPrefs::deviceID(); };
    // Both are addresses of shared objects that the environment does not own; copies of it use the
    // same ones.
    environment.fileSystem = &LocalFileSystem::shared();
    environment.scheduler = &SyncScheduler::standard();
    environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    return environment;
}

void logSyncEvent(const QString& tag, const QString& text)
{
    // Error level with a warning sign of its own, so not through AppLogger::error's prefix.
    const QLoggingCategory& category = AppLog::general().category();
    // Using QMessageLogger directly bypasses the category check that the qCCritical macro would
    // make, so it is made here.
    if (category.isCriticalEnabled()) {
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote()
            << QStringLiteral("⚠️ [") + tag + QStringLiteral("] ") + text;
    }
}
