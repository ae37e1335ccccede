#include "sync/SyncJournalLocation.h"

#include <QStandardPaths>

namespace SyncJournalLocation {

QString path(const QString& fileName)
{
    return path(fileName, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString path(const QString& fileName, const QString& dataFolder)
{
    // The runtime folder is private to the user (0700), unlike the shared temporary folder.
    const QString base =
        dataFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : dataFolder;
    return base + QStringLiteral("/Zorvane/PendingSync/") + fileName;
}

} // namespace SyncJournalLocation
