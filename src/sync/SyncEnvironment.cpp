#include "sync/SyncEnvironment.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "platform/LocalFileSystem.h"
#include "platform/SharedFolder.h"
#include "sync/SyncJournalLocation.h"

#include <QMessageLogger>

SyncEnvironment SyncEnvironment::standard()
{
    SyncEnvironment environment;
    environment.storeLocation = [](const QString& fileName) {
        const SharedFolder::Location folder = SharedFolder::path(AppPrefs::sharedSavesPath());
        return SyncStoreLocation{folder.path + QLatin1Char('/') + fileName, folder.problem()};
    };
    environment.journalPath = [](const QString& fileName) { return SyncJournalLocation::path(fileName); };
    environment.fileSystem = &LocalFileSystem::shared();
    environment.scheduler = &SyncScheduler::standard();
    environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    return environment;
}

void logSyncEvent(const QString& tag, const QString& text)
{
    // Error level with a warning sign of its own, so not through AppLogger::error's prefix.
    const QLoggingCategory& category = AppLog::general().category();
    if (category.isCriticalEnabled()) {
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote()
            << QStringLiteral("⚠️ [") + tag + QStringLiteral("] ") + text;
    }
}
