#include "library/LibraryRescanPipeline.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "core/SystemTable.h"
#include "library/BackgroundRelease.h"
#include "library/CacheManifestService.h"
#include "library/FutureResult.h"
#include "library/GameMergeRules.h"
#include "library/IncrementalRescan.h"
#include "library/LibraryLoader.h"
#include "library/LibraryPruneStep.h"
#include "library/LibraryReporting.h"
#include "library/LibraryRescanCommit.h"
#include "library/LibraryStore.h"
#include "library/RescanMerge.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"
#include "scanning/MetadataCatalog.h"
#include "scanning/ROMScanner.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using LibraryReporting::postScanProgress;
using LibraryReporting::seconds;

LibraryRescanPipeline::LibraryRescanPipeline(const LibraryEnvironment& env, LibraryStore& store,
                                             LibraryLoader& loader, LibraryPruneStep& prune,
                                             CacheManifestService& manifest, QThreadPool& background,
                                             QObject* parent)
    : QObject(parent), m_env(env), m_store(store), m_loader(loader), m_prune(prune), m_manifest(manifest),
      m_background(background)
{
    m_indexer.setMaxThreadCount(1);
}

const QStringList& LibraryRescanPipeline::coreSystems()
{
    return SystemTable::coreSystemFolders();
}

const QStringList& LibraryRescanPipeline::legacyROMPathKeys()
{
    static const QStringList keys{
        QStringLiteral("roms_path_neogeo_aes"), QStringLiteral("roms_path_neogeo_cd"),
        QStringLiteral("roms_path_amiga"),      QStringLiteral("roms_path_snes"),
        QStringLiteral("roms_path_genesis"),    QStringLiteral("roms_path_saturn"),
    };
    return keys;
}

void LibraryRescanPipeline::setScanState(bool inProgress, double progress, const QString& status)
{
    m_isScanningInProgress = inProgress;
    m_scanProgress = progress;
    m_scanStatus = status;
    emit scanStateChanged();
}

void LibraryRescanPipeline::handleROMRootDidChange()
{
    consoleLine(QStringLiteral("📁 ROM root changed to: ") +
                AppPrefs::string(AppPrefs::romRootKey).value_or(QString()));
    QCoro::Task<> scan = scanROMsAsync();
    Q_UNUSED(scan); // runs to its end on its own
}

QCoro::Task<> LibraryRescanPipeline::scanROMsAsync()
{
    if (m_isScanningInProgress) {
        consoleLine(QStringLiteral("⚠️ Scan già in corso, ignoro richiesta duplicata"));
        co_return;
    }
    QPointer<LibraryRescanPipeline> self(this);
    QCoro::Task<> running = runScan();
    co_await std::move(running);
    if (self)
        emit self->scanEnded();
}

QCoro::Task<> LibraryRescanPipeline::scanROMsAfterCurrentAsync()
{
    QPointer<LibraryRescanPipeline> self(this);
    if (const std::shared_ptr<QueuedScan> queued = m_queuedScan) {
        co_await qCoro(queued.get(), &QueuedScan::ended);
        co_return;
    }
    if (!m_isScanningInProgress) {
        QCoro::Task<> scan = scanROMsAsync();
        co_await std::move(scan);
        co_return;
    }
    consoleLine(QStringLiteral("⏳ Scan in corso: la nuova scansione partirà al termine"));
    const auto queued = std::make_shared<QueuedScan>();
    m_queuedScan = queued;
    while (self && self->m_isScanningInProgress)
        co_await qCoro(self.data(), &LibraryRescanPipeline::scanEnded);
    if (self) {
        self->m_queuedScan.reset();
        QCoro::Task<> scan = self->scanROMsAsync();
        co_await std::move(scan);
    }
    emit queued->ended();
}

QCoro::Task<> LibraryRescanPipeline::runScan()
{
    QPointer<LibraryRescanPipeline> self(this);
    const std::optional<QString> rootAtStart = AppPrefs::romRootPath();
    setScanState(true, 0.0, QStringLiteral("Inizializzazione..."));
    m_env.startOverlayRefresh();

    QElapsedTimer total;
    total.start();
    consoleLine(QStringLiteral("🔍 scanROMsAsync: start"));
    consoleLine(QStringLiteral("🔍 Starting ASYNC ROM scan (AppSettings-aware)…"));
    setScanState(true, 0.1, QStringLiteral("Verifica cache..."));

    // The list in memory is indexed while the folders are checked: the load before a scan
    // usually keeps it. The check's walks of the folders are the scan's, should it come to one.
    const auto indexWanted = std::make_shared<std::atomic<bool>>(true);
    QFuture<LibraryIndex> indexing =
        QtConcurrent::run(&m_indexer, &LibraryRescanPipeline::indexLibrary, m_store.games(), indexWanted);
    QCoro::Task<CacheManifest::Check> checking = m_manifest.checkForRescanAsync();
    CacheManifest::Check cacheCheck = co_await std::move(checking);
    if (!self)
        co_return;

    if (cacheCheck.valid) {
        *indexWanted = false;
        BackgroundRelease::release(std::move(indexing), m_background);
        QElapsedTimer fast;
        fast.start();
        consoleLine(QStringLiteral("⏱️ Cache valid - starting fast load..."));
        setScanState(true, 0.2, QStringLiteral("Caricamento cache..."));
        postScanProgress(0.2, QStringLiteral("Caricamento libreria dalla cache…"));
        QCoro::Task<> loading = m_loader.loadUnifiedLibraryAsync();
        co_await std::move(loading);
        if (!self)
            co_return;
        consoleLine(QStringLiteral("✅ Cache load completed in ") + seconds(fast) + QStringLiteral("s"));
        setScanState(false, 1.0, QStringLiteral("Completa"));
        postScanProgress(1.0, QStringLiteral("Completa"), true);
        AppEventBus::post(AppEvent::metadataUpdateCompleted,
                          {{AppEventKey::count, int(m_store.games().size())}});
        consoleLine(QStringLiteral("✅ Cache valid - loaded %1 games from disk").arg(m_store.games().size()));
        co_return;
    }

    setScanState(true, 0.2, QStringLiteral("Caricamento libreria esistente..."));
    consoleLine(QStringLiteral("📊 Progress: 20% - Caricamento libreria esistente..."));
    QCoro::Task<> loading = m_loader.loadUnifiedLibraryAsync();
    co_await std::move(loading);
    if (!self)
        co_return;
    consoleLine(
        QStringLiteral("📥 Loaded existing library before scan: %1 games").arg(m_store.games().size()));
    m_loader.adoptPortableLibraryIfNeeded();
    QList<Game> baseline = m_store.games();

    setScanState(true, 0.3, QStringLiteral("Scansione ROM..."));
    consoleLine(QStringLiteral("📊 Progress: 30% - Scansione ROM..."));
    QCoro::Task<LibraryIndex> takingIndex = FutureResult::take(std::move(indexing));
    LibraryIndex index = co_await std::move(takingIndex);
    if (!self)
        co_return;
    if (index.games.constData() != baseline.constData() || index.games.size() != baseline.size()) {
        // The load replaced the list.
        BackgroundRelease::release(std::move(index), m_background);
        QCoro::Task<LibraryIndex> reindexing = FutureResult::take(
            QtConcurrent::run(&m_indexer, &LibraryRescanPipeline::indexLibrary, baseline, indexWanted));
        index = co_await std::move(reindexing);
        if (!self)
            co_return;
    }
    // Points into `baseline`, which outlives the scan.
    ROMScanner::GamesByPath reusable = std::move(index.reusable);
    // The hash cache reaches the disk while the list is merged; the scan ends once it has.
    ROMScanner::ScanOptions scanOptions{std::move(cacheCheck.walked), true, std::move(index.knownOrder)};
    QCoro::Task<ROMScanner::ROMScanResult> scanning = ROMScanner::scanForROMsWithReportAsync(
        std::move(reusable), m_env.scanEnvironment, std::move(scanOptions));
    ROMScanner::ROMScanResult scan = co_await std::move(scanning);
    if (!self)
        co_return;
    std::optional<QFuture<LibraryCacheManifest>> folderChecksums =
        m_manifest.startFolderChecksums(scan.report.rootPath, scan.walkedFolders);
    consoleLine(QStringLiteral("🔎 ROMScanner found: %1 raw ROM entries").arg(scan.games.size()));
    postScanProgress(0.5, QStringLiteral("Elaborazione metadati..."));

    QCoro::Task<Merged> merging = mergeWithExisting(std::move(scan.games), baseline, std::move(index.byRom));
    Merged merged = co_await std::move(merging);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("🔗 After merge with existing: %1 games")
                    .arg(merged.games.size() + merged.split.keptCount));
    AppLog::scanner().info(QStringLiteral("♻️ %1 unchanged games kept as they are, %2 merged again")
                               .arg(merged.split.keptCount)
                               .arg(merged.games.size()));

    QCoro::Task<LibraryPruneStep::Result> pruning =
        m_prune.prune(merged.games, merged.scannedROMs, scan.report, merged.split.keptCount);
    LibraryPruneStep::Result pruned = co_await std::move(pruning);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("✂️ After pruning missing ROMs: %1 games")
                    .arg(pruned.games.size() + merged.split.keptCount));

    setScanState(true, 0.7, QStringLiteral("Finalizzazione..."));
    consoleLine(QStringLiteral("📊 Progress: 70% - Finalizzazione..."));
    using Assembled = std::pair<IncrementalRescan::Assembled, EnrichmentLedger::Pass>;
    QFuture<Assembled> assembling = QtConcurrent::run(
        &m_background,
        [baseline, split = merged.split, pruned = pruned.games, places = merged.places, games = merged.games,
         scannedROMs = merged.scannedROMs, pass = std::move(merged.pass)]() mutable {
            // Removal goes by id: the kept games are those of the merged list whose id is left.
            QList<qsizetype> keptPlaces;
            keptPlaces.reserve(pruned.size());
            for (qsizetype i = 0, k = 0; i < games.size() && k < pruned.size(); ++i) {
                if (games[i].id == pruned[k].id) {
                    keptPlaces.append(places[i]);
                    ++k;
                }
            }
            IncrementalRescan::Assembled assembled =
                IncrementalRescan::assemble(baseline, split, pruned, keptPlaces);
            // The rebuilt games come out as the enrichment of their inputs gives them; games that
            // were not scanned were not enriched.
            for (const qsizetype i : std::as_const(assembled.rebuilt)) {
                const Game& game = assembled.games[i];
                if (scannedROMs.contains(game.rom))
                    pass.noteEnriched(game);
                else
                    pass.noteNotEnriched(game);
            }
            return Assembled{std::move(assembled), std::move(pass)};
        });
    Assembled assembled = co_await assembling;
    if (!self)
        co_return;
    BackgroundRelease::release(std::move(assembling), m_background);
    const QList<Game>& processed = assembled.first.games;
    consoleLine(QStringLiteral("🎯 After process (dedupe+uniqueIDs): %1 games").arg(processed.size()));
    postScanProgress(0.7, QStringLiteral("Finalizzazione..."));
    m_loader.enrichmentLedger().record(std::move(assembled.second));

    // Normalised, reconciled with the edits made during the scan and installed in one step.
    QCoro::Task<quint64> committing = m_store.commitFromAsync(
        LibraryRescanCommit::committer(baseline, processed, assembled.first.rebuilt), m_background, true);
    co_await std::move(committing);
    if (!self)
        co_return;
    consoleLine(
        QStringLiteral("💾 After applyScanResults: self.games.count = %1").arg(m_store.games().size()));
    // The scan's working lists are freed on a worker: the baseline often holds the last
    // reference to the previous library.
    BackgroundRelease::release(std::move(baseline), m_background);
    BackgroundRelease::release(std::move(index.games), m_background);
    BackgroundRelease::release(std::move(merged.games), m_background);
    BackgroundRelease::release(std::move(merged.scannedROMs), m_background);
    BackgroundRelease::release(std::move(merged.split.placeOfLibrary), m_background);
    BackgroundRelease::release(std::move(pruned.games), m_background);
    BackgroundRelease::release(std::move(assembled.first.games), m_background);

    setScanState(true, 0.9, QStringLiteral("Salvataggio..."));
    consoleLine(QStringLiteral("📊 Progress: 90% - Salvataggio..."));
    if (AppPrefs::romRootPath() == rootAtStart) {
        QCoro::Task<> manifest = m_manifest.saveCacheManifestAsync(std::move(folderChecksums));
        co_await std::move(manifest);
        if (!self)
            co_return;
    } else {
        // The list is the old root's: a manifest for the root chosen meanwhile would let the
        // next scan of that root load this list as it is.
        m_manifest.invalidateCache();
    }
    BackgroundRelease::release(std::move(scan.walkedFolders), m_background);
    const QFuture<void> hashesSaving = scan.hashCacheSaved;
    co_await hashesSaving;
    if (!self)
        co_return;
    consoleLine(QStringLiteral("🎮 Library after scan: %1 games total").arg(m_store.games().size()));
    consoleLine(QStringLiteral("✅ Async scan completed: %1 games").arg(m_store.games().size()));

    QString status = QStringLiteral("Completato!");
    if (const std::optional<QString> summary = scan.report.issueSummary()) {
        AppLog::scanner().errorEntry(
            QStringLiteral(
                "⚠️ Scan incomplete (%1): library preserved, nothing was pruned for unreadable sources")
                .arg(*summary));
        status =
            QStringLiteral("Completato con avvisi (") + *summary + QStringLiteral("): libreria preservata");
    } else if (pruned.blockedReason) {
        status =
            QStringLiteral("Completato: giochi con ROM mancante mantenuti (controlla volumi e cartelle)");
    }
    if (const std::optional<QString> notice = scan.report.renameNotice()) {
        AppLog::scanner().warningEntry(QStringLiteral("⚠️ ") + *notice);
        status += QStringLiteral(" — ") + *notice;
    }
    setScanState(false, 1.0, status);
    consoleLine(QStringLiteral("📊 Progress: 100% - Completato!"));
    postScanProgress(1.0, QStringLiteral("Completa"), true);
    consoleLine(QStringLiteral("🎮 Loaded %1 unique games into library").arg(m_store.games().size()));
    consoleLine(QStringLiteral("⏱️ scanROMsAsync finished in %1 ms; games=%2")
                    .arg(total.elapsed())
                    .arg(m_store.games().size()));
    m_store.setCacheWarm(true);
    consoleLine(QStringLiteral("🔥 isCacheWarm set to true (scan completed)"));
}

LibraryRescanPipeline::LibraryIndex
LibraryRescanPipeline::indexLibrary(QList<Game> games, std::shared_ptr<const std::atomic<bool>> wanted)
{
    LibraryIndex index;
    if (!*wanted)
        return index;
    // Wanted only once the scan has ended: it may wait for the folder walks on the thread pool.
    index.byRom = QtConcurrent::run([games] { return IncrementalRescan::recordsByRom(games); });
    index.reusable = ROMScanner::reusableGamesByPath(std::as_const(games));
    // Wanted only once the scan has read its files, which need only `reusable`.
    if (*wanted)
        index.knownOrder = QtConcurrent::run([games, reusable = index.reusable, wanted] {
            return *wanted ? std::make_shared<const ROMScanner::KnownOrder>(
                                 ROMScanner::knownOrder(games, reusable))
                           : nullptr;
        });
    index.games = std::move(games);
    return index;
}

QCoro::Task<LibraryRescanPipeline::Merged>
LibraryRescanPipeline::mergeWithExisting(ScannedGames scanned, QList<Game> library,
                                         QFuture<IncrementalRescan::RecordsByRom> byRom)
{
    QPointer<LibraryRescanPipeline> self(this);
    MetadataCatalog* metadata = &m_env.metadataCatalog();
    QCoro::Task<> waiting = metadata->waitForLoadAsync();
    co_await std::move(waiting);
    if (!self)
        co_return {};
    EnrichmentLedger::Pass pass = m_loader.enrichmentLedger().begin(metadata->generation());
    const bool incremental = m_env.incrementalRescan;
    QFuture<Merged> merging = QtConcurrent::run(
        &m_background, [scanned = std::move(scanned), library = std::move(library), byRom = std::move(byRom),
                        metadata, pass = std::move(pass), incremental]() mutable {
            Merged result;
            // The set of scanned ROMs is made while the scan is split.
            QFuture<QSet<QString>> collecting = QtConcurrent::run([&scanned] {
                QSet<QString> roms;
                roms.reserve(scanned.size());
                for (const Game& g : std::as_const(scanned)) {
                    roms.insert(g.rom);
                    if (g.variants)
                        for (const GameVariant& v : *g.variants)
                            roms.insert(v.rom);
                }
                return roms;
            });
            result.split = IncrementalRescan::split(
                scanned, library, byRom.takeResult(),
                [&](const Game& game) { return incremental && pass.recordUnchanged(game); },
                [&](const Game& game) { return pass.folderUnchanged(game); });
            result.scannedROMs = collecting.takeResult();

            // The changed games, enriched; stamped before their metadata files are read.
            QList<Game> changed;
            changed.reserve(scanned.size() - result.split.keptCount);
            for (qsizetype i = 0; i < scanned.size(); ++i) {
                if (!result.split.keptScanned[i]) {
                    pass.stampFolderOf(scanned[i]);
                    changed.append(scanned.take(i));
                    result.places.append(i);
                }
            }
            MetadataCatalog::FolderFiles folderFiles;
            ParallelRun::each(ParallelPool::shared(), changed, [metadata, &folderFiles](Game& game) {
                game = metadata->enrich(game, &folderFiles);
            });

            // The library games the kept ones are not: the merge pairs the changed games with them.
            QList<Game> rest;
            QList<qsizetype> libraryIndexOfRest;
            rest.reserve(library.size() - result.split.keptCount);
            for (qsizetype i = 0; i < library.size(); ++i) {
                if (result.split.placeOfLibrary[i] < 0) {
                    rest.append(library[i]);
                    libraryIndexOfRest.append(i);
                }
            }
            QList<qsizetype> unmatched;
            result.games = RescanMerge::mergeWithExisting(std::move(changed), rest,
                                                          LibraryPathRebaser::existsOnDisk, &unmatched);
            for (const qsizetype i : std::as_const(unmatched))
                result.places.append(scanned.size() + libraryIndexOfRest[i]);
            result.pass = std::move(pass);
            return result;
        });
    Merged merged = co_await merging;
    if (self)
        BackgroundRelease::release(std::move(merging), m_background);
    co_return merged;
}

void LibraryRescanPipeline::applyScanResults(const QList<Game>& games)
{
    m_store.replaceAll(games, true); // notifies the observers
}

QCoro::Task<bool> LibraryRescanPipeline::hasConfiguredROMsAsync()
{
    FileSystemActor* fs = &m_env.fileSystemActor();
    const std::optional<QString> root = AppPrefs::romRootPath();
    QList<std::pair<QString, QString>> legacy;
    for (const QString& key : legacyROMPathKeys())
        if (const auto value = AppPrefs::string(key); value && !GameText::isBlank(*value))
            legacy.append({key, *value});
    QFuture<bool> checking = QtConcurrent::run(&m_background, [fs, root, legacy] {
        if (root) {
            // Listed afresh, never from the remembered "does not exist": a disk connected
            // again is found at the next look. A root that is away lists nothing.
            // Folder names are matched ignoring letter case, as the scan matches them.
            const QStringList entries = fs->listContents(*root, false).paths;
            for (const QString& name : coreSystems()) {
                for (const QString& entry : entries) {
                    if (QFileInfo(entry).fileName().compare(name, Qt::CaseInsensitive) == 0 &&
                        !fs->listContents(entry, false).paths.isEmpty())
                        return true;
                }
            }
        }
        for (const auto& [key, path] : legacy)
            if (fs->fileExists(path))
                return true;
        return false;
    });
    co_return co_await checking;
}

QCoro::Task<ScanRootStatus> LibraryRescanPipeline::romRootStatusAsync()
{
    const FileSystem* files = m_env.scanEnvironment.files;
    QFuture<ScanRootStatus> checking = QtConcurrent::run(&m_background, [files] {
        return ROMScanner::classifyRoot(ROMScanner::resolvedLibraryRoot(), *files);
    });
    co_return co_await checking;
}

QCoro::Task<int>
LibraryRescanPipeline::calculateMissingSHA1(SHA1Calculator::ProgressCallback progressCallback)
{
    const QList<Game> selected = SHA1Calculator::gamesNeedingHashes(m_store.games());
    if (selected.isEmpty())
        co_return 0;
    QPointer<LibraryRescanPipeline> self(this);
    QCoro::Task<SHA1Calculator::BatchResult> hashing =
        SHA1Calculator::calculateSHA1ForGames(selected, std::move(progressCallback), m_env.hashing);
    const SHA1Calculator::BatchResult result = co_await std::move(hashing);
    if (!self)
        co_return 0;
    QCoro::Task<int> storing = m_store.storeDigestsAsync(result);
    co_return co_await std::move(storing);
}
