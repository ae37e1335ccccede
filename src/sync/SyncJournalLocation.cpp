/*
 * Forms a journal path by plain string joining; the file name goes in unchanged.
 */
#include "sync/SyncJournalLocation.h"

#include "platform/AppPaths.h"

namespace SyncJournalLocation {

QString path(const QString& fileName)
{
    return AppPaths::appSupportPath() + QStringLiteral("/PendingSync/") + fileName;
}

} // namespace SyncJournalLocation
