#pragma once

#include <QString>

// Where the pending-operations journals live: "PendingSync" in the application-support folder,
// on disk (a runtime folder is memory and loses them at reboot). Creates nothing.
namespace SyncJournalLocation {
QString path(const QString& fileName);
} // namespace SyncJournalLocation
