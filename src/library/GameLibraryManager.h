#pragma once

#include "core/AppEventBus.h"
#include "core/ConsoleType.h"
#include "core/Game.h"
#include "library/AvailableSystemsService.h"
#include "library/CacheManifestService.h"
#include "library/GameListChange.h"
#include "library/LibraryBackupPolicy.h"
#include "library/LibraryDiskWriter.h"
#include "library/LibraryEnvironment.h"
#include "library/LibraryListState.h"
#include "library/LibraryLoader.h"
#include "library/LibraryPruneStep.h"
#include "library/LibraryRescanPipeline.h"
#include "library/LibraryStore.h"
#include "scanning/SHA1Calculator.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <memory>
#include <optional>

// The single owner of the game library: the in-memory list and "Library.json".
// Lives on the GUI thread; every change to a stored game goes through it. A facade over its
// parts: the store (list, edits, saves), the loader, the rescan pipeline with its prune step,
// the cache manifest and the available systems; the state they share is `LibraryListState`.
class GameLibraryManager : public QObject {
    Q_OBJECT
  public:
    // Where the manager keeps the library and what it talks to; tests replace parts.
    using Environment = LibraryEnvironment;

    static const LibraryBackupPolicy& backupPolicy();

    explicit GameLibraryManager(Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~GameLibraryManager() override;

    const QList<Game>& games() const { return m_store.games(); }
    std::optional<Game> game(const QUuid& id) const;
    const QList<ConsoleType>& cachedAvailableConsoles() const { return m_systems.cachedAvailableConsoles(); }
    bool isCacheWarm() const { return m_store.isCacheWarm(); }
    bool isScanningInProgress() const { return m_rescan.isScanningInProgress(); }
    double scanProgress() const { return m_rescan.scanProgress(); }
    QString scanStatus() const { return m_rescan.scanStatus(); }
    std::optional<QString> libraryLoadNotice() const { return m_loader.libraryLoadNotice(); }
    bool libraryWritesBlocked() const { return m_store.libraryWritesBlocked(); }
    // A save scheduled or running, or the cache manifest it let through still being put in place.
    bool saveIsPending() const { return m_store.saveIsPending() || m_manifest.isCommitting(); }
    const QString& libraryPath() const { return m_env.libraryPath; }
    const QString& backupsDirectory() const { return m_env.backupsDirectory; }

    // Edits.
    void update(const Game& game);
    // An edit the user made; see LibraryStore::edit.
    void edit(const Game& game);
    // An imported list's favorite flags made the shared ones; see LibraryStore::shareFavorites.
    void shareFavorites(const QList<Game>& games);
    void replaceAll(const QList<Game>& games, bool persist);
    // `replaceAll(make(games()), true)` with the list made and normalised off the GUI thread, from
    // the list as it is when the result is installed, so an edit made meanwhile is kept; installed
    // in one step. Returns the list version after the install.
    using ListMaker = LibraryStore::ListMaker;
    QCoro::Task<quint64> replaceAllAsync(ListMaker make);
    // Statistics resets, with the long part off the GUI thread (LibraryStore::resetAllStats).
    // Returns how many games were reset.
    QCoro::Task<qint64> resetStats(qint64 playtimeUnderSeconds);
    void resetStats(const QUuid& id);
    QCoro::Task<> resetAllStats();
    void updateDescription(const QUuid& id, const QString& text);
    void updateNote(const QUuid& id, const QString& text);
    void setFavorite(bool favorite, const QUuid& id);
    void setCompleted(bool completed, const QUuid& id);
    void reconcileStatsFromCloud();

    // Saving.
    void saveGames();
    QCoro::Task<> saveGamesAsync();
    // Writes pending work at once and waits for the library and manifest writes under way
    // (application quit); background reads and scans are left running.
    void handleTermination();
    static LibrarySaveOutcome writeLibraryToDisk(const QList<Game>& games, const QString& libraryPath,
                                                 const QString& backupsDirectory,
                                                 const QDateTime& now = QDateTime::currentDateTime());

    // Loading "Library.json" (with recovery), rescanning the ROM root.
    // `walked`: see LibraryLoader::loadUnifiedLibraryAsync.
    QCoro::Task<> loadUnifiedLibraryAsync(std::shared_ptr<WalkedFiles> walked = nullptr);
    // `checked`, `loadEnded`: see LibraryRescanPipeline::scanROMsAsync.
    QCoro::Task<> scanROMsAsync(std::optional<CacheManifest::Check> checked = std::nullopt,
                                QFuture<void> loadEnded = {});
    // A full scan that waits for the running one instead of being dropped, so a root chosen just
    // now is scanned; calls made while it waits join it.
    QCoro::Task<> scanROMsAfterCurrentAsync();
    void applyScanResults(const QList<Game>& games);
    QCoro::Task<bool> hasConfiguredROMsAsync();
    // Whether the ROM root can be read; a root that is away keeps its library (see isRootAway).
    QCoro::Task<ScanRootStatus> romRootStatusAsync();
    // Fills missing ROM digests and saves; returns how many games got their SHA-1.
    QCoro::Task<int> calculateMissingSHA1(SHA1Calculator::ProgressCallback progressCallback = {});
    bool isRefreshingLibrary() const { return m_state.isRefreshing(); }

    // The cache manifest: whether the ROM folders are unchanged since the last full rescan.
    QCoro::Task<bool> loadValidCacheAsync();
    // The same check, keeping the walks of the ROM folders for a scan that follows at once; when
    // the folders changed, the hash cache that scan asks is read ahead. The files the walks listed
    // are offered to `walked` (a load started with it takes them for its prune's checks).
    QCoro::Task<CacheManifest::Check>
    checkCacheKeepingWalksAsync(std::shared_ptr<WalkedFiles> walked = nullptr);
    QCoro::Task<> saveCacheManifestAsync();
    void invalidateCache();

    // System folders checked for content before offering a scan.
    static const QStringList& coreSystems();
    // Per-system ROM folder settings of older versions.
    static const QStringList& legacyROMPathKeys();

    static void refreshOverlaysInBackground();

    // Systems offered by the sidebar.
    QCoro::Task<QList<ConsoleType>> detectAvailableConsoles();
    QCoro::Task<> updateCachedConsoles();

    // State setters for the load and rescan paths.
    void setCacheWarm(bool warm);
    void setScanState(bool inProgress, double progress, const QString& status);
    void setLibraryLoadNotice(const std::optional<QString>& notice);
    void blockLibraryWrites();
    // Installs a list as it is (the load path has normalised it already).
    void setGames(const QList<Game>& games);

    // Forgets whether this process has written the library (tests).
    static void resetSessionForTesting();

  signals:
    void gamesChanged();
    void cachedAvailableConsolesChanged();
    void isCacheWarmChanged();
    void scanStateChanged();
    void libraryLoadNoticeChanged();
    // A debounced or asynchronous save finished (tests and diagnostics).
    void saveFinished();
    // Right after every `gamesChanged()`: the ids of the games that change added, removed or
    // changed, so a view can update those rows alone.
    void gameChanges(const GameListChange& change);
    // Just before an edit in place of a list that others share: a reader on this thread that
    // gives its share back (reading `games()` until the change) spares a copy of the whole list.
    void aboutToEditInPlace();

  private:
    static void handleRetroArchTermination(const QVariantMap& payload);

    // Declared before the parts, which hold references to them.
    Environment m_env;
    LibraryListState m_state;
    QThreadPool m_background; // load, recovery, prune and manifest work
    LibraryStore m_store;
    AvailableSystemsService m_systems;
    LibraryPruneStep m_prune;
    LibraryLoader m_loader;
    CacheManifestService m_manifest;
    LibraryRescanPipeline m_rescan;
    ObservationToken m_retroArchObserver;
    ObservationToken m_romRootObserver;
    QMetaObject::Connection m_quitConnection;
};
