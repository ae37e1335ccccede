#include "library/LibraryDiskWriter.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "library/LibraryBackupManager.h"
#include "library/PortableCopyWriter.h"

#include <mutex>

namespace {

std::mutex& sessionLock()
{
    static std::mutex lock;
    return lock;
}
bool didWriteThisSession = false;
// The file the last write left or a load read, so the next write need not decode it again.
std::optional<LibraryBackupManager::KnownFile> lastWritten;

} // namespace

namespace LibraryDiskWriter {

const LibraryBackupPolicy& backupPolicy()
{
    static const LibraryBackupPolicy policy{12, 14, 900};
    return policy;
}

void finishPortableCopy()
{
    PortableCopyWriter::shared().waitUntilIdle();
}

void noteRead(const QString& libraryPath, const LibraryFileIdentity& identity, qint64 count)
{
    std::lock_guard lock(sessionLock());
    lastWritten = LibraryBackupManager::KnownFile{libraryPath, identity, count};
}

void resetSessionForTesting()
{
    finishPortableCopy();
    std::lock_guard lock(sessionLock());
    didWriteThisSession = false;
    lastWritten.reset();
}

LibrarySaveOutcome write(const QList<Game>& games, const QString& libraryPath,
                         const QString& backupsDirectory, const QDateTime& now)
{
    bool firstWriteOfSession = false;
    std::optional<LibraryBackupManager::KnownFile> known;
    {
        std::lock_guard lock(sessionLock());
        firstWriteOfSession = !didWriteThisSession;
        known = lastWritten;
    }
    const LibraryWriteOutcome outcome =
        LibraryBackupManager::write(games, libraryPath, backupsDirectory, now, backupPolicy(),
                                    firstWriteOfSession, LocalFileSystem::shared(), &known);
    {
        std::lock_guard lock(sessionLock());
        lastWritten = known;
    }
    switch (outcome.kind) {
    case LibraryWriteOutcome::Kind::written: {
        {
            std::lock_guard lock(sessionLock());
            didWriteThisSession = true;
        }
        if (outcome.unchanged)
            return {true, false};
        consoleLine(
            QStringLiteral("💾 Unified library saved: %1 games @ %2").arg(games.size()).arg(libraryPath));
        // The copy shares the list: copying every game here held this write up (and the manifest
        // after it) and doubled the list in memory. An edit made while the copy is being written
        // finds the list shared and copies it side by side, as it does during any save.
        if (const auto root = AppPrefs::romRootPath())
            PortableCopyWriter::shared().submit(games, *root);
        return {true, false};
    }
    case LibraryWriteOutcome::Kind::failed:
        AppLog::general().error(QStringLiteral("Error saving unified library: ") + outcome.reason);
        return {};
    case LibraryWriteOutcome::Kind::refusedEmptyOverwrite:
        AppLog::general().errorEntry(QStringLiteral(
            "🚨 Salvataggio libreria saltato: una libreria vuota non può sostituirne una piena"));
        return {false, true};
    }
    return {};
}

} // namespace LibraryDiskWriter
