#include "library/GameLibraryManager.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "core/JsonReader.h"
#include "core/LocalizationManager.h"
#include "core/SystemTable.h"
#include "launching/OverlayCfgGenerator.h"
#include "library/GameMergeRules.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryCacheManifest.h"
#include "library/LibraryJsonFile.h"
#include "library/LibraryNormalizer.h"
#include "library/LibraryPathRebaser.h"
#include "library/LibraryRescanCommit.h"
#include "library/PortableLibrary.h"
#include "library/RescanMerge.h"
#include "platform/LocalFileSystem.h"
#include "scanning/LibraryPrunePolicy.h"
#include "scanning/MetadataCatalog.h"
#include "scanning/ROMAvailabilityChecker.h"

#include <QCollator>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <mutex>

namespace {

std::mutex& sessionLock()
{
    static std::mutex lock;
    return lock;
}
bool didWriteThisSession = false;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const QString unreadableLibraryLine = QStringLiteral("🚫 Library.json is unreadable: not overwriting it");

} // namespace

GameLibraryManager::Environment GameLibraryManager::Environment::standard()
{
    Environment env;
    env.libraryPath = LibraryBackupManager::defaultLibraryPath();
    env.backupsDirectory = LibraryBackupManager::backupsDirectoryFor(env.libraryPath);
    env.manifestPath = AppPrefs::appSupportDirectory() + QStringLiteral("/LibraryCache.json");
    return env;
}

const LibraryBackupPolicy& GameLibraryManager::backupPolicy()
{
    static const LibraryBackupPolicy policy{12, 14, 900};
    return policy;
}

GameLibraryManager::GameLibraryManager(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    consoleLine(QStringLiteral("🔧 GameLibraryManager init - setting up notification observer..."));
    connect(this, &GameLibraryManager::gamesChanged, this, [this] { ++m_listVersion; });
    m_writer.setMaxThreadCount(1);
    m_background.setMaxThreadCount(2);
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &GameLibraryManager::runDebouncedSave);
    if (auto* app = QCoreApplication::instance())
        m_quitConnection =
            connect(app, &QCoreApplication::aboutToQuit, this, &GameLibraryManager::handleTermination);
    m_romRootObserver = AppEventBus::observe(AppEvent::romRootDidChange,
                                             [this](const QVariantMap&) { handleROMRootDidChange(); });
    m_retroArchObserver =
        AppEventBus::observe(AppEvent::retroArchDidTerminate, [](const QVariantMap& payload) {
            GameLibraryManager::handleRetroArchTermination(payload);
        });
    createEmptyLibraryIfFirstLaunch();
    consoleLine(QStringLiteral("✅ GameLibraryManager init complete - notification observer registered"));
}

GameLibraryManager::~GameLibraryManager()
{
    // Both pools use state the manager's owner may destroy next (the file-system cache).
    m_writer.waitForDone();
    m_detector.waitForDone();
    m_background.waitForDone();
}

void GameLibraryManager::resetSessionForTesting()
{
    std::lock_guard lock(sessionLock());
    didWriteThisSession = false;
}

FileSystemActor& GameLibraryManager::fileSystem() const
{
    return m_env.fileSystem ? *m_env.fileSystem : FileSystemActor::shared();
}

FileSystem& GameLibraryManager::files() const
{
    return m_env.files ? *m_env.files : LocalFileSystem::shared();
}

MetadataCatalog& GameLibraryManager::catalog() const
{
    return m_env.catalog ? *m_env.catalog : MetadataCatalog::shared();
}

const QStringList& GameLibraryManager::coreSystems()
{
    return SystemTable::coreSystemFolders();
}

const QStringList& GameLibraryManager::legacyROMPathKeys()
{
    static const QStringList keys{
        QStringLiteral("roms_path_neogeo_aes"), QStringLiteral("roms_path_neogeo_cd"),
        QStringLiteral("roms_path_amiga"),      QStringLiteral("roms_path_snes"),
        QStringLiteral("roms_path_genesis"),    QStringLiteral("roms_path_saturn"),
    };
    return keys;
}

void GameLibraryManager::refreshOverlaysInBackground()
{
    // Runs to its end on its own; nobody waits for the count.
    OverlayCfgGenerator::generateMissingConfigsAsync();
}

void GameLibraryManager::createEmptyLibraryIfFirstLaunch()
{
    if (QFileInfo::exists(m_env.libraryPath) ||
        !LibraryBackupManager::backups(m_env.backupsDirectory).isEmpty())
        return;
    consoleLine(QStringLiteral("📦 First launch: creating empty Library.json"));
    const QString folder = QFileInfo(m_env.libraryPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        AppLog::general().error(
            QStringLiteral("Failed to create Library.json: could not create the folder ") + folder);
        return;
    }
    if (const FileResult<> written =
            LocalFileSystem::shared().writeAtomically(m_env.libraryPath, LibraryJsonFile::encode({}));
        !written.ok()) {
        AppLog::general().error(QStringLiteral("Failed to create Library.json: ") +
                                written.error().description());
        return;
    }
    consoleLine(QStringLiteral("✅ Created empty Library.json at first launch"));
}

void GameLibraryManager::handleRetroArchTermination(const QVariantMap& payload)
{
    const QVariant code = payload.value(AppEventKey::exitCode);
    const int exitCode = code.typeId() == QMetaType::Int ? code.toInt() : 0;
    const QVariant success = payload.value(AppEventKey::success);
    if (success.typeId() == QMetaType::Bool && success.toBool()) {
        consoleLine(QStringLiteral("✅ RetroArch terminato normalmente"));
        return;
    }
    AppLog::core().error(QStringLiteral("RetroArch terminato con errore (exit code: %1)").arg(exitCode));
    AppEventBus::post(AppEvent::showRetroArchCrashAlert, {{AppEventKey::exitCode, exitCode}});
}

qsizetype GameLibraryManager::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_games.size(); ++i)
        if (m_games[i].id == id)
            return i;
    return -1;
}

std::optional<Game> GameLibraryManager::game(const QUuid& id) const
{
    const qsizetype i = indexOf(id);
    return i < 0 ? std::nullopt : std::optional<Game>(m_games[i]);
}

void GameLibraryManager::update(const Game& game)
{
    const qsizetype i = indexOf(game.id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ Unable to update: game not found (id: ") + uuidText(game.id) +
                    QStringLiteral(")"));
        return;
    }
    const Game old = m_games[i];
    m_games[i] = game;
    emit gamesChanged();
    saveDebounced();
    if (old.rom != game.rom || old.favorite.value_or(false) != game.favorite.value_or(false) ||
        old.openCount.value_or(0) != game.openCount.value_or(0))
        invalidateConsolesCache();
    consoleLine(QStringLiteral("✅ Game updated: ") + game.titolo);
}

void GameLibraryManager::replaceAll(const QList<Game>& games, bool persist)
{
    installNormalized(LibraryNormalizer::ensureUniqueIDs(LibraryNormalizer::deduplicateAESCD(games)),
                      persist);
}

void GameLibraryManager::installNormalized(const QList<Game>& games, bool persist)
{
    m_games = games;
    emit gamesChanged();
    if (persist)
        saveDebounced();
    consoleLine(QStringLiteral("🎮 replaceAll loaded %1 unique games into library").arg(m_games.size()));
    invalidateConsolesCache();
    fileSystem().clearCachesDebounced(std::chrono::milliseconds(300));
}

void GameLibraryManager::setGames(const QList<Game>& games)
{
    m_games = games;
    emit gamesChanged();
}

qint64 GameLibraryManager::resetStats(qint64 playtimeUnderSeconds)
{
    QList<Game> selected;
    for (const Game& g : std::as_const(m_games))
        if (g.openCount.value_or(0) > 0 && g.totalPlayTimeSeconds.value_or(0) < playtimeUnderSeconds)
            selected.append(g);
    if (selected.isEmpty())
        return 0;
    m_env.sync.clearStats(selected);
    const QSet<QUuid> ids = [&] {
        QSet<QUuid> set;
        for (const Game& g : std::as_const(selected))
            set.insert(g.id);
        return set;
    }();
    for (Game& g : m_games) {
        if (!ids.contains(g.id))
            continue;
        g.openCount = 0;
        g.totalPlayTimeSeconds = 0;
        g.lastOpened.reset();
    }
    emit gamesChanged();
    saveDebounced();
    return selected.size();
}

void GameLibraryManager::resetStats(const QUuid& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    Game copy = m_games[i];
    copy.openCount = 0;
    copy.totalPlayTimeSeconds = 0;
    copy.lastOpened.reset();
    m_env.sync.clearStats({copy});
    update(copy);
}

void GameLibraryManager::updateDescription(const QUuid& id, const QString& text)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ updateDescription: game not found (id: ") + uuidText(id) +
                    QStringLiteral(")"));
        return;
    }
    Game& g = m_games[i];
    if (g.descrizione != text) {
        g.descrizione = text;
        g.userEdited = true;
    }
    emit gamesChanged();
    consoleLine(QStringLiteral("🧩 Description updated → UI refresh triggered"));
    saveGames();
}

void GameLibraryManager::updateNote(const QUuid& id, const QString& text)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ updateNote: game not found (id: ") + uuidText(id) +
                    QStringLiteral(")"));
        return;
    }
    m_games[i].note = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    emit gamesChanged();
    consoleLine(QStringLiteral("🧩 Note updated → UI refresh triggered"));
    saveGames();
}

void GameLibraryManager::setFavorite(bool favorite, const QUuid& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ setFavorite: game not found (id: ") + uuidText(id) +
                    QStringLiteral(")"));
        return;
    }
    m_games[i].favorite = favorite;
    const Game updated = m_games[i];
    emit gamesChanged();
    saveGames();
    m_env.sync.setFavorite(favorite, updated);
    invalidateConsolesCache();
    consoleLine(QStringLiteral("✅ Favorite updated for: ") + updated.titolo + QStringLiteral(" → ") +
                boolText(favorite));
}

void GameLibraryManager::setCompleted(bool completed, const QUuid& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ setCompleted: game not found (id: ") + uuidText(id) +
                    QStringLiteral(")"));
        return;
    }
    m_games[i].completato = completed;
    emit gamesChanged();
    saveGames();
    consoleLine(QStringLiteral("✅ Completed updated for: ") + m_games[i].titolo + QStringLiteral(" → ") +
                boolText(completed));
}

void GameLibraryManager::reconcileStatsFromCloud()
{
    if (!m_isCacheWarm)
        return;
    m_games = m_env.sync.reconcileFavorites(m_env.sync.reconcileStats(m_games));
    emit gamesChanged();
    saveDebounced();
}

void GameLibraryManager::setCacheWarm(bool warm)
{
    if (m_isCacheWarm == warm)
        return;
    m_isCacheWarm = warm;
    emit isCacheWarmChanged();
}

void GameLibraryManager::setScanState(bool inProgress, double progress, const QString& status)
{
    m_isScanningInProgress = inProgress;
    m_scanProgress = progress;
    m_scanStatus = status;
    emit scanStateChanged();
}

void GameLibraryManager::setLibraryLoadNotice(const std::optional<QString>& notice)
{
    m_libraryLoadNotice = notice;
    emit libraryLoadNoticeChanged();
}

void GameLibraryManager::blockLibraryWrites()
{
    m_libraryWritesBlocked = true;
}

// Saving

void GameLibraryManager::saveDebounced()
{
    m_saveIsPending = true;
    ++m_saveGeneration;
    m_saveTimer.start(m_env.saveDelay); // restarting drops the earlier schedule
}

void GameLibraryManager::runDebouncedSave()
{
    // Only the newest schedule may clear the pending flag: an edit made while this write
    // runs has scheduled another save that the quit flush must still see.
    const quint64 generation = m_saveGeneration;
    QPointer<GameLibraryManager> self(this);
    [](QPointer<GameLibraryManager> self, quint64 generation) -> QCoro::Task<> {
        QCoro::Task<> saving = self->saveGamesAsync();
        co_await std::move(saving);
        if (!self)
            co_return;
        if (self->m_saveGeneration == generation && !self->m_saveTimer.isActive())
            self->m_saveIsPending = false;
        emit self->saveFinished();
    }(self, generation);
}

void GameLibraryManager::saveGames()
{
    m_saveIsPending = false;
    if (m_libraryWritesBlocked) {
        AppLog::general().errorEntry(unreadableLibraryLine);
        return;
    }
    // Let an asynchronous write in flight finish first, so the newest list is written last.
    m_writer.waitForDone();
    const quint64 sequence = ++m_writeSequence;
    const LibrarySaveOutcome outcome =
        m_env.writeLibrary(m_games, m_env.libraryPath, m_env.backupsDirectory, m_env.now());
    libraryWriteEnded(sequence, outcome, m_listVersion, LibraryFileIdentity::of(m_env.libraryPath));
}

QCoro::Task<> GameLibraryManager::saveGamesAsync()
{
    if (m_libraryWritesBlocked) {
        AppLog::general().errorEntry(unreadableLibraryLine);
        co_return;
    }
    const QList<Game> copy = m_games;
    const QString path = m_env.libraryPath;
    const QString backups = m_env.backupsDirectory;
    const QDateTime now = m_env.now();
    const quint64 sequence = ++m_writeSequence;
    const quint64 version = m_listVersion;
    QPointer<GameLibraryManager> self(this);
    using Written = std::pair<LibrarySaveOutcome, std::optional<LibraryFileIdentity>>;
    // The future is a named local: GCC 12 mishandles temporaries inside co_await expressions.
    QFuture<Written> writing =
        QtConcurrent::run(&m_writer, [write = m_env.writeLibrary, copy, path, backups, now] {
            const LibrarySaveOutcome outcome = write(copy, path, backups, now);
            return Written{outcome, LibraryFileIdentity::of(path)};
        });
    const Written written = co_await writing;
    if (self)
        self->libraryWriteEnded(sequence, written.first, version, written.second);
}

void GameLibraryManager::libraryWriteEnded(quint64 sequence, const LibrarySaveOutcome& outcome,
                                           quint64 listVersion,
                                           const std::optional<LibraryFileIdentity>& file)
{
    if (!outcome.written)
        return;
    if (file)
        m_diskState = DiskState{*file, listVersion};
    m_lastSuccessfulWrite = std::max(m_lastSuccessfulWrite, sequence);
    if (!m_pendingManifest || sequence < m_pendingManifest->firstWrite)
        return;
    const LibraryCacheManifest manifest = m_pendingManifest->manifest;
    m_pendingManifest.reset();
    QString error;
    if (!CacheManifest::write(m_env.manifestPath, manifest, &error)) {
        AppLog::general().warning(QStringLiteral("Failed to save cache manifest: ") + error);
        return;
    }
    consoleLine(QStringLiteral("💾 Saved LibraryCache manifest at ") + m_env.manifestPath);
}

void GameLibraryManager::handleTermination()
{
    m_env.sync.flushFavorites();
    m_env.sync.flushStats();
    if (m_saveIsPending) {
        m_saveTimer.stop();
        saveGames();
    }
}

LibrarySaveOutcome GameLibraryManager::writeLibraryToDisk(const QList<Game>& games,
                                                          const QString& libraryPath,
                                                          const QString& backupsDirectory,
                                                          const QDateTime& now)
{
    bool firstWriteOfSession = false;
    {
        std::lock_guard lock(sessionLock());
        firstWriteOfSession = !didWriteThisSession;
    }
    const LibraryWriteOutcome outcome = LibraryBackupManager::write(games, libraryPath, backupsDirectory, now,
                                                                    backupPolicy(), firstWriteOfSession);
    switch (outcome.kind) {
    case LibraryWriteOutcome::Kind::written: {
        {
            std::lock_guard lock(sessionLock());
            didWriteThisSession = true;
        }
        if (outcome.unchanged)
            return {true, false};
        consoleLine(
            QStringLiteral("💾 Unified library saved: %1 games @ %2").arg(games.size()).arg(libraryPath));
        if (const auto root = AppPrefs::romRootPath())
            PortableLibrary::exportLibrary(games, *root);
        return {true, false};
    }
    case LibraryWriteOutcome::Kind::failed:
        AppLog::general().error(QStringLiteral("Error saving unified library: ") + outcome.reason);
        return {};
    case LibraryWriteOutcome::Kind::refusedEmptyOverwrite:
        AppLog::general().errorEntry(QStringLiteral(
            "🚨 Salvataggio libreria saltato: una libreria vuota non può sostituirne una piena"));
        return {false, true};
    }
    return {};
}

// Available systems

void GameLibraryManager::invalidateConsolesCache()
{
    updateCachedConsoles();
}

QCoro::Task<QList<ConsoleType>> GameLibraryManager::detectAvailableConsoles()
{
    if (m_games.isEmpty())
        co_return {};
    QPointer<GameLibraryManager> self(this);
    const QList<Game> copy = m_games;
    FileSystemActor* fs = &fileSystem();
    QFuture<QSet<int>> detection = QtConcurrent::run(&m_detector, [copy, fs] {
        // Every ROM path once: a game's own ROM is usually one of its variants too.
        QSet<QString> roms;
        for (const Game& g : copy) {
            roms.insert(g.rom);
            if (g.variants) {
                for (const GameVariant& v : *g.variants)
                    roms.insert(v.rom);
            }
        }
        QSet<int> systems;
        for (const QString& rom : std::as_const(roms)) {
            if (const auto console = ConsoleType::detectConsole(rom, *fs))
                systems.insert(console->value());
        }
        return systems;
    });
    const QSet<int> found = co_await detection;
    if (!self)
        co_return {};

    QList<ConsoleType> systems;
    for (const ConsoleType& c : ConsoleType::allCases())
        if (c != ConsoleType::favorites && c != ConsoleType::recentlyPlayed && found.contains(c.value()))
            systems.append(c);
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(systems.begin(), systems.end(), [&](const ConsoleType& a, const ConsoleType& b) {
        return collator.compare(a.displayName(), b.displayName()) < 0;
    });

    QList<ConsoleType> result;
    const auto& games = self->m_games;
    if (std::any_of(games.begin(), games.end(), [](const Game& g) { return g.favorite.value_or(false); }))
        result.append(ConsoleType::favorites);
    if (std::any_of(games.begin(), games.end(), [](const Game& g) { return g.openCount.value_or(0) > 0; }))
        result.append(ConsoleType::recentlyPlayed);
    result.append(systems);
    co_return result;
}

QCoro::Task<> GameLibraryManager::updateCachedConsoles()
{
    QPointer<GameLibraryManager> self(this);
    const quint64 version = m_listVersion;
    QCoro::Task<QList<ConsoleType>> detection = detectAvailableConsoles();
    const QList<ConsoleType> list = co_await std::move(detection);
    if (!self)
        co_return;
    self->m_consolesListVersion = version;
    self->m_cachedAvailableConsoles = list;
    emit self->cachedAvailableConsolesChanged();
    QStringList raw;
    for (const ConsoleType& c : list)
        raw << c.rawValue();
    consoleLine(QStringLiteral("✅ cachedAvailableConsoles aggiornato (async): ") +
                raw.join(QStringLiteral(", ")));
}

// Loading

namespace {

QString seconds(const QElapsedTimer& timer)
{
    return QString::number(double(timer.elapsed()) / 1000.0, 'f', 2);
}

void postScanProgress(double progress, const QString& message, bool finished = false)
{
    QVariantMap payload{{AppEventKey::progress, progress}, {AppEventKey::message, message}};
    if (finished)
        payload.insert(AppEventKey::finished, true);
    AppEventBus::post(AppEvent::scanProgressUpdate, payload);
}

// What the worker found at the library path.
struct LibraryRead {
    bool exists = false;
    qint64 size = 0;
    std::optional<QList<Game>> games;
    QString error; // read or decoding failure
};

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

} // namespace

void GameLibraryManager::handleLibraryRecovery(const LibraryRecoveryResult& result)
{
    const LibraryRecoveryNotice notice = recoveryNotice(result);
    m_libraryWritesBlocked = notice.blocksWrites;
    if (notice.logEntry)
        AppLog::general().errorEntry(*notice.logEntry);
    if (notice.noticeKey)
        setLibraryLoadNotice(
            LocalizationManager::shared().localized(*notice.noticeKey, notice.noticeArguments));
}

QCoro::Task<> GameLibraryManager::loadUnifiedLibraryAsync()
{
    if (m_isRefreshingLibrary) {
        consoleLine(QStringLiteral("⚠️ loadUnifiedLibraryAsync: Already refreshing, skipping"));
        co_return;
    }
    m_isRefreshingLibrary = true;
    QPointer<GameLibraryManager> self(this);

    // An edit still waiting for its debounced save goes to disk first, so the reload sees it.
    if (m_saveIsPending && !m_libraryWritesBlocked) {
        m_saveTimer.stop();
        m_saveIsPending = false;
        QCoro::Task<> flushing = saveGamesAsync();
        co_await std::move(flushing);
        if (!self)
            co_return;
    }
    if (diskHoldsTheListInMemory()) {
        QCoro::Task<> keeping = keepLoadedList();
        co_await std::move(keeping);
        co_return;
    }
    // Edits made while the load runs are carried into its result.
    const QList<Game> baseline = m_games;

    const QString path = m_env.libraryPath;
    const QString backups = m_env.backupsDirectory;
    const QDateTime now = m_env.now();
    FileSystem* fileManager = &files();
    using Checked = std::pair<LibraryRecoveryResult, std::optional<LibraryFileIdentity>>;
    QFuture<Checked> checking = QtConcurrent::run(&m_background, [path, backups, now, fileManager] {
        return readingStableFile(
            path, [&] { return LibraryBackupManager::checkAndRecover(path, backups, now, *fileManager); });
    });
    const Checked checked = co_await checking;
    const LibraryRecoveryResult& recovery = checked.first;
    if (!self)
        co_return;
    handleLibraryRecovery(recovery);

    QElapsedTimer total;
    total.start();
    consoleLine(QStringLiteral("⏱️ START: loadUnifiedLibraryAsync()"));
    consoleLine(QStringLiteral("🔍 Looking for Library.json at: ") + path);

    // A healthy file was read and decoded by the check already; anything restored is read now.
    LibraryRead read;
    std::optional<LibraryFileIdentity> readFile = checked.second;
    if (recovery.contents) {
        read.exists = true;
        read.size = recovery.contents->size;
        read.games = recovery.contents->games;
    } else {
        using Read = std::pair<LibraryRead, std::optional<LibraryFileIdentity>>;
        QFuture<Read> reading = QtConcurrent::run(&m_background, [path, fileManager] {
            return readingStableFile(path, [&] { return readLibrary(path, *fileManager); });
        });
        const Read fresh = co_await reading;
        if (!self)
            co_return;
        read = fresh.first;
        readFile = fresh.second;
    }
    consoleLine(QStringLiteral("🔍 File exists: ") + boolText(read.exists));
    if (!read.exists) {
        finishEmptyLoad();
        co_return;
    }
    if (!read.games) {
        AppLog::general().error(QStringLiteral("Error loading unified library: ") + read.error);
        AppLog::general().error(QStringLiteral("Dettagli: ") + read.error);
        finishEmptyLoad();
        co_return;
    }
    consoleLine(QStringLiteral("✅ Read %1 bytes from Library.json").arg(read.size));
    if (read.size == 0)
        AppLog::general().warning(QStringLiteral("Library.json è vuoto (0 bytes)"));
    else if (read.size < 100)
        AppLog::general().warning(
            QStringLiteral("Library.json sospettosamente piccolo (%1 bytes)").arg(read.size));
    consoleLine(QStringLiteral("✅ Decoded %1 games from Library.json").arg(read.games->size()));

    QCoro::Task<QList<Game>> processing = processLoadedGamesAsync(*read.games);
    const QList<Game> processed = co_await std::move(processing);
    if (!self)
        co_return;
    QCoro::Task<QList<Game>> enriching = enrichAll(processed);
    const QList<Game> enriched = co_await std::move(enriching);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("✅ Arricchiti %1 giochi con metadati dal catalogo").arg(enriched.size()));
    const QList<Game> reconciled = m_env.sync.reconcileFavorites(m_env.sync.reconcileStats(enriched));

    saveDebounced();
    consoleLine(QStringLiteral("🔄 Setting games array (%1 games)...").arg(reconciled.size()));
    m_games = LibraryRescanCommit::reconcile(baseline, reconciled, m_games);
    emit gamesChanged();
    // From here the list is at least as new as the file it came from.
    if (readFile)
        m_diskState = DiskState{*readFile, m_listVersion};
    consoleLine(QStringLiteral("🔥 Setting isCacheWarm = true..."));
    setCacheWarm(true);
    consoleLine(QStringLiteral("✅ UI refresh triggered"));
    consoleLine(QStringLiteral("⏱️ END: loadUnifiedLibraryAsync() - Total: ") + seconds(total) +
                QStringLiteral("s"));
    consoleLine(QStringLiteral("📚 Loaded %1 games into memory").arg(m_games.size()));

    QCoro::Task<> consoles = updateCachedConsoles();
    co_await std::move(consoles);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("🎮 Cache console aggiornata: %1 sistemi disponibili")
                    .arg(m_cachedAvailableConsoles.size()));
    if (!m_cachedAvailableConsoles.isEmpty()) {
        QStringList names;
        for (const ConsoleType& c : std::as_const(m_cachedAvailableConsoles))
            names << c.displayName();
        consoleLine(QStringLiteral("   Sistemi: ") + names.join(QStringLiteral(", ")));
    } else if (!m_games.isEmpty()) {
        consoleLine(
            QStringLiteral("⚠️ WARNING: Cache console vuota ma ci sono %1 giochi!").arg(m_games.size()));
    }
    fileSystem().clearCachesDebounced(std::chrono::milliseconds(300));
    m_isRefreshingLibrary = false;
}

bool GameLibraryManager::diskHoldsTheListInMemory() const
{
    return !m_libraryWritesBlocked && !m_games.isEmpty() && m_diskState &&
           m_diskState->listVersion == m_listVersion &&
           LibraryFileIdentity::of(m_env.libraryPath) == m_diskState->file;
}

// The load of a file that has not changed since this process read or wrote it: decoding it
// again would give the list already in memory (which may only be newer), so only what can
// have changed elsewhere, the shared statistics and favorites, is merged in.
QCoro::Task<> GameLibraryManager::keepLoadedList()
{
    QPointer<GameLibraryManager> self(this);
    consoleLine(QStringLiteral("⏱️ START: loadUnifiedLibraryAsync()"));
    consoleLine(QStringLiteral("✅ Library.json unchanged since it was last read or written: keeping %1 games")
                    .arg(m_games.size()));
    postScanProgress(0.3, QStringLiteral("Elaborazione metadati..."));
    const QList<Game> reconciled = m_env.sync.reconcileFavorites(m_env.sync.reconcileStats(m_games));
    const auto syncedFieldsDiffer = [](const Game& a, const Game& b) {
        return a.id != b.id || a.favorite != b.favorite || a.openCount != b.openCount ||
               a.totalPlayTimeSeconds != b.totalPlayTimeSeconds || a.lastOpened != b.lastOpened;
    };
    bool changed = reconciled.size() != m_games.size();
    for (qsizetype i = 0; !changed && i < reconciled.size(); ++i)
        changed = syncedFieldsDiffer(reconciled[i], m_games[i]);
    if (changed) {
        m_games = reconciled;
        emit gamesChanged();
        saveDebounced();
    }
    setCacheWarm(true);
    // The systems found for this very list still hold.
    if (m_consolesListVersion != m_listVersion) {
        QCoro::Task<> consoles = updateCachedConsoles();
        co_await std::move(consoles);
        if (!self)
            co_return;
    }
    fileSystem().clearCachesDebounced(std::chrono::milliseconds(300));
    m_isRefreshingLibrary = false;
}

void GameLibraryManager::finishEmptyLoad()
{
    AppLog::general().warning(QStringLiteral("No library file found - starting with empty library"));
    AppLog::general().warning(QStringLiteral("Path checked: ") + m_env.libraryPath);
    consoleLine(QStringLiteral("⚠️ No games loaded - setting empty array"));
    m_games.clear();
    emit gamesChanged();
    setCacheWarm(true);
    m_isRefreshingLibrary = false;
}

QCoro::Task<QList<Game>> GameLibraryManager::processLoadedGamesAsync(QList<Game> games)
{
    QPointer<GameLibraryManager> self(this);
    QElapsedTimer total;
    total.start();
    consoleLine(QStringLiteral("START: processLoadedGamesAsync(%1 games)").arg(games.size()));
    postScanProgress(0.3, QStringLiteral("Elaborazione metadati..."));

    // Moved paths are re-pointed and missing ROMs pruned only against a root that can be read:
    // an unplugged disk or an unmounted share must not cost the user a single game.
    const std::optional<QString> root = ROMScanner::resolvedLibraryRoot();
    // The root's health needs listings of the disk: asked on the worker, with the rebase.
    QFuture<std::optional<LibraryPathRebaser::RebasedGames>> rebasing =
        QtConcurrent::run(&m_background, [games, root]() -> std::optional<LibraryPathRebaser::RebasedGames> {
            if (!root || ROMScanner::classifyRoot(root) != ScanRootStatus::ok)
                return std::nullopt;
            return LibraryPathRebaser::rebase(games, *root);
        });
    const std::optional<LibraryPathRebaser::RebasedGames> rebased = co_await rebasing;
    if (!self)
        co_return {};
    if (rebased) {
        if (rebased->moved > 0) {
            AppLog::scanner().info(QStringLiteral("🔗 Re-pointed %1 game(s) from an old ROM location to %2")
                                       .arg(rebased->moved)
                                       .arg(*root));
            games = rebased->games;
        }
        ScanReport report;
        report.rootPath = root;
        QCoro::Task<PruneResult> pruning = pruneGames(games, std::nullopt, report);
        const PruneResult pruned = co_await std::move(pruning);
        if (!self)
            co_return {};
        games = pruned.games;
    }

    QElapsedTimer sorting;
    sorting.start();
    std::stable_sort(games.begin(), games.end(),
                     [](const Game& a, const Game& b) { return a.titolo < b.titolo; });
    games = LibraryNormalizer::deduplicateAESCD(games);
    consoleLine(QStringLiteral("After sorting and deduplication: %1 games in ").arg(games.size()) +
                seconds(sorting) + QStringLiteral("s"));
    consoleLine(QStringLiteral("END: processLoadedGamesAsync() - Total: ") + seconds(total) +
                QStringLiteral("s"));
    co_return games;
}

QCoro::Task<QList<Game>> GameLibraryManager::enrichAll(QList<Game> games)
{
    if (games.isEmpty())
        co_return games;
    QPointer<GameLibraryManager> self(this);
    MetadataCatalog* metadata = &catalog();
    // The first game waits for a catalogue load under way (or loads it); the rest need no wait.
    QCoro::Task<Game> first = metadata->enrichAsync(games.first());
    games.first() = co_await std::move(first);
    if (!self)
        co_return {};
    QFuture<QList<Game>> rest = QtConcurrent::run(&m_background, [games, metadata]() mutable {
        QtConcurrent::blockingMap(games.begin() + 1, games.end(),
                                  [metadata](Game& game) { game = metadata->enrich(game); });
        return games;
    });
    co_return co_await rest;
}

void GameLibraryManager::adoptPortableLibraryIfNeeded()
{
    if (!m_games.isEmpty())
        return;
    const std::optional<QString> root = AppPrefs::romRootPath();
    if (!root)
        return;
    const QList<Game> portable = PortableLibrary::load(*root);
    if (portable.isEmpty())
        return;
    m_games = portable;
    emit gamesChanged();
    consoleLine(
        QStringLiteral("📦 Adottata la libreria portabile della cartella: %1 giochi con metadati già pronti")
            .arg(portable.size()));
}

QCoro::Task<GameLibraryManager::PruneResult>
GameLibraryManager::pruneGames(QList<Game> games, std::optional<QSet<QString>> scannedROMs, ScanReport report)
{
    QPointer<GameLibraryManager> self(this);
    QFuture<PruneDecision> deciding = QtConcurrent::run(&m_background, [games, scannedROMs, report] {
        const ROMAvailabilityChecker checker(report.rootPath);
        return LibraryPrunePolicy::evaluate(games, scannedROMs, report, checker);
    });
    const PruneDecision decision = co_await deciding;
    if (!self)
        co_return PruneResult{games, decision.blockedReason};

    if (decision.blockedReason) {
        AppLog::scanner().errorEntry(
            QStringLiteral("🚨 Prune refused: %1. Library kept as is.").arg(*decision.blockedReason));
    } else if (!decision.removed.isEmpty()) {
        AppLog::scanner().info(QStringLiteral("🧹 Removed %1 game(s) whose ROM is confirmed gone")
                                   .arg(decision.removed.size()));
        AppEventBus::post(AppEvent::romsCleanedUp, {{AppEventKey::removedCount,
                                                     QVariant::fromValue<qint64>(decision.removed.size())}});
    }
    if (decision.protectedCount > 0)
        AppLog::scanner().warningEntry(
            QStringLiteral("🛡️ Kept %1 game(s) whose ROM could not be verified (unreadable "
                           "folder, unmounted volume, or unreachable root)")
                .arg(decision.protectedCount));
    if (decision.removed.isEmpty())
        co_return PruneResult{games, decision.blockedReason};
    QSet<QUuid> removed;
    for (const Game& g : decision.removed)
        removed.insert(g.id);
    QList<Game> kept;
    kept.reserve(games.size() - decision.removed.size());
    for (const Game& g : std::as_const(games))
        if (!removed.contains(g.id))
            kept.append(g);
    co_return PruneResult{kept, decision.blockedReason};
}

// Rescanning

void GameLibraryManager::handleROMRootDidChange()
{
    consoleLine(QStringLiteral("📁 ROM root changed to: ") +
                AppPrefs::string(AppPrefs::romRootKey).value_or(QString()));
    QCoro::Task<> scan = scanROMsAsync();
    Q_UNUSED(scan); // runs to its end on its own
}

QCoro::Task<> GameLibraryManager::scanROMsAsync()
{
    if (m_isScanningInProgress) {
        consoleLine(QStringLiteral("⚠️ Scan già in corso, ignoro richiesta duplicata"));
        co_return;
    }
    QPointer<GameLibraryManager> self(this);
    setScanState(true, 0.0, QStringLiteral("Inizializzazione..."));
    m_env.startOverlayRefresh();

    QElapsedTimer total;
    total.start();
    consoleLine(QStringLiteral("🔍 scanROMsAsync: start"));
    consoleLine(QStringLiteral("🔍 Starting ASYNC ROM scan (AppSettings-aware)…"));
    setScanState(true, 0.1, QStringLiteral("Verifica cache..."));

    QCoro::Task<bool> checking = loadValidCacheAsync();
    const bool cacheValid = co_await std::move(checking);
    if (!self)
        co_return;

    if (cacheValid) {
        QElapsedTimer fast;
        fast.start();
        consoleLine(QStringLiteral("⏱️ Cache valid - starting fast load..."));
        setScanState(true, 0.2, QStringLiteral("Caricamento cache..."));
        postScanProgress(0.2, QStringLiteral("Caricamento libreria dalla cache…"));
        QCoro::Task<> loading = loadUnifiedLibraryAsync();
        co_await std::move(loading);
        if (!self)
            co_return;
        consoleLine(QStringLiteral("✅ Cache load completed in ") + seconds(fast) + QStringLiteral("s"));
        setScanState(false, 1.0, QStringLiteral("Completa"));
        postScanProgress(1.0, QStringLiteral("Completa"), true);
        AppEventBus::post(AppEvent::metadataUpdateCompleted, {{AppEventKey::count, int(m_games.size())}});
        consoleLine(QStringLiteral("✅ Cache valid - loaded %1 games from disk").arg(m_games.size()));
        co_return;
    }

    setScanState(true, 0.2, QStringLiteral("Caricamento libreria esistente..."));
    consoleLine(QStringLiteral("📊 Progress: 20% - Caricamento libreria esistente..."));
    QCoro::Task<> loading = loadUnifiedLibraryAsync();
    co_await std::move(loading);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("📥 Loaded existing library before scan: %1 games").arg(m_games.size()));
    adoptPortableLibraryIfNeeded();
    const QList<Game> baseline = m_games;

    setScanState(true, 0.3, QStringLiteral("Scansione ROM..."));
    consoleLine(QStringLiteral("📊 Progress: 30% - Scansione ROM..."));
    QCoro::Task<ROMScanner::ROMScanResult> scanning = ROMScanner::scanForROMsWithReportAsync(
        ROMScanner::reusableGamesByPath(m_games), m_env.scanEnvironment);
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
    QCoro::Task<PruneResult> pruning = pruneGames(merged, scannedROMs, scan.report);
    const PruneResult pruned = co_await std::move(pruning);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("✂️ After pruning missing ROMs: %1 games").arg(pruned.games.size()));

    setScanState(true, 0.7, QStringLiteral("Finalizzazione..."));
    consoleLine(QStringLiteral("📊 Progress: 70% - Finalizzazione..."));
    const QList<Game> processed =
        LibraryNormalizer::ensureUniqueIDs(LibraryNormalizer::deduplicateAESCD(pruned.games));
    consoleLine(QStringLiteral("🎯 After process (dedupe+uniqueIDs): %1 games").arg(processed.size()));
    postScanProgress(0.7, QStringLiteral("Finalizzazione..."));

    // Nothing edited during the scan (the list still shares the baseline's data): the processed
    // list is the result as it is, already in normal form.
    if (m_games.constData() == baseline.constData() && m_games.size() == baseline.size())
        installNormalized(processed, true);
    else
        applyScanResults(LibraryRescanCommit::reconcile(baseline, processed, m_games));
    consoleLine(QStringLiteral("💾 After applyScanResults: self.games.count = %1").arg(m_games.size()));

    setScanState(true, 0.9, QStringLiteral("Salvataggio..."));
    consoleLine(QStringLiteral("📊 Progress: 90% - Salvataggio..."));
    QCoro::Task<> manifest = saveCacheManifestAsync();
    co_await std::move(manifest);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("🎮 Library after scan: %1 games total").arg(m_games.size()));
    consoleLine(QStringLiteral("✅ Async scan completed: %1 games").arg(m_games.size()));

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
    setScanState(false, 1.0, status);
    consoleLine(QStringLiteral("📊 Progress: 100% - Completato!"));
    postScanProgress(1.0, QStringLiteral("Completa"), true);
    consoleLine(QStringLiteral("🎮 Loaded %1 unique games into library").arg(processed.size()));
    consoleLine(QStringLiteral("⏱️ scanROMsAsync finished in %1 ms; games=%2")
                    .arg(total.elapsed())
                    .arg(m_games.size()));
    setCacheWarm(true);
    consoleLine(QStringLiteral("🔥 isCacheWarm set to true (scan completed)"));
    invalidateConsolesCache();
}

QCoro::Task<QList<Game>> GameLibraryManager::mergeWithExisting(QList<Game> scanned)
{
    QPointer<GameLibraryManager> self(this);
    QCoro::Task<QList<Game>> enriching = enrichAll(scanned);
    const QList<Game> enriched = co_await std::move(enriching);
    if (!self)
        co_return {};
    // The library as it is now: edits made during the scan are reconciled later.
    QFuture<QList<Game>> merging = QtConcurrent::run(&m_background, [enriched, library = m_games] {
        return RescanMerge::mergeWithExisting(enriched, library);
    });
    co_return co_await merging;
}

void GameLibraryManager::applyScanResults(const QList<Game>& games)
{
    replaceAll(games, true); // notifies the observers
}

QCoro::Task<bool> GameLibraryManager::hasConfiguredROMsAsync()
{
    FileSystemActor* fs = &fileSystem();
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

QCoro::Task<int> GameLibraryManager::calculateMissingSHA1(SHA1Calculator::ProgressCallback progressCallback)
{
    const QList<Game> selected = SHA1Calculator::gamesNeedingHashes(m_games);
    if (selected.isEmpty())
        co_return 0;
    QPointer<GameLibraryManager> self(this);
    QCoro::Task<SHA1Calculator::BatchResult> hashing =
        SHA1Calculator::calculateSHA1ForGames(selected, std::move(progressCallback), m_env.hashing);
    const SHA1Calculator::BatchResult result = co_await std::move(hashing);
    if (!self)
        co_return 0;
    // The first game with each id, found once: a lookup per digest would be quadratic.
    QHash<QUuid, qsizetype> positions;
    positions.reserve(m_games.size());
    for (qsizetype i = 0; i < m_games.size(); ++i) {
        if (!positions.contains(m_games[i].id))
            positions.insert(m_games[i].id, i);
    }
    int updated = 0;
    bool changed = false;
    for (auto it = result.singleSHA1s.constBegin(); it != result.singleSHA1s.constEnd(); ++it) {
        if (const auto at = positions.constFind(it.key()); at != positions.constEnd()) {
            m_games[*at].romSHA1 = it.value();
            ++updated;
            changed = true;
        }
    }
    for (auto it = result.arraySHA1s.constBegin(); it != result.arraySHA1s.constEnd(); ++it) {
        if (const auto at = positions.constFind(it.key()); at != positions.constEnd()) {
            m_games[*at].romSHA1s = it.value();
            changed = true;
        }
    }
    // Member digests alone are worth a save too: they took as long to compute.
    if (changed) {
        emit gamesChanged();
        QCoro::Task<> saving = saveGamesAsync();
        co_await std::move(saving);
    }
    co_return updated;
}

// Cache manifest

QCoro::Task<bool> GameLibraryManager::loadValidCacheAsync()
{
    if (m_env.manifestPath.isEmpty())
        co_return false;
    const QString path = m_env.manifestPath;
    const std::optional<QString> root = AppPrefs::romRootPath();
    FileSystemActor* fs = &fileSystem();
    const FileSystem* fm = m_env.scanEnvironment.files;
    QFuture<bool> checking = QtConcurrent::run(
        &m_background, [path, root, fs, fm] { return CacheManifest::isValid(path, root, *fs, *fm); });
    co_return co_await checking;
}

QCoro::Task<> GameLibraryManager::saveCacheManifestAsync()
{
    const std::optional<QString> root = AppPrefs::romRootPath();
    if (m_env.manifestPath.isEmpty() || !root)
        co_return;
    QPointer<GameLibraryManager> self(this);
    // The old manifest vouches for a list that is being replaced; the new one goes to disk
    // only once a write of this list (or a newer one) has succeeded.
    m_pendingManifest.reset();
    QFile::remove(m_env.manifestPath);
    const quint64 firstWrite = m_writeSequence + 1;
    const qint64 count = m_games.size();
    const QDateTime now = m_env.now();
    FileSystemActor* fs = &fileSystem();
    const FileSystem* fm = m_env.scanEnvironment.files;
    QFuture<LibraryCacheManifest> building = QtConcurrent::run(&m_background, [root, count, now, fs, fm] {
        return CacheManifest::build(*root, count, now, *fs, *fm);
    });
    const LibraryCacheManifest manifest = co_await building;
    if (!self)
        co_return;
    m_pendingManifest = PendingManifest{firstWrite, manifest};
    if (m_lastSuccessfulWrite >= firstWrite)
        libraryWriteEnded(m_lastSuccessfulWrite, LibrarySaveOutcome{true, false}, 0, std::nullopt);
}

void GameLibraryManager::invalidateCache()
{
    m_pendingManifest.reset();
    if (!m_env.manifestPath.isEmpty())
        CacheManifest::invalidate(m_env.manifestPath);
}
