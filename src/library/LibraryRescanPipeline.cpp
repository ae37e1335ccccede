#include "library/LibraryRescanPipeline.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "library/AvailableSystemsService.h"
#include "library/CacheManifestService.h"
#include "library/GameMergeRules.h"
#include "library/LibraryLoader.h"
#include "library/LibraryPruneStep.h"
#include "library/LibraryReporting.h"
#include "library/LibraryRescanCommit.h"
#include "library/LibraryStore.h"
#include "library/RescanMerge.h"
#include "scanning/ROMScanner.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

using LibraryReporting::postScanProgress;
using LibraryReporting::seconds;

LibraryRescanPipeline::LibraryRescanPipeline(const LibraryEnvironment& env, LibraryStore& store,
                                             LibraryLoader& loader, LibraryPruneStep& prune,
                                             CacheManifestService& manifest, AvailableSystemsService& systems,
                                             QThreadPool& background, QObject* parent)
    : QObject(parent), m_env(env), m_store(store), m_loader(loader), m_prune(prune), m_manifest(manifest),
      m_systems(systems), m_background(background)
{
}

const QStringList& LibraryRescanPipeline::coreSystems()
{
    static const QStringList names{
        QStringLiteral("NeoGeoAES"), QStringLiteral("NeoGeoCD"),    QStringLiteral("Arcade"),
        QStringLiteral("Amiga"),     QStringLiteral("SNES"),        QStringLiteral("Megadrive"),
        QStringLiteral("Saturn"),    QStringLiteral("PSX"),         QStringLiteral("Dreamcast"),
        QStringLiteral("PC-Engine"), QStringLiteral("PC-EngineCD"),
    };
    return names;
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
    setScanState(true, 0.0, QStringLiteral("Inizializzazione..."));
    m_env.startOverlayRefresh();

    QElapsedTimer total;
    total.start();
    consoleLine(QStringLiteral("🔍 scanROMsAsync: start"));
    consoleLine(QStringLiteral("🔍 Starting ASYNC ROM scan (AppSettings-aware)…"));
    setScanState(true, 0.1, QStringLiteral("Verifica cache..."));

    QCoro::Task<bool> checking = m_manifest.loadValidCacheAsync();
    const bool cacheValid = co_await std::move(checking);
    if (!self)
        co_return;

    if (cacheValid) {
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
    const QList<Game> baseline = m_store.games();

    setScanState(true, 0.3, QStringLiteral("Scansione ROM..."));
    consoleLine(QStringLiteral("📊 Progress: 30% - Scansione ROM..."));
    QCoro::Task<ROMScanner::ROMScanResult> scanning = ROMScanner::scanForROMsWithReportAsync(
        ROMScanner::reusableGamesByPath(m_store.games()), m_env.scanEnvironment);
    const ROMScanner::ROMScanResult scan = co_await std::move(scanning);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("🔎 ROMScanner found: %1 raw ROM entries").arg(scan.games.size()));
    postScanProgress(0.5, QStringLiteral("Elaborazione metadati..."));

    QCoro::Task<QList<Game>> merging = mergeWithExisting(scan.games);
    const QList<Game> merged = co_await std::move(merging);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("🔗 After merge with existing: %1 games").arg(merged.size()));

    QSet<QString> scannedROMs;
    for (const Game& g : scan.games) {
        scannedROMs.insert(g.rom);
        for (const GameVariant& v : g.variants.value_or(QList<GameVariant>()))
            scannedROMs.insert(v.rom);
    }
    QCoro::Task<LibraryPruneStep::Result> pruning = m_prune.prune(merged, scannedROMs, scan.report);
    const LibraryPruneStep::Result pruned = co_await std::move(pruning);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("✂️ After pruning missing ROMs: %1 games").arg(pruned.games.size()));

    setScanState(true, 0.7, QStringLiteral("Finalizzazione..."));
    consoleLine(QStringLiteral("📊 Progress: 70% - Finalizzazione..."));
    postScanProgress(0.7, QStringLiteral("Finalizzazione..."));

    // Normalised, reconciled with the edits made during the scan and installed in one step.
    QCoro::Task<quint64> committing =
        m_store.installFromAsync(LibraryRescanCommit::committer(baseline, pruned.games), m_background, true);
    co_await std::move(committing);
    if (!self)
        co_return;
    consoleLine(
        QStringLiteral("💾 After applyScanResults: self.games.count = %1").arg(m_store.games().size()));

    setScanState(true, 0.9, QStringLiteral("Salvataggio..."));
    consoleLine(QStringLiteral("📊 Progress: 90% - Salvataggio..."));
    QCoro::Task<> manifest = m_manifest.saveCacheManifestAsync();
    co_await std::move(manifest);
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
    m_systems.refresh();
}

QCoro::Task<QList<Game>> LibraryRescanPipeline::mergeWithExisting(QList<Game> scanned)
{
    QPointer<LibraryRescanPipeline> self(this);
    QCoro::Task<QList<Game>> enriching = m_loader.enrichAll(scanned);
    const QList<Game> enriched = co_await std::move(enriching);
    if (!self)
        co_return {};
    // The library as it is now: edits made during the scan are reconciled later.
    QFuture<QList<Game>> merging = QtConcurrent::run(&m_background, [enriched, library = m_store.games()] {
        return RescanMerge::mergeWithExisting(enriched, library);
    });
    co_return co_await merging;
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
        if (root && fs->fileExists(*root)) {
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
