/*
 * Fills in the paths of the standard setup and settles which collaborator each accessor hands out:
 * the instance set in the struct, or the shared or standard one when the pointer is null. The
 * choice is made anew at each call, so a pointer set later counts from the next call on. The
 * struct does not own these instances, so they must outlive its use.
 */
#include "library/LibraryEnvironment.h"

#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "launching/OverlayCfgGenerator.h"
#include "library/EnrichmentLedger.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryDecodeCache.h"
#include "platform/LocalFileSystem.h"
#include "scanning/MetadataCatalog.h"
#include "sync/SyncScheduler.h"

LibraryEnvironment LibraryEnvironment::standard()
{
    LibraryEnvironment env;
    env.libraryPath = LibraryBackupManager::defaultLibraryPath();
    // Derived from the library path, which must therefore be set first.
    env.backupsDirectory = LibraryBackupManager::backupsDirectoryFor(env.libraryPath);
    env.manifestPath = AppPrefs::appSupportDirectory() + QStringLiteral("/LibraryCache.json");
    env.decodeCachePath = LibraryDecodeCache::defaultPath();
    env.enrichmentLedgerPath = EnrichmentLedger::defaultPath();
    return env;
}

void LibraryEnvironment::refreshOverlaysInBackground()
{
    // Runs to its end on its own; nobody waits for the count.
    OverlayCfgGenerator::generateMissingConfigsAsync();
}

FileSystemActor& LibraryEnvironment::fileSystemActor() const
{
    return fileSystem ? *fileSystem : FileSystemActor::shared();
}

FileSystem& LibraryEnvironment::libraryFiles() const
{
    return files ? *files : LocalFileSystem::shared();
}

SyncScheduler& LibraryEnvironment::saveScheduler() const
{
    return scheduler ? *scheduler : SyncScheduler::standard();
}

MetadataCatalog& LibraryEnvironment::metadataCatalog() const
{
    return catalog ? *catalog : MetadataCatalog::shared();
}
