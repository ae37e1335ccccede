#pragma once

#include "core/Game.h"
#include "library/EnrichmentLedger.h"
#include "library/IncrementalRescan.h"
#include "library/LibraryCacheManifest.h"
#include "library/LibraryEnvironment.h"
#include "library/QueuedScan.h"
#include "scanning/ROMScanner.h"
#include "scanning/SHA1Calculator.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>

class CacheManifestService;
class LibraryLoader;
class LibraryPruneStep;
class LibraryStore;

// The rescan of the ROM root into the library: the cache manifest's fast path, or the load,
// the scan, the merge with the library and the catalogue, the prune step, the normal form and
// the commit against edits made while it ran, then the new manifest. Merge, catalogue, prune and
// normal form see only what changed: unchanged games already enriched pass through as they are
// (see IncrementalRescan). Also whether anything is there to scan, and the pass that fills in
// missing ROM digests. GUI thread; the list work runs on `background`.
class LibraryRescanPipeline : public QObject {
    Q_OBJECT
  public:
    LibraryRescanPipeline(const LibraryEnvironment& env, LibraryStore& store, LibraryLoader& loader,
                          LibraryPruneStep& prune, CacheManifestService& manifest, QThreadPool& background,
                          QObject* parent = nullptr);

    // A second scan while one runs is dropped. `checked`, the start's check of the cache manifest
    // with its walks kept, made while the library loaded, stands for the scan's own check and load:
    // the folders are not walked again, nor the library loaded again. `loadEnded`: the end of that
    // load, when the scan starts as soon as its games are in; the scan's result is put together
    // and installed only after it.
    QCoro::Task<> scanROMsAsync(std::optional<CacheManifest::Check> checked = std::nullopt,
                                QFuture<void> loadEnded = {});
    // One full scan that starts after the running one (if any) has ended, so it reads the ROM root
    // as it is now. Calls made while such a scan waits to start join it; all return when it ends.
    QCoro::Task<> scanROMsAfterCurrentAsync();
    void applyScanResults(const QList<Game>& games);
    QCoro::Task<bool> hasConfiguredROMsAsync();
    // The health of the ROM root the next scan would read, found on a worker.
    QCoro::Task<ScanRootStatus> romRootStatusAsync();
    QCoro::Task<int> calculateMissingSHA1(SHA1Calculator::ProgressCallback progressCallback = {});
    // Starts a rescan for the ROM root just chosen.
    void handleROMRootDidChange();

    bool isScanningInProgress() const { return m_isScanningInProgress; }
    double scanProgress() const { return m_scanProgress; }
    QString scanStatus() const { return m_scanStatus; }
    void setScanState(bool inProgress, double progress, const QString& status);

    // System folders checked for content before offering a scan.
    static const QStringList& coreSystems();
    // Per-system ROM folder settings of older versions.
    static const QStringList& legacyROMPathKeys();

  signals:
    void scanStateChanged();
    // A scan that ran has ended (a dropped request is not one).
    void scanEnded();

  private:
    // The changed part of a scan, enriched and merged with the library games it pairs with.
    struct Merged {
        IncrementalRescan::Split split;
        QList<Game> games;
        QList<qsizetype> places; // of `games`, ascending
        QSet<QString> scannedROMs;
        EnrichmentLedger::Pass pass;
    };

    // The library list as the scan and the split look games up in it.
    struct LibraryIndex {
        QList<Game> games;
        ROMScanner::GamesByPath reusable;                                  // points into `games`
        QFuture<std::shared_ptr<const ROMScanner::KnownOrder>> knownOrder; // of `reusable`
        QFuture<IncrementalRescan::RecordsByRom> byRom;
    };

    // Stops early, leaving parts out, once `wanted` turns false.
    static LibraryIndex indexLibrary(QList<Game> games, std::shared_ptr<const std::atomic<bool>> wanted);
    QCoro::Task<> runScan(std::optional<CacheManifest::Check> checked, QFuture<void> loadEnded);

    // One scan's working state, handed from stage to stage.
    struct ScanRun;
    // The stages of a scan, in the order they run; each returns early once this object is gone.
    void startScan(ScanRun& run);
    // Indexes the list in memory while the folders are checked.
    void startIndexing(ScanRun& run);
    QCoro::Task<> checkCache(ScanRun& run, std::optional<CacheManifest::Check> checked);
    // False when the load restored a snapshot, which the scan must then go through.
    QCoro::Task<bool> loadFromCache(ScanRun& run);
    QCoro::Task<> loadLibrary(ScanRun& run);
    void readLayoutAhead();
    // Takes the list's index into `run` and hands the scan its part through `existing`.
    QCoro::Task<> takeIndex(ScanRun& run, std::shared_ptr<QPromise<ROMScanner::ExistingGames>> existing);
    QCoro::Task<> scanFolders(ScanRun& run);
    QCoro::Task<> mergeScanned(ScanRun& run);
    QCoro::Task<> pruneMerged(ScanRun& run);
    QCoro::Task<> assemble(ScanRun& run);
    QCoro::Task<> commit(ScanRun& run);
    QCoro::Task<> saveManifest(ScanRun& run);
    void finishScan(ScanRun& run);
    QCoro::Task<Merged> mergeWithExisting(ScannedGames scanned, QList<Game> library,
                                          QFuture<IncrementalRescan::RecordsByRom> byRom);

    const LibraryEnvironment& m_env;
    LibraryStore& m_store;
    LibraryLoader& m_loader;
    LibraryPruneStep& m_prune;
    CacheManifestService& m_manifest;
    QThreadPool& m_background;
    QThreadPool m_indexer; // one thread: the list's index, made while the folders are checked
    // The scan after the running one, while it waits to start.
    std::shared_ptr<QueuedScan> m_queuedScan;
    bool m_isScanningInProgress = false;
    double m_scanProgress = 0;
    QString m_scanStatus;
};
