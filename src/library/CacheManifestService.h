#pragma once

#include "library/LibraryCacheManifest.h"
#include "library/LibraryEnvironment.h"
#include "scanning/WalkedFiles.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

class LibraryStore;

// "LibraryCache.json" for the library manager: whether the ROM folders are unchanged since the
// last full rescan. A new manifest vouches for the list the rescan installed, so it reaches the
// disk only after a write of that list (or a newer one) has. GUI thread; the folder walks and
// the manifest's rename into place run on `background`.
class CacheManifestService : public QObject {
    Q_OBJECT
  public:
    CacheManifestService(const LibraryEnvironment& env, LibraryStore& store, QThreadPool& background,
                         QObject* parent = nullptr);

    QCoro::Task<bool> loadValidCacheAsync();
    // The same check for a rescan: with the folders' walks, which the scan takes over. The files
    // they listed are offered to `walked` as soon as the walks end.
    QCoro::Task<CacheManifest::Check> checkForRescanAsync(std::shared_ptr<WalkedFiles> walked = nullptr);
    // Removes the manifest on disk and builds the one for the list now in the store, from the
    // walk of the scan that made the list where there was one (`scannedRoot`, `walked`).
    QCoro::Task<> saveCacheManifestAsync(std::optional<QString> scannedRoot = std::nullopt,
                                         QList<ROMScanner::FolderEnumeration> walked = {});
    // The folder checksums of a scan's walk, started at once on `background` while the rescan
    // goes on: the manifest the next call finishes when the list is in the store.
    std::optional<QFuture<LibraryCacheManifest>>
    startFolderChecksums(std::optional<QString> scannedRoot, QList<ROMScanner::FolderEnumeration> walked);
    // saveCacheManifestAsync with the checksums started above.
    QCoro::Task<> saveCacheManifestAsync(std::optional<QFuture<LibraryCacheManifest>> folderChecksums);
    void invalidateCache();
    // Whether a manifest a library write let through is still being put in place.
    bool isCommitting() const { return !m_committing.isFinished(); }
    // Waits for the manifest being put in place (before the file is removed or read, and at quit).
    void finishCommit();

  private:
    struct PendingManifest {
        quint64 firstWrite = 0; // the first library write that may vouch for it
        LibraryCacheManifest manifest;
        // Its file, written ahead while the library is being saved.
        QFuture<std::shared_ptr<CacheManifest::PreparedWrite>> prepared;
    };

    void libraryWritten(quint64 sequence);

    const LibraryEnvironment& m_env;
    LibraryStore& m_store;
    QThreadPool& m_background;
    std::optional<PendingManifest> m_pendingManifest;
    QFuture<void> m_committing;
};
