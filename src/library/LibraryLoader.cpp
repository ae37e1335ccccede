#include "library/LibraryLoader.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/EnumTable.h"
#include "core/FileSystemActor.h"
#include "core/LocalizationManager.h"
#include "core/ParallelBlocks.h"
#include "library/AvailableSystemsService.h"
#include "library/BackgroundRelease.h"
#include "library/FutureResult.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryCacheManifest.h"
#include "library/LibraryDecodeCache.h"
#include "library/LibraryDiskWriter.h"
#include "library/LibraryNormalizer.h"
#include "library/LibraryPathRebaser.h"
#include "library/LibraryPruneStep.h"
#include "library/LibraryReporting.h"
#include "library/LibraryRescanCommit.h"
#include "library/LibraryStore.h"
#include "library/PortableLibrary.h"
#include "library/RecordFingerprint.h"
#include "platform/FileSystem.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"
#include "scanning/MetadataCatalog.h"
#include "scanning/ROMScanner.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

#include <utility>

using LibraryReporting::boolText;
using LibraryReporting::postScanProgress;
using LibraryReporting::seconds;

namespace {

// What the worker found at the library path.
struct LibraryRead {
    bool exists = false;
    qint64 size = 0;
    std::optional<QList<Game>> games;
    QString error; // read or decoding failure
};

// The file as a worker checked or read it: its identity when it did not change while read, and
// then the prints of the games decoded from it, which tell later whether the load changed them.
struct StableFile {
    std::optional<LibraryFileIdentity> identity;
    std::optional<std::vector<RecordFingerprint>> prints;
};

// The writer is told what the file holds, so its next write need not decode the file again.
StableFile stableFile(const QString& path, const std::optional<LibraryFileIdentity>& identity,
                      const QList<Game>* games)
{
    if (!identity || !games)
        return {identity, std::nullopt};
    LibraryDiskWriter::noteRead(path, *identity, games->size());
    return {identity, fingerprints(*games)};
}

LibraryRead readLibrary(const QString& path, FileSystem& files)
{
    LibraryRead read;
    const FileResult<QByteArray> bytes = files.readAll(path);
    if (!bytes.ok()) {
        read.exists = files.exists(path);
        read.error = bytes.error().description();
        return read;
    }
    read.exists = true;
    read.size = bytes->size();
    read.games = gamesFromJsonData(*bytes, &read.error);
    return read;
}

// What `read` returns, with the identity of the file at `path` when it did not change while
// `read` ran (a file that changed meanwhile may not be what was read).
template <typename Read>
auto readingStableFile(const QString& path, Read read)
    -> std::pair<decltype(read()), std::optional<LibraryFileIdentity>>
{
    const auto before = LibraryFileIdentity::of(path);
    auto result = read();
    const auto after = LibraryFileIdentity::of(path);
    return {std::move(result), before == after ? after : std::nullopt};
}

using Enriched = std::pair<QList<Game>, EnrichmentLedger::Pass>;

// A pass of a load under the catalogue of `generation` and `key`: over what this process
// recorded, else over what an earlier start left.
EnrichmentLedger::Pass loadPass(const EnrichmentLedger& ledger, const QString& ledgerPath, quint64 generation,
                                const QByteArray& key)
{
    if (ledger.hasRecords())
        return ledger.begin(generation, key);
    return EnrichmentLedger::read(ledgerPath).begin(generation, key);
}

// The same under the catalogue installed now.
EnrichmentLedger::Pass loadPass(const EnrichmentLedger& ledger, const QString& ledgerPath,
                                const MetadataCatalog& metadata)
{
    return loadPass(ledger, ledgerPath, metadata.generation(), metadata.contentKey());
}

// The pass of games that the catalogue being loaded would all leave as they are, by what the
// ledger recorded under that very catalogue: the load need not wait for it. Nothing when the
// catalogue cannot tell its key yet or any game may come out changed.
struct UnchangedPass {
    EnrichmentLedger::Pass pass;
    // The catalogue the pass holds for.
    MetadataCatalog::Upcoming catalogue;
};

std::optional<UnchangedPass> passWithoutCatalogue(const QList<Game>& games, const MetadataCatalog& metadata,
                                                  const EnrichmentLedger& ledger, const QString& ledgerPath)
{
    const std::optional<MetadataCatalog::Upcoming> upcoming = metadata.upcoming();
    if (!upcoming)
        return std::nullopt;
    EnrichmentLedger::Pass pass = loadPass(ledger, ledgerPath, upcoming->generation, upcoming->key);
    pass.stampFoldersOf(games);
    std::atomic<bool> unchanged = true;
    ParallelBlocks::run(games.size(), [&pass, &games, &unchanged](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end && unchanged; ++i)
            if (!pass.stampedAlready(games[i]))
                unchanged = false;
    });
    if (!unchanged)
        return std::nullopt;
    pass.noteEnriched(games);
    return UnchangedPass{std::move(pass), *upcoming};
}

// Whether the catalogue installed now is the one `unchanged` was proven under: enriching the
// games with it would leave every one as it is.
bool installedCatalogueIs(const MetadataCatalog& metadata, const UnchangedPass& unchanged)
{
    return !metadata.isLoading() && metadata.generation() == unchanged.catalogue.generation &&
           metadata.contentKey() == unchanged.catalogue.key;
}

Enriched enrichedGames(QList<Game> games, MetadataCatalog* metadata, EnrichmentLedger::Pass pass)
{
    // Stamped before the files are read: a change made meanwhile is seen next time.
    pass.stampFoldersOf(games);
    MetadataCatalog::FolderFiles folderFiles;
    // A game the enrichment left as it is now, with the same catalogue and folder file, stays.
    ParallelRun::each(ParallelPool::shared(), games, [metadata, &folderFiles, &pass](Game& game) {
        if (!pass.stampedAlready(game))
            game = metadata->enrich(game, &folderFiles);
    });
    pass.noteEnriched(games);
    return {std::move(games), std::move(pass)};
}

// What the preparation of decoded games works from, taken on the GUI thread.
struct PrepareInputs {
    std::optional<QString> root;
    MetadataCatalog* metadata = nullptr;
    EnrichmentLedger ledger;
    QString ledgerPath;
    std::shared_ptr<WalkedFiles> walked;
};

// The looks at a list that only read it.
struct Looks {
    bool normal = false;
    // Taken only while the catalogue loads.
    std::optional<UnchangedPass> unchanged;
};

Looks lookAt(const QList<Game>& games, bool catalogueLoading, const PrepareInputs& in)
{
    Looks looks;
    ParallelRun::indexes(ParallelPool::shared(), catalogueLoading ? 2 : 1, [&](qsizetype part) {
        if (part == 0)
            looks.normal = LibraryNormalizer::isLoadedNormalForm(games);
        else
            looks.unchanged = passWithoutCatalogue(games, *in.metadata, in.ledger, in.ledgerPath);
    });
    return looks;
}

QList<Game> pruned(QList<Game> games, const PrepareInputs& in, PruneDecision& decision)
{
    ScanReport report;
    report.rootPath = in.root;
    // A walk that has ended spares asking the disk about the files it listed.
    std::optional<QSet<QString>> listed = in.walked ? in.walked->take() : std::nullopt;
    LibraryPruneStep::Decided decided = LibraryPruneStep::decide(std::move(games), std::nullopt, report, 0,
                                                                 std::move(listed).value_or(QSet<QString>()));
    decision = std::move(decided.decision);
    // The report needs only what was removed: no second list of the games stays.
    decision.kept = QList<Game>();
    return std::move(decided.games);
}

// The pass of the games' enrichment, made here only when the catalogue is in or known to change
// nothing (`games` are enriched then): a worker never waits for its load. A catalogue that came in
// meanwhile is the one the ledger's look was made under, or one the games are enriched with.
std::optional<EnrichmentLedger::Pass> enrichment(QList<Game>& games, std::optional<UnchangedPass> unchanged,
                                                 bool catalogueLoading, const PrepareInputs& in)
{
    const bool loadingNow = in.metadata->isLoading();
    if (unchanged && (loadingNow || installedCatalogueIs(*in.metadata, *unchanged)))
        return std::move(unchanged->pass);
    if (!loadingNow) {
        Enriched enriched =
            enrichedGames(std::move(games), in.metadata, loadPass(in.ledger, in.ledgerPath, *in.metadata));
        games = std::move(enriched.first);
        return std::move(enriched.second);
    }
    if (catalogueLoading)
        return std::nullopt;
    std::optional<UnchangedPass> late = passWithoutCatalogue(games, *in.metadata, in.ledger, in.ledgerPath);
    return late ? std::optional(std::move(late->pass)) : std::nullopt;
}

} // namespace

// What the GUI thread reports of the preparation afterwards comes with the games.
struct LibraryLoader::Prepared {
    QList<Game> games;
    qsizetype decoded = 0;
    std::optional<QString> root;
    bool rootReadable = false;
    qsizetype moved = 0;
    PruneDecision pruned;
    QString sortingTime;
    QString totalTime;
    // The pass, when the games were enriched here.
    std::optional<EnrichmentLedger::Pass> enriched;
};

LibraryLoader::LibraryLoader(const LibraryEnvironment& env, LibraryListState& state, LibraryStore& store,
                             AvailableSystemsService& systems, QThreadPool& background, QObject* parent)
    : QObject(parent), m_env(env), m_state(state), m_store(store), m_systems(systems),
      m_background(background)
{
}

void LibraryLoader::setLibraryLoadNotice(const std::optional<QString>& notice)
{
    m_libraryLoadNotice = notice;
    emit libraryLoadNoticeChanged();
}

void LibraryLoader::handleLibraryRecovery(const LibraryRecoveryResult& result)
{
    const LibraryRecoveryNotice notice = recoveryNotice(result);
    m_store.setWritesBlocked(notice.blocksWrites);
    if (notice.logEntry)
        AppLog::general().errorEntry(*notice.logEntry);
    if (notice.noticeKey) {
        const LocalizationManager& texts = LocalizationManager::shared();
        const QString key =
            notice.noticeCount ? texts.countKey(*notice.noticeKey, *notice.noticeCount) : *notice.noticeKey;
        setLibraryLoadNotice(texts.localized(key, notice.noticeArguments));
    }
}

namespace {

// The stages of a load, in the order they run.
enum class LoadStage { checking, reading, enriching, installing, warming, findingSystems };

// The console line of each stage (its count or value in %1).
struct LoadStageText {
    LoadStage stage;
    QStringView trace;
};

constexpr LoadStageText loadStageTexts[] = {
    {LoadStage::checking, u"⏱️ START: loadUnifiedLibraryAsync()"},
    {LoadStage::reading, u"🔍 File exists: %1"},
    {LoadStage::enriching, u"✅ Arricchiti %1 giochi con metadati dal catalogo"},
    {LoadStage::installing, u"🔄 Setting games array (%1 games)..."},
    {LoadStage::warming, u"🔥 Setting isCacheWarm = true..."},
    {LoadStage::findingSystems, u"🎮 Cache console aggiornata: %1 sistemi disponibili"},
};

static_assert(EnumTable::inOrder(loadStageTexts, &LoadStageText::stage, LoadStage::findingSystems));

QString traceOf(LoadStage stage)
{
    return EnumTable::row(loadStageTexts, stage).trace.toString();
}

} // namespace

struct LibraryLoader::LoadRun {
    // The list when the load began: edits made meanwhile are carried into the result.
    QList<Game> baseline;
    QString path;
    FileSystem* fileManager = nullptr;
    QElapsedTimer total;
    LibraryRecoveryResult recovery;
    StableFile file;
    // The shared statistics and favorites, read while the file is.
    LibrarySyncHooks::Reconciliation shared;
    QFuture<void> sharedRead;
    std::optional<Prepared> prepared;
    QList<Game> games;
    quint64 installed = 0;
    std::optional<AvailableSystemsService::Detecting> detecting;
    // The load ended before its last stage (no file, or one that cannot be read).
    bool ended = false;
    std::shared_ptr<WalkedFiles> walked;
};

QCoro::Task<> LibraryLoader::loadUnifiedLibraryAsync(std::shared_ptr<WalkedFiles> walked)
{
    if (!m_state.beginRefresh()) {
        consoleLine(QStringLiteral("⚠️ loadUnifiedLibraryAsync: Already refreshing, skipping"));
        co_return;
    }
    QPointer<LibraryLoader> self(this);

    // Edits made while the load runs are carried into its result. The list is taken before the
    // waiting save is written: an edit made while that write runs is not in the file either.
    LoadRun run;
    run.walked = std::move(walked);
    run.baseline = m_store.games();
    // An edit still waiting for its debounced save goes to disk first, so the reload sees it.
    if (m_store.takePendingSave()) {
        QCoro::Task<> flushing = m_store.saveGamesAsync();
        co_await std::move(flushing);
        if (!self)
            co_return;
    }
    if (diskHoldsTheListInMemory()) {
        QCoro::Task<> keeping = keepLoadedList();
        co_await std::move(keeping);
        co_return;
    }
    for (const auto stage :
         {&LibraryLoader::checkLibraryFile, &LibraryLoader::readLibraryFile, &LibraryLoader::processGames,
          &LibraryLoader::enrichGames, &LibraryLoader::installGames, &LibraryLoader::noteDiskState,
          &LibraryLoader::findSystems}) {
        QCoro::Task<> running = (this->*stage)(run);
        co_await std::move(running);
        if (!self || run.ended)
            co_return;
    }
    m_env.fileSystemActor().clearCachesDebounced(std::chrono::milliseconds(300));
    m_state.endRefresh();
}

QCoro::Task<> LibraryLoader::checkLibraryFile(LoadRun& run)
{
    QPointer<LibraryLoader> self(this);
    // The catalogue loads while the file is read and checked: the enrichment needs it next.
    m_env.metadataCatalog().loadIfNeeded();

    run.path = m_env.libraryPath;
    run.fileManager = &m_env.libraryFiles();
    const QString path = run.path;
    const QString backups = m_env.backupsDirectory;
    const QDateTime now = m_env.now();
    FileSystem* fileManager = run.fileManager;
    const LibraryDecodeCache cache(m_env.decodeCachePath);
    struct Checked {
        LibraryRecoveryResult recovery;
        StableFile file;
        std::optional<Prepared> prepared;
    };
    const auto prepare = preparation(run.walked);
    // A restored snapshot is older than the folders' manifest, which would pass its games for
    // the folders as they are: the manifest goes before the snapshot is put in place.
    const auto beforeRestore = [manifest = m_env.manifestPath, restores = m_restores] {
        if (!manifest.isEmpty())
            CacheManifest::invalidate(manifest);
        ++*restores;
    };
    // Its own promise: the check's future gives its result away, and is reset with it.
    auto fileChecked = std::make_shared<QPromise<void>>();
    fileChecked->start();
    m_fileChecked = fileChecked->future();
    QFuture<Checked> checking = QtConcurrent::run(&m_background, [path, backups, now, fileManager, cache,
                                                                  prepare, beforeRestore, fileChecked] {
        // A file with the size, time and inode of one this program wrote or decoded whole
        // comes from the cache, unchecked; any other is checked, and cached when healthy.
        bool cached = false;
        auto [recovery, identity] = readingStableFile(path, [&] {
            if (auto contents = cache.read(path)) {
                cached = true;
                return LibraryRecoveryResult::healthyFile(std::move(contents));
            }
            return LibraryBackupManager::checkAndRecover(path, backups, now, *fileManager, beforeRestore);
        });
        fileChecked->finish();
        if (!cached && identity && recovery.contents)
            cache.write(recovery.contents->games, path, *identity);
        StableFile file;
        std::optional<Prepared> prepared;
        if (recovery.contents)
            prepared = prepare(std::exchange(recovery.contents->games, {}), [&](const QList<Game>& decoded) {
                file = stableFile(path, identity, &decoded);
            });
        else
            file = stableFile(path, identity, nullptr);
        return Checked{std::move(recovery), std::move(file), std::move(prepared)};
    });
    // The shared statistics and favorites are read once a worker is free of the file.
    run.shared = m_env.sync.prepareReconcile();
    run.sharedRead = run.shared.startReading(m_background);
    QCoro::Task<Checked> takingChecked = FutureResult::take(std::move(checking));
    Checked checked = co_await std::move(takingChecked);
    if (!self)
        co_return;
    run.recovery = std::move(checked.recovery);
    run.file = std::move(checked.file);
    run.prepared = std::move(checked.prepared);
    handleLibraryRecovery(run.recovery);

    run.total.start();
    consoleLine(traceOf(LoadStage::checking));
    consoleLine(QStringLiteral("🔍 Looking for Library.json at: ") + path);
}

QCoro::Task<> LibraryLoader::readLibraryFile(LoadRun& run)
{
    QPointer<LibraryLoader> self(this);
    // A healthy file was read, decoded and prepared by the check already; anything restored is
    // read now.
    LibraryRead read;
    if (run.recovery.contents) {
        read.exists = true;
        read.size = run.recovery.contents->size;
        run.recovery.contents.reset();
    } else {
        struct Read {
            LibraryRead read;
            StableFile file;
            std::optional<Prepared> prepared;
        };
        QFuture<Read> reading =
            QtConcurrent::run(&m_background, [path = run.path, fileManager = run.fileManager,
                                              cache = LibraryDecodeCache(m_env.decodeCachePath),
                                              prepare = preparation(run.walked)] {
                auto [fresh, identity] =
                    readingStableFile(path, [&] { return readLibrary(path, *fileManager); });
                if (identity && fresh.games)
                    cache.write(*fresh.games, path, *identity);
                StableFile file;
                std::optional<Prepared> prepared;
                if (fresh.games)
                    prepared =
                        prepare(*std::exchange(fresh.games, std::nullopt), [&](const QList<Game>& decoded) {
                            file = stableFile(path, identity, &decoded);
                        });
                else
                    file = stableFile(path, identity, nullptr);
                return Read{std::move(fresh), std::move(file), std::move(prepared)};
            });
        QCoro::Task<Read> takingRead = FutureResult::take(std::move(reading));
        Read fresh = co_await std::move(takingRead);
        if (!self)
            co_return;
        read = std::move(fresh.read);
        run.file = std::move(fresh.file);
        run.prepared = std::move(fresh.prepared);
    }
    consoleLine(traceOf(LoadStage::reading).arg(boolText(read.exists)));
    if (!run.prepared) {
        // The shared state read for nothing is waited for, so no read outlives the load.
        co_await run.sharedRead;
        if (!self)
            co_return;
    }
    if (!read.exists) {
        finishEmptyLoad();
        run.ended = true;
        co_return;
    }
    if (!run.prepared) {
        AppLog::general().error(QStringLiteral("Error loading unified library: ") + read.error);
        AppLog::general().error(QStringLiteral("Dettagli: ") + read.error);
        finishEmptyLoad();
        run.ended = true;
        co_return;
    }
    consoleLine(QStringLiteral("✅ Read %1 bytes from Library.json").arg(read.size));
    if (read.size == 0)
        AppLog::general().warning(QStringLiteral("Library.json è vuoto (0 bytes)"));
    else if (read.size < 100)
        AppLog::general().warning(
            QStringLiteral("Library.json sospettosamente piccolo (%1 bytes)").arg(read.size));
    consoleLine(QStringLiteral("✅ Decoded %1 games from Library.json").arg(run.prepared->decoded));
}

QCoro::Task<> LibraryLoader::processGames(LoadRun& run)
{
    Prepared& prepared = *run.prepared;
    consoleLine(QStringLiteral("START: processLoadedGamesAsync(%1 games)").arg(prepared.decoded));
    postScanProgress(0.3, QStringLiteral("Elaborazione metadati..."));
    if (prepared.rootReadable) {
        if (prepared.moved > 0)
            AppLog::scanner().info(QStringLiteral("🔗 Re-pointed %1 game(s) from an old ROM location to %2")
                                       .arg(prepared.moved)
                                       .arg(*prepared.root));
        LibraryPruneStep::announce(prepared.pruned);
    }
    consoleLine(QStringLiteral("After sorting and deduplication: %1 games in ").arg(prepared.games.size()) +
                prepared.sortingTime + QStringLiteral("s"));
    consoleLine(QStringLiteral("END: processLoadedGamesAsync() - Total: ") + prepared.totalTime +
                QStringLiteral("s"));
    run.games = std::move(prepared.games);
    co_return;
}

QCoro::Task<> LibraryLoader::enrichGames(LoadRun& run)
{
    QPointer<LibraryLoader> self(this);
    QList<Game> enriched;
    if (run.prepared->enriched) {
        recordEnrichment(*std::exchange(run.prepared->enriched, std::nullopt));
        enriched = std::move(run.games);
    } else {
        QCoro::Task<QList<Game>> enriching = enrichAll(std::move(run.games));
        enriched = co_await std::move(enriching);
        if (!self)
            co_return;
    }
    co_await run.sharedRead;
    if (!self)
        co_return;
    run.shared.takeRead();
    consoleLine(traceOf(LoadStage::enriching).arg(enriched.size()));
    QCoro::Task<QList<Game>> reconciling =
        reconcileSharedAsync(std::exchange(enriched, {}), std::exchange(run.shared, {}));
    run.games = co_await std::move(reconciling);
}

QCoro::Task<> LibraryLoader::installGames(LoadRun& run)
{
    QPointer<LibraryLoader> self(this);
    consoleLine(traceOf(LoadStage::installing).arg(run.games.size()));
    // Edits made since the load began, and while this runs, are carried into the list installed.
    // The lists go with the maker, which the store lets go of on a worker once installed.
    QCoro::Task<quint64> installing = m_store.installFromAsync(
        [baseline = std::move(run.baseline), reconciled = std::move(run.games)](const QList<Game>& current) {
            return LibraryRescanCommit::reconcile(baseline, reconciled, current);
        },
        m_background, false);
    run.installed = co_await std::move(installing);
    if (!self)
        co_return;
    // The systems of the installed list are found while the prints are compared.
    run.detecting = m_systems.startDetecting();
}

QCoro::Task<> LibraryLoader::noteDiskState(LoadRun& run)
{
    QPointer<LibraryLoader> self(this);
    // From here the list is at least as new as the file it came from, and the very list the
    // file holds when the load changed no record and no order.
    if (run.file.identity) {
        bool exact = false;
        if (run.file.prints) {
            QFuture<bool> comparing = QtConcurrent::run(
                &m_background, [prints = *std::move(run.file.prints), games = m_store.games()] {
                    return fingerprints(games) == prints;
                });
            run.file.prints.reset();
            exact = co_await comparing;
            if (!self)
                co_return;
        }
        if (m_state.listVersion() == run.installed)
            m_state.recordDiskState(*run.file.identity, run.installed, exact);
    }
    // Scheduled only now: before the install it would write the older list, and before the file
    // is known to hold the installed list it would write that list again.
    m_store.saveDebounced();
    consoleLine(traceOf(LoadStage::warming));
    m_store.setCacheWarm(true);
    consoleLine(QStringLiteral("✅ UI refresh triggered"));
    consoleLine(QStringLiteral("⏱️ END: loadUnifiedLibraryAsync() - Total: ") + seconds(run.total) +
                QStringLiteral("s"));
    consoleLine(QStringLiteral("📚 Loaded %1 games into memory").arg(m_store.games().size()));
}

QCoro::Task<> LibraryLoader::findSystems(LoadRun& run)
{
    QPointer<LibraryLoader> self(this);
    QCoro::Task<> consoles = m_systems.updateCachedConsoles(*std::move(run.detecting));
    co_await std::move(consoles);
    if (!self)
        co_return;
    const QList<ConsoleType>& systems = m_systems.cachedAvailableConsoles();
    consoleLine(traceOf(LoadStage::findingSystems).arg(systems.size()));
    if (!systems.isEmpty()) {
        QStringList names;
        for (const ConsoleType& c : systems)
            names << c.displayName();
        consoleLine(QStringLiteral("   Sistemi: ") + names.join(QStringLiteral(", ")));
    } else if (!m_store.games().isEmpty()) {
        consoleLine(QStringLiteral("⚠️ WARNING: Cache console vuota ma ci sono %1 giochi!")
                        .arg(m_store.games().size()));
    }
}

bool LibraryLoader::diskHoldsTheListInMemory() const
{
    return !m_store.libraryWritesBlocked() && !m_store.games().isEmpty() &&
           m_state.diskHoldsCurrentList(m_env.libraryPath);
}

// The load of a file that has not changed since this process read or wrote it: decoding it
// again would give the list already in memory (which may only be newer), so only what can
// have changed elsewhere, the shared statistics and favorites, is merged in.
QCoro::Task<> LibraryLoader::keepLoadedList()
{
    QPointer<LibraryLoader> self(this);
    const QList<Game> games = m_store.games();
    consoleLine(QStringLiteral("⏱️ START: loadUnifiedLibraryAsync()"));
    consoleLine(QStringLiteral("✅ Library.json unchanged since it was last read or written: keeping %1 games")
                    .arg(games.size()));
    postScanProgress(0.3, QStringLiteral("Elaborazione metadati..."));
    const auto syncedFieldsChanged = [](const QList<Game>& before, const QList<Game>& after) {
        if (before.size() != after.size())
            return true;
        for (qsizetype i = 0; i < after.size(); ++i) {
            const Game& a = before[i];
            const Game& b = after[i];
            if (a.id != b.id || a.favorite != b.favorite || a.openCount != b.openCount ||
                a.totalPlayTimeSeconds != b.totalPlayTimeSeconds || a.lastOpened != b.lastOpened)
                return true;
        }
        return false;
    };
    const LibrarySyncHooks::Reconciliation steps = m_env.sync.prepareReconcile();
    co_await steps.startReading(m_background);
    if (!self)
        co_return;
    steps.takeRead();
    if (!steps.apply) {
        const QList<Game> reconciled = m_env.sync.reconcileFavorites(m_env.sync.reconcileStats(games));
        if (syncedFieldsChanged(games, reconciled)) {
            m_store.setGames(reconciled);
            m_store.saveDebounced();
        }
    } else {
        // Brought into line off the GUI thread; a list that changes is made again from the list
        // in memory when it is installed, so edits made meanwhile stay.
        QFuture<bool> checking =
            QtConcurrent::run(&m_background, [apply = steps.apply, games, syncedFieldsChanged] {
                return syncedFieldsChanged(games, apply(games));
            });
        const bool changed = co_await checking;
        if (!self)
            co_return;
        if (changed) {
            QCoro::Task<quint64> installing = m_store.installFromAsync(steps.apply, m_background, false);
            co_await std::move(installing);
            if (!self)
                co_return;
            m_store.saveDebounced();
        }
        if (steps.finish)
            steps.finish();
    }
    m_store.setCacheWarm(true);
    // The systems found for this very list still hold.
    if (m_systems.listVersionFound() != m_state.listVersion()) {
        QCoro::Task<> consoles = m_systems.updateCachedConsoles();
        co_await std::move(consoles);
        if (!self)
            co_return;
    }
    m_env.fileSystemActor().clearCachesDebounced(std::chrono::milliseconds(300));
    m_state.endRefresh();
}

void LibraryLoader::finishEmptyLoad()
{
    AppLog::general().warning(QStringLiteral("No library file found - starting with empty library"));
    AppLog::general().warning(QStringLiteral("Path checked: ") + m_env.libraryPath);
    consoleLine(QStringLiteral("⚠️ No games loaded - setting empty array"));
    m_store.setGames({});
    m_store.setCacheWarm(true);
    m_state.endRefresh();
}

std::function<LibraryLoader::Prepared(QList<Game>, const LibraryLoader::Beside&)>
LibraryLoader::preparation(std::shared_ptr<WalkedFiles> walked) const
{
    return [in = PrepareInputs{ROMScanner::resolvedLibraryRoot(), &m_env.metadataCatalog(),
                               m_enrichmentLedger, m_env.enrichmentLedgerPath,
                               std::move(walked)}](QList<Game> games, const Beside& beside) {
        Prepared prepared;
        QElapsedTimer total;
        total.start();
        prepared.decoded = games.size();
        prepared.root = in.root;
        // Moved paths are re-pointed and missing ROMs pruned only against a root that can be read:
        // an unplugged disk or an unmounted share must not cost the user a single game.
        prepared.rootReadable = in.root && ROMScanner::classifyRoot(in.root) == ScanRootStatus::ok;
        const bool catalogueLoading = in.metadata->isLoading();
        // What only reads the decoded list goes side by side: the caller's look and the rebase,
        // the check of the normal form, the ledger's look. The last two hold for the prepared
        // list whenever the rebase and the prune leave the decoded list as it is.
        std::optional<LibraryPathRebaser::RebasedGames> rebased;
        Looks looks;
        ParallelRun::indexes(ParallelPool::shared(), 3, [&](qsizetype part) {
            if (part == 0) {
                if (beside)
                    beside(games);
                if (prepared.rootReadable)
                    rebased = LibraryPathRebaser::rebase(games, *in.root);
            } else if (part == 1) {
                looks.normal = LibraryNormalizer::isLoadedNormalForm(games);
            } else if (catalogueLoading) {
                looks.unchanged = passWithoutCatalogue(games, *in.metadata, in.ledger, in.ledgerPath);
            }
        });
        if (rebased) {
            // The decoded list's share goes first, so the prune removes games without a copy.
            games = std::move(rebased->games);
            prepared.moved = rebased->moved;
            games = pruned(std::move(games), in, prepared.pruned);
            if (prepared.moved > 0 || !prepared.pruned.removed.isEmpty())
                looks = lookAt(games, catalogueLoading, in);
        }
        QElapsedTimer sorting;
        sorting.start();
        if (!looks.normal) {
            games = LibraryNormalizer::loadedNormalForm(std::move(games));
            if (catalogueLoading)
                looks.unchanged = passWithoutCatalogue(games, *in.metadata, in.ledger, in.ledgerPath);
        }
        prepared.sortingTime = seconds(sorting);
        prepared.totalTime = seconds(total);
        prepared.enriched = enrichment(games, std::move(looks.unchanged), catalogueLoading, in);
        prepared.games = std::move(games);
        return prepared;
    };
}

QCoro::Task<QList<Game>> LibraryLoader::reconcileSharedAsync(QList<Game> games,
                                                             LibrarySyncHooks::Reconciliation steps)
{
    if (!steps.apply)
        co_return m_env.sync.reconcileFavorites(m_env.sync.reconcileStats(games));
    QPointer<LibraryLoader> self(this);
    QFuture<QList<Game>> applying =
        QtConcurrent::run(&m_background, [apply = steps.apply, games = std::move(games)]() mutable {
            return apply(std::move(games));
        });
    QCoro::Task<QList<Game>> takingApplied = FutureResult::take(std::move(applying));
    QList<Game> reconciled = co_await std::move(takingApplied);
    if (!self)
        co_return {};
    if (steps.finish)
        steps.finish();
    co_return reconciled;
}

QCoro::Task<QList<Game>> LibraryLoader::enrichAll(QList<Game> games)
{
    if (games.isEmpty())
        co_return games;
    QPointer<LibraryLoader> self(this);
    MetadataCatalog* metadata = &m_env.metadataCatalog();
    // Waits for a catalogue load under way (or loads it); the games need no wait then.
    QCoro::Task<> waiting = metadata->waitForLoadAsync();
    co_await std::move(waiting);
    if (!self)
        co_return {};
    QFuture<Enriched> enriching =
        QtConcurrent::run(&m_background, [games = std::move(games), metadata, ledger = m_enrichmentLedger,
                                          ledgerPath = m_env.enrichmentLedgerPath]() mutable {
            return enrichedGames(std::move(games), metadata, loadPass(ledger, ledgerPath, *metadata));
        });
    Enriched enriched = co_await enriching;
    if (!self)
        co_return {};
    BackgroundRelease::release(std::move(enriching), m_background);
    recordEnrichment(std::move(enriched.second));
    co_return std::move(enriched.first);
}

void LibraryLoader::recordEnrichment(EnrichmentLedger::Pass pass)
{
    m_enrichmentLedger.record(std::move(pass));
    if (m_env.enrichmentLedgerPath.isEmpty())
        return;
    // One write at a time; an older ledger landing last only costs its newer records.
    static QMutex writing;
    m_background.start([ledger = m_enrichmentLedger, path = m_env.enrichmentLedgerPath] {
        const QMutexLocker lock(&writing);
        ledger.write(path);
    });
}

void LibraryLoader::adoptPortableLibraryIfNeeded()
{
    if (!m_store.games().isEmpty())
        return;
    const std::optional<QString> root = AppPrefs::romRootPath();
    if (!root)
        return;
    const QList<Game> portable = PortableLibrary::load(*root);
    if (portable.isEmpty())
        return;
    m_store.setGames(portable);
    consoleLine(
        QStringLiteral("📦 Adottata la libreria portabile della cartella: %1 giochi con metadati già pronti")
            .arg(portable.size()));
}
