#pragma once

#include "core/AppEventBus.h"
#include "core/ConsoleType.h"
#include "core/Game.h"
#include "library/LibraryBackupPolicy.h"
#include "library/LibraryCacheManifest.h"
#include "library/LibraryFileIdentity.h"
#include "library/LibraryRecoveryResult.h"
#include "library/LibrarySyncHooks.h"
#include "scanning/ROMScanner.h"
#include "scanning/SHA1Calculator.h"
#include "scanning/ScanReport.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class FileSystemActor;
class FileSystem;
class MetadataCatalog;

// Result of one guarded write of the library file.
struct LibrarySaveOutcome {
    bool written = false;
    bool refused = false; // an empty list would have replaced a library holding games
};

// The single owner of the game library: the in-memory list and "Library.json".
// Lives on the GUI thread; every change to a stored game goes through it.
class GameLibraryManager : public QObject {
    Q_OBJECT
  public:
    // Where the manager keeps the library and what it talks to; tests replace parts.
    struct Environment {
        QString libraryPath;
        QString backupsDirectory;
        std::chrono::milliseconds saveDelay{500};
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        LibrarySyncHooks sync = LibrarySyncHooks::standard();
        FileSystemActor* fileSystem = nullptr; // the shared one when null
        FileSystem* files = nullptr;           // reads before a load; the local one when null
        MetadataCatalog* catalog = nullptr;    // the shared one when null
        QString manifestPath;                  // "LibraryCache.json"
        ROMScanner::ScanEnvironment scanEnvironment;
        ScanHashing hashing = ScanHashing::shared(); // missing-SHA-1 pass
        // Starts the overlay configuration pass in the background; nobody waits for it.
        std::function<void()> startOverlayRefresh = [] { GameLibraryManager::refreshOverlaysInBackground(); };
        // One guarded write; runs on the writer thread for asynchronous saves.
        std::function<LibrarySaveOutcome(const QList<Game>&, const QString& libraryPath,
                                         const QString& backupsDirectory, const QDateTime& now)>
            writeLibrary = [](const QList<Game>& games, const QString& path, const QString& backups,
                              const QDateTime& now) {
                return GameLibraryManager::writeLibraryToDisk(games, path, backups, now);
            };

        static Environment standard();
    };

    static const LibraryBackupPolicy& backupPolicy();

    explicit GameLibraryManager(Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~GameLibraryManager() override;

    const QList<Game>& games() const { return m_games; }
    std::optional<Game> game(const QUuid& id) const;
    const QList<ConsoleType>& cachedAvailableConsoles() const { return m_cachedAvailableConsoles; }
    bool isCacheWarm() const { return m_isCacheWarm; }
    bool isScanningInProgress() const { return m_isScanningInProgress; }
    double scanProgress() const { return m_scanProgress; }
    QString scanStatus() const { return m_scanStatus; }
    std::optional<QString> libraryLoadNotice() const { return m_libraryLoadNotice; }
    bool libraryWritesBlocked() const { return m_libraryWritesBlocked; }
    bool saveIsPending() const { return m_saveIsPending; }
    const QString& libraryPath() const { return m_env.libraryPath; }
    const QString& backupsDirectory() const { return m_env.backupsDirectory; }

    // Edits.
    void update(const Game& game);
    void replaceAll(const QList<Game>& games, bool persist);
    qint64 resetStats(qint64 playtimeUnderSeconds);
    void resetStats(const QUuid& id);
    void updateDescription(const QUuid& id, const QString& text);
    void updateNote(const QUuid& id, const QString& text);
    void setFavorite(bool favorite, const QUuid& id);
    void setCompleted(bool completed, const QUuid& id);
    void reconcileStatsFromCloud();

    // Saving.
    void saveGames();
    QCoro::Task<> saveGamesAsync();
    // Writes pending work at once (application quit).
    void handleTermination();
    static LibrarySaveOutcome writeLibraryToDisk(const QList<Game>& games, const QString& libraryPath,
                                                 const QString& backupsDirectory,
                                                 const QDateTime& now = QDateTime::currentDateTime());

    // Loading "Library.json" (with recovery), rescanning the ROM root.
    QCoro::Task<> loadUnifiedLibraryAsync();
    QCoro::Task<> scanROMsAsync();
    void applyScanResults(const QList<Game>& games);
    QCoro::Task<bool> hasConfiguredROMsAsync();
    // Fills missing ROM digests and saves; returns how many games got their SHA-1.
    QCoro::Task<int> calculateMissingSHA1(SHA1Calculator::ProgressCallback progressCallback = {});
    bool isRefreshingLibrary() const { return m_isRefreshingLibrary; }

    // The cache manifest: whether the ROM folders are unchanged since the last full rescan.
    QCoro::Task<bool> loadValidCacheAsync();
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

  private:
    struct PruneResult {
        QList<Game> games;
        std::optional<QString> blockedReason;
    };
    // The library file as this process last read or wrote it, and the list it then held.
    struct DiskState {
        LibraryFileIdentity file;
        quint64 listVersion = 0;
    };
    struct PendingManifest {
        quint64 firstWrite = 0; // the first library write that may vouch for it
        LibraryCacheManifest manifest;
    };

    void installNormalized(const QList<Game>& games, bool persist);
    void handleLibraryRecovery(const LibraryRecoveryResult& result);
    QCoro::Task<QList<Game>> processLoadedGamesAsync(QList<Game> games);
    void finishEmptyLoad();
    void adoptPortableLibraryIfNeeded();
    QCoro::Task<PruneResult> pruneGames(QList<Game> games, std::optional<QSet<QString>> scannedROMs,
                                        ScanReport report);
    QCoro::Task<QList<Game>> enrichAll(QList<Game> games);
    QCoro::Task<QList<Game>> mergeWithExisting(QList<Game> scanned);
    void handleROMRootDidChange();
    void libraryWriteEnded(quint64 sequence, const LibrarySaveOutcome& outcome, quint64 listVersion,
                           const std::optional<LibraryFileIdentity>& file);
    bool diskHoldsTheListInMemory() const;
    QCoro::Task<> keepLoadedList();
    FileSystem& files() const;
    MetadataCatalog& catalog() const;
    qsizetype indexOf(const QUuid& id) const;
    void saveDebounced();
    void runDebouncedSave();
    void invalidateConsolesCache();
    void createEmptyLibraryIfFirstLaunch();
    static void handleRetroArchTermination(const QVariantMap& payload);
    FileSystemActor& fileSystem() const;

    Environment m_env;
    QList<Game> m_games;
    QList<ConsoleType> m_cachedAvailableConsoles;
    bool m_isCacheWarm = false;
    bool m_isScanningInProgress = false;
    double m_scanProgress = 0;
    QString m_scanStatus;
    std::optional<QString> m_libraryLoadNotice;
    bool m_libraryWritesBlocked = false;
    bool m_saveIsPending = false;
    bool m_isRefreshingLibrary = false;
    quint64 m_saveGeneration = 0;
    quint64 m_writeSequence = 0;       // library writes started
    quint64 m_lastSuccessfulWrite = 0; // the newest of them that reached the disk
    std::optional<PendingManifest> m_pendingManifest;
    quint64 m_listVersion = 0;                    // counts changes of the game list
    std::optional<quint64> m_consolesListVersion; // the list the available systems were found for
    std::optional<DiskState> m_diskState;
    QTimer m_saveTimer;
    QThreadPool m_writer;     // one thread: asynchronous saves never overlap
    QThreadPool m_detector;   // system detection for the sidebar
    QThreadPool m_background; // load, recovery, prune and manifest work
    ObservationToken m_retroArchObserver;
    ObservationToken m_romRootObserver;
    QMetaObject::Connection m_quitConnection;
};
