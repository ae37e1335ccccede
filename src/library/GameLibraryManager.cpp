/*
 * Joins the parts of the library behind one object: calls are handed to the store, loader, rescan
 * pipeline, manifest or systems service, and the parts' signals are sent on as the manager's own.
 * The parts share one environment, one list state and one small thread pool, which the manager
 * owns and lends out by reference. Little is decided here: list normalising around an asynchronous
 * replace, the cross-check of a cache check against a load running beside it, the order of work at
 * quit, and how an ended RetroArch run is reported.
 */
#include "library/GameLibraryManager.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "library/LibraryNormalizer.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>

// Members are built in the order the header declares them, not the order written here. The rescan
// pipeline comes last because it takes the store, loader, prune step and manifest; moving a
// declaration above something it is given would hand it an object not yet built.
GameLibraryManager::GameLibraryManager(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_store(m_env, m_state),
      m_systems(m_env, m_store, m_state), m_prune(m_background),
      m_loader(m_env, m_state, m_store, m_systems, m_background), m_manifest(m_env, m_store, m_background),
      m_rescan(m_env, m_store, m_loader, m_prune, m_manifest, m_background)
{
    consoleLine(QStringLiteral("🔧 GameLibraryManager init - setting up notification observer..."));
    // At most two jobs of the shared pool run at once; further ones queue, so a long job delays
    // the others' work.
    m_background.setMaxThreadCount(2);
    connect(&m_store, &LibraryStore::gamesChanged, this, &GameLibraryManager::gamesChanged);
    connect(&m_store, &LibraryStore::gameChanges, this, &GameLibraryManager::gameChanges);
    connect(&m_store, &LibraryStore::aboutToEditInPlace, this, &GameLibraryManager::aboutToEditInPlace);
    connect(&m_store, &LibraryStore::isCacheWarmChanged, this, &GameLibraryManager::isCacheWarmChanged);
    connect(&m_store, &LibraryStore::saveFinished, this, &GameLibraryManager::saveFinished);
    // Goes to the systems service instead of out of the manager; listeners hear of it only through
    // `cachedAvailableConsolesChanged`.
    connect(&m_store, &LibraryStore::systemsMayHaveChanged, &m_systems, &AvailableSystemsService::refresh);
    connect(&m_systems, &AvailableSystemsService::cachedAvailableConsolesChanged, this,
            &GameLibraryManager::cachedAvailableConsolesChanged);
    connect(&m_rescan, &LibraryRescanPipeline::scanStateChanged, this, &GameLibraryManager::scanStateChanged);
    connect(&m_loader, &LibraryLoader::libraryLoadNoticeChanged, this,
            &GameLibraryManager::libraryLoadNoticeChanged);
    // Without an application object there is no quit to listen for, and `handleTermination` then
    // runs only when called directly.
    if (auto* app = QCoreApplication::instance())
        m_quitConnection =
            connect(app, &QCoreApplication::aboutToQuit, this, &GameLibraryManager::handleTermination);
    // The callback uses `this`, so it must not outlive the manager; the token is kept as a member
    // for that reason. The RetroArch observer below captures nothing, as its handler is static.
    m_romRootObserver = AppEventBus::observe(
        AppEvent::romRootDidChange, [this](const QVariantMap&) { m_rescan.handleROMRootDidChange(); });
    m_retroArchObserver =
        AppEventBus::observe(AppEvent::retroArchDidTerminate, [](const QVariantMap& payload) {
            GameLibraryManager::handleRetroArchTermination(payload);
        });
    // Comes after the connections, so that a signal the store sends from this call is passed on to
    // the manager's own signals.
    m_store.createEmptyLibraryIfFirstLaunch();
    consoleLine(QStringLiteral("✅ GameLibraryManager init complete - notification observer registered"));
}

GameLibraryManager::~GameLibraryManager()
{
    // The parts' workers use state the manager's owner may destroy next (the file-system
    // cache); the store and the systems wait for their own as they go.
    m_background.waitForDone();
}

const LibraryBackupPolicy& GameLibraryManager::backupPolicy()
{
    return LibraryDiskWriter::backupPolicy();
}

void GameLibraryManager::resetSessionForTesting()
{
    LibraryDiskWriter::resetSessionForTesting();
}

const QStringList& GameLibraryManager::coreSystems()
{
    return LibraryRescanPipeline::coreSystems();
}

const QStringList& GameLibraryManager::legacyROMPathKeys()
{
    return LibraryRescanPipeline::legacyROMPathKeys();
}

void GameLibraryManager::refreshOverlaysInBackground()
{
    LibraryEnvironment::refreshOverlaysInBackground();
}

// A payload without a usable success flag counts as a failure: an empty one logs an error and
// posts the crash alert with exit code 0.
void GameLibraryManager::handleRetroArchTermination(const QVariantMap& payload)
{
    const QVariant code = payload.value(AppEventKey::exitCode);
    // Only a value stored as `int` is taken. A code sent as the text "5" would be reported as 0.
    const int exitCode = code.typeId() == QMetaType::Int ? code.toInt() : 0;
    const QVariant success = payload.value(AppEventKey::success);
    // The flag decides alone; with success true the exit code is not looked at, whatever it is.
    if (success.typeId() == QMetaType::Bool && success.toBool()) {
        consoleLine(QStringLiteral("✅ RetroArch terminato normalmente"));
        return;
    }
    AppLog::core().error(QStringLiteral("RetroArch terminato con errore (exit code: %1)").arg(exitCode));
    AppEventBus::post(AppEvent::showRetroArchCrashAlert, {{AppEventKey::exitCode, exitCode}});
}

std::optional<Game> GameLibraryManager::game(const QUuid& id) const
{
    return m_store.game(id);
}

void GameLibraryManager::update(const Game& game)
{
    m_store.update(game);
}

void GameLibraryManager::edit(const Game& game)
{
    m_store.edit(game);
}

void GameLibraryManager::shareFavorites(const QList<Game>& games)
{
    m_store.shareFavorites(games);
}

void GameLibraryManager::replaceAll(const QList<Game>& games, bool persist)
{
    m_store.replaceAll(games, persist);
}

// Hands back the store's own task instead of awaiting it, so no second coroutine frame is made.
// The other forwarding methods that return a task do the same.
QCoro::Task<> GameLibraryManager::resetAllStats()
{
    return m_store.resetAllStats(m_background);
}

QCoro::Task<quint64> GameLibraryManager::replaceAllAsync(ListMaker make)
{
    // Not a coroutine: a lambda made inside a co_await expression is destroyed twice by GCC.
    ListMaker normalised = [make = std::move(make)](const QList<Game>& current) {
        // Duplicates go first, so ids are made unique only among the games that stay. The caller's
        // `make` sees the list it is given at that moment, not a copy taken when the replace was
        // asked for.
        return LibraryNormalizer::ensureUniqueIDs(LibraryNormalizer::deduplicateAESCD(make(current)));
    };
    return m_store.installFromAsync(std::move(normalised), m_background, true);
}

QCoro::Task<qint64> GameLibraryManager::resetStats(qint64 playtimeUnderSeconds)
{
    return m_store.resetStats(playtimeUnderSeconds, m_background);
}

void GameLibraryManager::resetStats(const QUuid& id)
{
    m_store.resetStats(id);
}

void GameLibraryManager::updateDescription(const QUuid& id, const QString& text)
{
    m_store.updateDescription(id, text);
}

void GameLibraryManager::updateNote(const QUuid& id, const QString& text)
{
    m_store.updateNote(id, text);
}

void GameLibraryManager::setFavorite(bool favorite, const QUuid& id)
{
    m_store.setFavorite(favorite, id);
}

void GameLibraryManager::setCompleted(bool completed, const QUuid& id)
{
    m_store.setCompleted(completed, id);
}

void GameLibraryManager::reconcileStatsFromCloud()
{
    m_store.reconcileStatsFromCloud(&m_background);
}

void GameLibraryManager::saveGames()
{
    m_store.saveGames();
}

QCoro::Task<> GameLibraryManager::saveGamesAsync()
{
    return m_store.saveGamesAsync();
}

// The store goes first because a finished save can let a cache manifest through; finishing the
// manifest before it could miss the one released by the last save.
void GameLibraryManager::handleTermination()
{
    m_store.handleTermination();
    m_manifest.finishCommit();
}

// Goes round the store: the games written are the caller's, not those of `games()`, and no manager
// needs to exist.
LibrarySaveOutcome GameLibraryManager::writeLibraryToDisk(const QList<Game>& games,
                                                          const QString& libraryPath,
                                                          const QString& backupsDirectory,
                                                          const QDateTime& now)
{
    return LibraryDiskWriter::write(games, libraryPath, backupsDirectory, now);
}

// Handing the same `walked` to this and to `checkCacheKeepingWalksAsync` is what lets the load use
// the files that check lists; shared ownership keeps it alive whichever ends first.
QCoro::Task<> GameLibraryManager::loadUnifiedLibraryAsync(std::shared_ptr<WalkedFiles> walked)
{
    return m_loader.loadUnifiedLibraryAsync(std::move(walked));
}

QCoro::Task<> GameLibraryManager::scanROMsAsync(std::optional<CacheManifest::Check> checked,
                                                QFuture<void> loadEnded)
{
    return m_rescan.scanROMsAsync(std::move(checked), std::move(loadEnded));
}

QCoro::Task<> GameLibraryManager::scanROMsAfterCurrentAsync()
{
    return m_rescan.scanROMsAfterCurrentAsync();
}

void GameLibraryManager::applyScanResults(const QList<Game>& games)
{
    m_rescan.applyScanResults(games);
}

QCoro::Task<bool> GameLibraryManager::hasConfiguredROMsAsync()
{
    return m_rescan.hasConfiguredROMsAsync();
}

QCoro::Task<ScanRootStatus> GameLibraryManager::romRootStatusAsync()
{
    return m_rescan.romRootStatusAsync();
}

QCoro::Task<int> GameLibraryManager::calculateMissingSHA1(SHA1Calculator::ProgressCallback progressCallback)
{
    return m_rescan.calculateMissingSHA1(std::move(progressCallback));
}

// Gives the manifest's answer alone, without the comparison against restored snapshots that
// `checkCacheKeepingWalksAsync` adds.
QCoro::Task<bool> GameLibraryManager::loadValidCacheAsync()
{
    return m_manifest.loadValidCacheAsync();
}

QCoro::Task<CacheManifest::Check>
GameLibraryManager::checkCacheKeepingWalksAsync(std::shared_ptr<WalkedFiles> walked)
{
    // The manager can be destroyed while the coroutine is suspended. The guarded pointer then
    // turns null, and it has to be tested after each wait before a member is touched.
    QPointer<GameLibraryManager> self(this);
    // Read before the check starts, so a restore at any time during it shows as a changed count.
    // If it was 2 and a load restores one snapshot, the later 3 turns a valid check into an
    // invalid one.
    const quint64 restores = m_loader.snapshotsRestored();
    QCoro::Task<CacheManifest::Check> checking = m_manifest.checkForRescanAsync(std::move(walked));
    CacheManifest::Check check = co_await std::move(checking);
    // Gone meanwhile (the program quit during the check): no rescan follows.
    if (!self)
        co_return check;
    // A load beside the check that restored a snapshot took the manifest away, perhaps after the
    // check had read it.
    if (check.valid) {
        // Waits for the loader's look at the library file, so that a restore still under way is
        // counted too. A check that already failed skips this wait, since a restore could not
        // change its answer.
        co_await m_loader.fileChecked();
        if (!self)
            co_return check;
        // Can only lower the answer from valid to invalid, never raise it; the walks kept in
        // `check` stay as they are.
        check.valid = m_loader.snapshotsRestored() == restores;
    }
    // The rescan that follows asks the hash cache about every file: it is read meanwhile.
    if (!check.valid && m_env.scanEnvironment.hashing.load)
        QThreadPool::globalInstance()->start(m_env.scanEnvironment.hashing.load);
    // Does not wait for the hash cache read started above, which goes on in the global pool.
    co_return check;
}

QCoro::Task<> GameLibraryManager::saveCacheManifestAsync()
{
    return m_manifest.saveCacheManifestAsync();
}

void GameLibraryManager::invalidateCache()
{
    m_manifest.invalidateCache();
}

QCoro::Task<QList<ConsoleType>> GameLibraryManager::detectAvailableConsoles()
{
    return m_systems.detectAvailableConsoles();
}

QCoro::Task<> GameLibraryManager::updateCachedConsoles()
{
    return m_systems.updateCachedConsoles();
}

void GameLibraryManager::setCacheWarm(bool warm)
{
    m_store.setCacheWarm(warm);
}

void GameLibraryManager::setScanState(bool inProgress, double progress, const QString& status)
{
    m_rescan.setScanState(inProgress, progress, status);
}

void GameLibraryManager::setLibraryLoadNotice(const std::optional<QString>& notice)
{
    m_loader.setLibraryLoadNotice(notice);
}

// One way from here: the manager has no call that passes false to lift the block.
void GameLibraryManager::blockLibraryWrites()
{
    m_store.setWritesBlocked(true);
}

// Unlike `replaceAllAsync`, no duplicates are removed and no ids repaired on the way.
void GameLibraryManager::setGames(const QList<Game>& games)
{
    m_store.setGames(games);
}
