#pragma once

#include "library/LibraryDiskWriter.h"
#include "library/LibrarySyncHooks.h"
#include "scanning/ROMScanner.h"
#include "scanning/SHA1Calculator.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>

class FileSystemActor;
class SyncScheduler;
class FileSystem;
class MetadataCatalog;

// Where the library manager keeps the library and what it talks to; tests replace parts.
struct LibraryEnvironment {
    QString libraryPath;
    QString backupsDirectory;
    std::chrono::milliseconds saveDelay{500};
    SyncScheduler* scheduler = nullptr; // the debounced save's timer; Qt timers when null
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    LibrarySyncHooks sync = LibrarySyncHooks::standard();
    FileSystemActor* fileSystem = nullptr; // the shared one when null
    FileSystem* files = nullptr;           // reads before a load; the local one when null
    MetadataCatalog* catalog = nullptr;    // the shared one when null
    QString manifestPath;                  // "LibraryCache.json"
    QString decodeCachePath;               // the decoded library's cache; none when empty
    QString enrichmentLedgerPath;          // the enrichment's ledger between starts; none when empty
    ROMScanner::ScanEnvironment scanEnvironment;
    ScanHashing hashing = ScanHashing::shared(); // missing-SHA-1 pass
    // A rescan merges, enriches and normalises only what changed; false: every game, every time.
    bool incrementalRescan = true;
    // Starts the overlay configuration pass in the background; nobody waits for it.
    std::function<void()> startOverlayRefresh = [] { LibraryEnvironment::refreshOverlaysInBackground(); };
    // One guarded write; runs on the writer thread for asynchronous saves.
    std::function<LibrarySaveOutcome(const QList<Game>&, const QString& libraryPath,
                                     const QString& backupsDirectory, const QDateTime& now)>
        writeLibrary =
            [](const QList<Game>& games, const QString& path, const QString& backups, const QDateTime& now) {
                return LibraryDiskWriter::write(games, path, backups, now);
            };

    static LibraryEnvironment standard();
    static void refreshOverlaysInBackground();

    // The instances above, or the shared ones where none was given.
    FileSystemActor& fileSystemActor() const;
    FileSystem& libraryFiles() const;
    SyncScheduler& saveScheduler() const;
    MetadataCatalog& metadataCatalog() const;
};
