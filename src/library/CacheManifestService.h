#pragma once

#include "library/LibraryCacheManifest.h"
#include "library/LibraryEnvironment.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThreadPool>

#include <optional>

class LibraryStore;

// "LibraryCache.json" for the library manager: whether the ROM folders are unchanged since the
// last full rescan. A new manifest vouches for the list the rescan installed, so it reaches the
// disk only after a write of that list (or a newer one) has. GUI thread; the folder walks run
// on `background`.
class CacheManifestService : public QObject {
    Q_OBJECT
  public:
    CacheManifestService(const LibraryEnvironment& env, LibraryStore& store, QThreadPool& background,
                         QObject* parent = nullptr);

    QCoro::Task<bool> loadValidCacheAsync();
    // Removes the manifest on disk and builds the one for the list now in the store, from the
    // walk of the scan that made the list where there was one (`scannedRoot`, `walked`).
    QCoro::Task<> saveCacheManifestAsync(std::optional<QString> scannedRoot = std::nullopt,
                                         QList<ROMScanner::FolderEnumeration> walked = {});
    void invalidateCache();

  private:
    struct PendingManifest {
        quint64 firstWrite = 0; // the first library write that may vouch for it
        LibraryCacheManifest manifest;
    };

    void libraryWritten(quint64 sequence);

    const LibraryEnvironment& m_env;
    LibraryStore& m_store;
    QThreadPool& m_background;
    std::optional<PendingManifest> m_pendingManifest;
};
