#include "library/LibraryRescanPipeline.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/EnumTable.h"
#include "core/FileSystemActor.h"
#include "core/GameListReader.h"
#include "core/ParallelBlocks.h"
#include "core/SystemTable.h"
#include "library/BackgroundRelease.h"
#include "library/CacheManifestService.h"
#include "library/FutureResult.h"
#include "library/GameMergeRules.h"
#include "library/IncrementalRescan.h"
#include "library/LibraryDiskWriter.h"
#include "library/LibraryLoader.h"
#include "library/LibraryPruneStep.h"
#include "library/LibraryReporting.h"
#include "library/LibraryRescanCommit.h"
#include "library/LibraryStore.h"
#include "library/RescanMerge.h"
#include "platform/MemoryTuning.h"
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
#include <atomic>
#include <future>
#include <optional>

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

QCoro::Task<> LibraryRescanPipeline::scanROMsAsync(std::optional<CacheManifest::Check> checked,
                                                   QFuture<void> loadEnded)
{
    if (m_isScanningInProgress) {
        consoleLine(QStringLiteral("⚠️ Scan già in corso, ignoro richiesta duplicata"));
        co_return;
    }
    QPointer<LibraryRescanPipeline> self(this);
    QCoro::Task<> running = runScan(std::move(checked), std::move(loadEnded));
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

namespace {

// The stages of a scan that show themselves to the user.
enum class ScanStage {
    starting,
    checkingCache,
    loadingCache,
    cacheLoaded,
    loadingLibrary,
    scanning,
    merging,
    finalising,
    committing,
    saving,
    finished,
};

// How a stage shows itself as it starts: the scan state (left as it is when the stage has no
// text), the console line and the progress event (none when empty). A stage that is not
// running any more ends the scan's events.
struct ScanStageText {
    ScanStage stage;
    bool running;
    double progress;
    QStringView status;
    QStringView trace;
    QStringView posted;
};

constexpr ScanStageText scanStageTexts[] = {
    {ScanStage::starting, true, 0.0, u"Inizializzazione...", {}, {}},
    {ScanStage::checkingCache, true, 0.1, u"Verifica cache...", {}, {}},
    {ScanStage::loadingCache, true, 0.2, u"Caricamento cache...", {}, u"Caricamento libreria dalla cache…"},
    {ScanStage::cacheLoaded, false, 1.0, u"Completa", {}, u"Completa"},
    {ScanStage::loadingLibrary,
     true,
     0.2,
     u"Caricamento libreria esistente...",
     u"📊 Progress: 20% - Caricamento libreria esistente...",
     {}},
    {ScanStage::scanning, true, 0.3, u"Scansione ROM...", u"📊 Progress: 30% - Scansione ROM...", {}},
    {ScanStage::merging, true, 0.5, {}, {}, u"Elaborazione metadati..."},
    {ScanStage::finalising, true, 0.7, u"Finalizzazione...", u"📊 Progress: 70% - Finalizzazione...", {}},
    {ScanStage::committing, true, 0.7, {}, {}, u"Finalizzazione..."},
    {ScanStage::saving, true, 0.9, u"Salvataggio...", u"📊 Progress: 90% - Salvataggio...", {}},
    {ScanStage::finished, false, 1.0, u"Completato!", u"📊 Progress: 100% - Completato!", u"Completa"},
};

static_assert(EnumTable::inOrder(scanStageTexts, &ScanStageText::stage, ScanStage::finished));

// Shows the stage; `status` replaces the table's text when given.
void enter(LibraryRescanPipeline& pipeline, ScanStage stage, std::optional<QString> status = std::nullopt)
{
    const ScanStageText& text = EnumTable::row(scanStageTexts, stage);
    if (!text.status.isEmpty())
        pipeline.setScanState(text.running, text.progress, status.value_or(text.status.toString()));
    if (!text.trace.isEmpty())
        consoleLine(text.trace.toString());
    if (!text.posted.isEmpty())
        postScanProgress(text.progress, text.posted.toString(), !text.running);
}

} // namespace

struct LibraryRescanPipeline::ScanRun {
    std::optional<QString> rootAtStart;
    // The check was the start's, made while the library loaded: the list is the one just loaded.
    bool afterStartCheck = false;
    // The end of that load, which may still be noting what it read.
    QFuture<void> loadEnded;
    QElapsedTimer total;
    std::shared_ptr<std::atomic<bool>> indexWanted;
    QFuture<LibraryIndex> indexing;
    CacheManifest::Check cacheCheck;
    QList<Game> baseline;
    quint64 baselineVersion = 0; // of the store's list when the scan took it
    LibraryIndex index;
    QFuture<void> hashesLoaded;
    ROMScanner::ROMScanResult scan;
    std::optional<QFuture<LibraryCacheManifest>> folderChecksums;
    Merged merged;
    LibraryPruneStep::Result pruned;
    std::pair<IncrementalRescan::Assembled, EnrichmentLedger::Pass> assembled;
};

QCoro::Task<> LibraryRescanPipeline::runScan(std::optional<CacheManifest::Check> checked,
                                             QFuture<void> loadEnded)
{
    QPointer<LibraryRescanPipeline> self(this);
    ScanRun run;
    run.loadEnded = std::move(loadEnded);
    startScan(run);
    QCoro::Task<> checking = checkCache(run, std::move(checked));
    co_await std::move(checking);
    if (!self)
        co_return;
    if (run.cacheCheck.valid) {
        QCoro::Task<bool> loading = loadFromCache(run);
        if (co_await std::move(loading) || !self)
            co_return;
    }
    for (const auto stage : {&LibraryRescanPipeline::loadLibrary, &LibraryRescanPipeline::scanFolders,
                             &LibraryRescanPipeline::mergeScanned, &LibraryRescanPipeline::pruneMerged,
                             &LibraryRescanPipeline::assemble, &LibraryRescanPipeline::commit,
                             &LibraryRescanPipeline::saveManifest}) {
        QCoro::Task<> running = (this->*stage)(run);
        co_await std::move(running);
        if (!self)
            co_return;
    }
    finishScan(run);
}

void LibraryRescanPipeline::startScan(ScanRun& run)
{
    run.rootAtStart = AppPrefs::romRootPath();
    enter(*this, ScanStage::starting);
    m_env.startOverlayRefresh();

    run.total.start();
    consoleLine(QStringLiteral("🔍 scanROMsAsync: start"));
    consoleLine(QStringLiteral("🔍 Starting ASYNC ROM scan (AppSettings-aware)…"));
    enter(*this, ScanStage::checkingCache);

    // The load before a scan leaves its scratch room in the heaps: given back before the scan
    // takes its own.
    m_background.start([] { MemoryTuning::releaseFreeRoom(); });
    // The list in memory is indexed while the folders are checked: the load before a scan
    // usually keeps it. The check's walks of the folders are the scan's, should it come to one.
    startIndexing(run);
}

void LibraryRescanPipeline::startIndexing(ScanRun& run)
{
    run.indexWanted = std::make_shared<std::atomic<bool>>(true);
    run.indexing =
        QtConcurrent::run(&m_indexer, &LibraryRescanPipeline::indexLibrary, m_store.games(), run.indexWanted);
}

QCoro::Task<> LibraryRescanPipeline::checkCache(ScanRun& run, std::optional<CacheManifest::Check> checked)
{
    if (checked) {
        run.cacheCheck = std::move(*checked);
        run.afterStartCheck = true;
        co_return;
    }
    QCoro::Task<CacheManifest::Check> checking = m_manifest.checkForRescanAsync();
    run.cacheCheck = co_await std::move(checking);
}

QCoro::Task<bool> LibraryRescanPipeline::loadFromCache(ScanRun& run)
{
    QPointer<LibraryRescanPipeline> self(this);
    QElapsedTimer fast;
    fast.start();
    consoleLine(QStringLiteral("⏱️ Cache valid - starting fast load..."));
    enter(*this, ScanStage::loadingCache);
    *run.indexWanted = false;
    BackgroundRelease::release(std::move(run.indexing), m_background);
    const quint64 restores = m_loader.snapshotsRestored();
    QCoro::Task<> loading = m_loader.loadUnifiedLibraryAsync();
    co_await std::move(loading);
    if (!self)
        co_return true;
    // The load restored a snapshot, older than the folders the manifest vouched for: a full
    // scan of the restored list follows.
    if (m_loader.snapshotsRestored() != restores) {
        startIndexing(run);
        co_return false;
    }
    consoleLine(QStringLiteral("✅ Cache load completed in ") + seconds(fast) + QStringLiteral("s"));
    enter(*this, ScanStage::cacheLoaded);
    AppEventBus::post(AppEvent::metadataUpdateCompleted, {{AppEventKey::count, int(m_store.games().size())}});
    consoleLine(QStringLiteral("✅ Cache valid - loaded %1 games from disk").arg(m_store.games().size()));
    co_return true;
}

QCoro::Task<> LibraryRescanPipeline::loadLibrary(ScanRun& run)
{
    QPointer<LibraryRescanPipeline> self(this);
    enter(*this, ScanStage::loadingLibrary);
    // The digests of earlier scans are read while the list loads and the folders are walked: the
    // scan's first question about a known file would otherwise wait for all of them.
    if (const std::function<void()>& loadHashes = m_env.scanEnvironment.hashing.load)
        run.hashesLoaded = QtConcurrent::run(loadHashes);
    if (run.afterStartCheck) {
        m_loader.adoptPortableLibraryIfNeeded();
        run.baseline = m_store.games();
        run.baselineVersion = m_store.listVersion();
        readLayoutAhead();
        co_return;
    }
    QCoro::Task<> loading = m_loader.loadUnifiedLibraryAsync();
    co_await std::move(loading);
    if (!self)
        co_return;
    consoleLine(
        QStringLiteral("📥 Loaded existing library before scan: %1 games").arg(m_store.games().size()));
    m_loader.adoptPortableLibraryIfNeeded();
    run.baseline = m_store.games();
    run.baselineVersion = m_store.listVersion();
    readLayoutAhead();
}

void LibraryRescanPipeline::readLayoutAhead()
{
    // The save the scan ends with takes unchanged games' texts from the file just read, through
    // its stored layout: read while the folders are scanned, after the list's index.
    m_indexer.start([] { LibraryDiskWriter::readStoredLayoutAhead(); });
}

QCoro::Task<> LibraryRescanPipeline::takeIndex(ScanRun& run,
                                               std::shared_ptr<QPromise<ROMScanner::ExistingGames>> existing)
{
    QPointer<LibraryRescanPipeline> self(this);
    QCoro::Task<LibraryIndex> takingIndex = FutureResult::take(std::move(run.indexing));
    run.index = co_await std::move(takingIndex);
    if (self && (run.index.games.constData() != run.baseline.constData() ||
                 run.index.games.size() != run.baseline.size())) {
        // The load replaced the list.
        BackgroundRelease::release(std::move(run.index), m_background);
        QCoro::Task<LibraryIndex> reindexing = FutureResult::take(QtConcurrent::run(
            &m_indexer, &LibraryRescanPipeline::indexLibrary, run.baseline, run.indexWanted));
        run.index = co_await std::move(reindexing);
    }
    // Points into `baseline`, which outlives the scan.
    existing->addResult(
        ROMScanner::ExistingGames{std::move(run.index.reusable), std::move(run.index.knownOrder)});
    existing->finish();
}

QCoro::Task<> LibraryRescanPipeline::scanFolders(ScanRun& run)
{
    QPointer<LibraryRescanPipeline> self(this);
    enter(*this, ScanStage::scanning);
    // The list is indexed while the scan lists the folders: the scan needs it only for the files.
    auto existing = std::make_shared<QPromise<ROMScanner::ExistingGames>>();
    existing->start();
    QCoro::Task<> indexing = takeIndex(run, existing);
    // The hash cache reaches the disk while the list is merged; the scan ends once it has.
    ROMScanner::ScanOptions scanOptions{std::move(run.cacheCheck.walked), true, {}, existing->future()};
    QCoro::Task<ROMScanner::ROMScanResult> scanning =
        ROMScanner::scanForROMsWithReportAsync({}, m_env.scanEnvironment, std::move(scanOptions));
    run.scan = co_await std::move(scanning);
    // The merge takes the rest of the index; a scan of a root it could not read did not wait for it.
    co_await std::move(indexing);
    if (!self)
        co_return;
    // The walk is needed only for the folders' checksums: it goes with them and is freed once they are made.
    run.folderChecksums =
        m_manifest.startFolderChecksums(run.scan.report.rootPath, std::move(run.scan.walkedFolders));
    consoleLine(QStringLiteral("🔎 ROMScanner found: %1 raw ROM entries").arg(run.scan.games.size()));
}

QCoro::Task<> LibraryRescanPipeline::mergeScanned(ScanRun& run)
{
    QPointer<LibraryRescanPipeline> self(this);
    enter(*this, ScanStage::merging);
    QCoro::Task<Merged> merging =
        mergeWithExisting(std::move(run.scan.games), run.baseline, std::move(run.index.byRom));
    run.merged = co_await std::move(merging);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("🔗 After merge with existing: %1 games")
                    .arg(run.merged.games.size() + run.merged.split.keptCount));
    AppLog::scanner().info(QStringLiteral("♻️ %1 unchanged games kept as they are, %2 merged again")
                               .arg(run.merged.split.keptCount)
                               .arg(run.merged.games.size()));
    // The load the scan started beside installs the list and notes its file and systems: the
    // scan's list follows all of that.
    const QFuture<void> loadEnding = run.loadEnded;
    co_await loadEnding;
}

QCoro::Task<> LibraryRescanPipeline::pruneMerged(ScanRun& run)
{
    QPointer<LibraryRescanPipeline> self(this);
    QCoro::Task<LibraryPruneStep::Result> pruning =
        m_prune.prune(run.merged.games, run.merged.scannedROMs, run.scan.report, run.merged.split.keptCount);
    run.pruned = co_await std::move(pruning);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("✂️ After pruning missing ROMs: %1 games")
                    .arg(run.pruned.games.size() + run.merged.split.keptCount));
}

QCoro::Task<> LibraryRescanPipeline::assemble(ScanRun& run)
{
    QPointer<LibraryRescanPipeline> self(this);
    enter(*this, ScanStage::finalising);
    using Assembled = std::pair<IncrementalRescan::Assembled, EnrichmentLedger::Pass>;
    const Merged& merged = run.merged;
    // The merged and pruned lists go to the worker whole: no other reference is left to them,
    // so the assembly moves their games instead of copying them.
    QFuture<Assembled> assembling = QtConcurrent::run(
        &m_background, [baseline = run.baseline, split = merged.split, pruned = std::move(run.pruned.games),
                        places = merged.places, games = std::move(run.merged.games),
                        scannedROMs = merged.scannedROMs, pass = std::move(run.merged.pass)]() mutable {
            // Removal goes by id: the kept games are those of the merged list whose id is left.
            QList<qsizetype> keptPlaces;
            keptPlaces.reserve(pruned.size());
            for (qsizetype i = 0, k = 0; i < games.size() && k < pruned.size(); ++i) {
                if (std::as_const(games)[i].id == std::as_const(pruned)[k].id) {
                    keptPlaces.append(std::as_const(places)[i]);
                    ++k;
                }
            }
            games = {};
            // The room the scan and the merge freed goes back before the new list takes its own,
            // on a thread of its own while the list is assembled.
            std::future<void> released =
                std::async(std::launch::async, [] { MemoryTuning::releaseFreeRoom(); });
            IncrementalRescan::Assembled assembled =
                IncrementalRescan::assemble(baseline, split, std::move(pruned), keptPlaces);
            released.get();
            // A splice that changes nothing is never applied: it needs no room.
            if (assembled.splice && !assembled.splice->changesNothing())
                assembled.splice->prepareRoom(baseline.size());
            // The rebuilt games come out as the enrichment of their inputs gives them; games that
            // were not scanned were not enriched.
            std::atomic<bool> allScanned =
                !assembled.splice && assembled.rebuilt.size() == assembled.games.size();
            if (allScanned)
                ParallelBlocks::run(assembled.games.size(), [&](qsizetype begin, qsizetype end) {
                    for (qsizetype i = begin; i < end && allScanned.load(std::memory_order_relaxed); ++i)
                        if (!scannedROMs.contains(assembled.games[i].rom))
                            allScanned = false;
                });
            if (allScanned) {
                // A first import: every game scanned, their fingerprints taken side by side.
                pass.noteEnriched(assembled.games);
            } else {
                assembled.forEachRebuilt([&](const Game& game) {
                    if (scannedROMs.contains(game.rom))
                        pass.noteEnriched(game);
                    else
                        pass.noteNotEnriched(game);
                });
            }
            return Assembled{std::move(assembled), std::move(pass)};
        });
    run.assembled = co_await assembling;
    if (!self)
        co_return;
    BackgroundRelease::release(std::move(assembling), m_background);
    consoleLine(
        QStringLiteral("🎯 After process (dedupe+uniqueIDs): %1 games").arg(run.assembled.first.games.size()));
}

QCoro::Task<> LibraryRescanPipeline::commit(ScanRun& run)
{
    QPointer<LibraryRescanPipeline> self(this);
    enter(*this, ScanStage::committing);
    m_loader.recordEnrichment(std::move(run.assembled.second));

    IncrementalRescan::Assembled& assembled = run.assembled.first;
    bool installed = false;
    if (assembled.splice && assembled.splice->changesNothing() &&
        m_store.listVersion() == run.baselineVersion) {
        // The scan found the list as it stands (a ROM the load left out already, a folder
        // touched): there is nothing to install, and nothing for the save to write.
        installed = true;
        consoleLine(QStringLiteral("🧩 Scan result is the list as it stands"));
    } else if (assembled.splice && m_store.listVersion() == run.baselineVersion) {
        // Nothing changed the list since the scan took it: without the scan's own shares of it,
        // the store can edit it where it stands.
        run.baseline = {};
        run.index.games = {};
        const qsizetype in = assembled.splice->inserted.size();
        const qsizetype out = assembled.splice->dropped.size();
        installed = m_store.spliceInPlace(*assembled.splice, assembled.change, run.baselineVersion);
        if (installed)
            consoleLine(QStringLiteral("🧩 Scan result edited into the list: %1 games in, %2 out")
                            .arg(in)
                            .arg(out));
        else
            run.baseline = m_store.games();
    }
    if (!installed) {
        // Made beside the list, reconciled with the edits made during the scan and installed in
        // one step.
        QCoro::Task<quint64> committing = m_store.commitFromAsync(
            assembled.splice
                ? LibraryRescanCommit::committer(run.baseline, std::move(*assembled.splice))
                : LibraryRescanCommit::committer(run.baseline, assembled.games, assembled.rebuilt),
            m_background, true);
        co_await std::move(committing);
        if (!self)
            co_return;
    }
    consoleLine(
        QStringLiteral("💾 After applyScanResults: self.games.count = %1").arg(m_store.games().size()));
    // The scan's working lists are freed on a worker (the baseline often holds the last
    // reference to the previous library), and their room given back before the save builds its
    // parts.
    BackgroundRelease::releaseAndGiveBack(
        std::make_tuple(std::move(run.baseline), std::move(run.index.games), std::move(run.merged.games),
                        std::move(run.merged.scannedROMs), std::move(run.merged.split.placeOfLibrary),
                        std::move(run.pruned.games), std::move(run.assembled.first)),
        m_background);
}

QCoro::Task<> LibraryRescanPipeline::saveManifest(ScanRun& run)
{
    QPointer<LibraryRescanPipeline> self(this);
    enter(*this, ScanStage::saving);
    if (AppPrefs::romRootPath() == run.rootAtStart) {
        // The manifest, once started, waits for the next write of the list: the list's save
        // need not wait out the edits' delay.
        QCoro::Task<> manifest = m_manifest.saveCacheManifestAsync(std::move(run.folderChecksums));
        m_store.saveNow();
        co_await std::move(manifest);
        if (!self)
            co_return;
    } else {
        // The list is the old root's: a manifest for the root chosen meanwhile would let the
        // next scan of that root load this list as it is.
        m_manifest.invalidateCache();
        m_store.saveNow();
    }
    const QFuture<void> hashesLoading = run.hashesLoaded;
    co_await hashesLoading;
    const QFuture<void> hashesSaving = run.scan.hashCacheSaved;
    co_await hashesSaving;
}

void LibraryRescanPipeline::finishScan(ScanRun& run)
{
    consoleLine(QStringLiteral("🎮 Library after scan: %1 games total").arg(m_store.games().size()));
    consoleLine(QStringLiteral("✅ Async scan completed: %1 games").arg(m_store.games().size()));

    QString status = EnumTable::row(scanStageTexts, ScanStage::finished).status.toString();
    if (const std::optional<QString> summary = run.scan.report.issueSummary()) {
        // The folders that could not be read follow the fixed texts, so the user knows where to look.
        const std::optional<QString> folders = run.scan.report.unreadableFolderList();
        const QString named = folders ? QStringLiteral(" — ") + *folders : QString();
        AppLog::scanner().errorEntry(
            QStringLiteral(
                "⚠️ Scan incomplete (%1): library preserved, nothing was pruned for unreadable sources")
                .arg(*summary) +
            named);
        status = QStringLiteral("Completato con avvisi (") + *summary +
                 QStringLiteral("): libreria preservata") + named;
    } else if (run.pruned.blockedReason) {
        status =
            QStringLiteral("Completato: giochi con ROM mancante mantenuti (controlla volumi e cartelle)");
    }
    if (const std::optional<QString> notice = run.scan.report.renameNotice()) {
        AppLog::scanner().warningEntry(QStringLiteral("⚠️ ") + *notice);
        status += QStringLiteral(" — ") + *notice;
    }
    enter(*this, ScanStage::finished, status);
    consoleLine(QStringLiteral("🎮 Loaded %1 unique games into library").arg(m_store.games().size()));
    consoleLine(QStringLiteral("⏱️ scanROMsAsync finished in %1 ms; games=%2")
                    .arg(run.total.elapsed())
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
    EnrichmentLedger::Pass pass =
        m_loader.enrichmentLedger().begin(metadata->generation(), metadata->contentKey());
    const bool incremental = m_env.incrementalRescan;
    QFuture<Merged> merging = QtConcurrent::run(
        &m_background, [scanned = std::move(scanned), library = std::move(library), byRom = std::move(byRom),
                        metadata, pass = std::move(pass), incremental]() mutable {
            Merged result;
            // The set of scanned ROMs is made while the scan is split, moved and enriched, from
            // its paths taken beforehand: the games are changed meanwhile.
            QStringList paths;
            paths.reserve(scanned.size());
            for (const Game& g : std::as_const(scanned)) {
                paths.append(g.rom);
                if (g.variants)
                    for (const GameVariant& v : *g.variants)
                        paths.append(v.rom);
            }
            // On a thread of its own: a wait for a shared pool's task could wait behind that
            // pool's other work.
            std::future<QSet<QString>> collecting =
                std::async(std::launch::async, [paths = std::move(paths)] {
                    return QSet<QString>(paths.cbegin(), paths.cend());
                });
            result.split = IncrementalRescan::split(
                scanned, library, byRom.takeResult(),
                [&](const Game& game) { return incremental && pass.recordUnchanged(game); },
                [&](const Game& game) { return pass.folderUnchanged(game); });

            // The changed games, enriched; stamped before their metadata files are read. They are
            // moved side by side into a list whose memory is faulted in first: on one thread, the
            // first touch of a whole scan's tens of megabytes takes longer than the moves.
            result.places.reserve(scanned.size() - result.split.keptCount);
            for (qsizetype i = 0; i < scanned.size(); ++i) {
                if (!result.split.keptScanned[i])
                    result.places.append(i);
            }
            QList<Game> changed = GameListReader::defaultGames(
                result.places.size(), std::size_t(std::max(ParallelPool::shared().maxThreadCount(), 1)));
            Game* const moved = changed.data();
            ParallelRun::indexes(ParallelPool::shared(), changed.size(), [&](qsizetype k) {
                moved[k] = scanned.take(std::as_const(result.places)[k]);
            });
            pass.stampFoldersOf(changed);
            // What is left of the scan's games is not needed again: its room goes before the merge's.
            const qsizetype scannedCount = scanned.size();
            scanned = {};
            MetadataCatalog::FolderFiles folderFiles;
            ParallelRun::each(ParallelPool::shared(), changed, [metadata, &folderFiles](Game& game) {
                game = metadata->enrich(game, &folderFiles);
            });

            // The library games the kept ones are not: the merge pairs the changed games with them.
            // With nothing kept that is the whole library, shared rather than copied.
            QList<Game> rest;
            QList<qsizetype> libraryIndexOfRest;
            if (result.split.keptCount == 0)
                rest = library;
            else
                rest.reserve(library.size() - result.split.keptCount);
            for (qsizetype i = 0; i < library.size(); ++i) {
                if (result.split.placeOfLibrary[i] < 0) {
                    if (result.split.keptCount != 0)
                        rest.append(std::as_const(library)[i]);
                    libraryIndexOfRest.append(i);
                }
            }
            QList<qsizetype> unmatched;
            result.games = RescanMerge::mergeWithExisting(std::move(changed), rest,
                                                          LibraryPathRebaser::existsOnDisk, &unmatched);
            for (const qsizetype i : std::as_const(unmatched))
                result.places.append(scannedCount + libraryIndexOfRest[i]);
            result.scannedROMs = collecting.get();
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
