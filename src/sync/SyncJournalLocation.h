#pragma once

#include <QString>

// Where the pending-operations journals live: "Zorvane/PendingSync" in the user's data folder,
// or in the private runtime folder when there is no data folder. Creates nothing.
namespace SyncJournalLocation {
QString path(const QString& fileName);
// The same rule over a given data folder (empty: none).
QString path(const QString& fileName, const QString& dataFolder);
} // namespace SyncJournalLocation
