#include "library/GameLibraryManager.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "core/JsonReader.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryFileManager.h"
#include "library/LibraryJsonFile.h"
#include "library/LibraryNormalizer.h"
#include "library/PortableLibrary.h"

#include <QCollator>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QSet>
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
    m_writer.setMaxThreadCount(1);
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &GameLibraryManager::runDebouncedSave);
    if (auto* app = QCoreApplication::instance())
        m_quitConnection =
            connect(app, &QCoreApplication::aboutToQuit, this, &GameLibraryManager::handleTermination);
    m_retroArchObserver = AppEventBus::observe(AppEvent::retroArchDidTerminate,
                                               [](const QVariantMap& payload) {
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

void GameLibraryManager::createEmptyLibraryIfFirstLaunch()
{
    if (QFileInfo::exists(m_env.libraryPath) || !LibraryBackupManager::backups(m_env.backupsDirectory).isEmpty())
        return;
    consoleLine(QStringLiteral("📦 First launch: creating empty Library.json"));
    const QString folder = QFileInfo(m_env.libraryPath).absolutePath();
    QString error;
    if (!QDir().mkpath(folder)) {
        AppLog::general().error(QStringLiteral("Failed to create Library.json: could not create the folder ") + folder);
        return;
    }
    if (!LibraryJsonFile::writeAtomically(m_env.libraryPath, LibraryJsonFile::encode({}), &error)) {
        AppLog::general().error(QStringLiteral("Failed to create Library.json: ") + error);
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
    m_games = LibraryNormalizer::ensureUniqueIDs(LibraryNormalizer::deduplicateAESCD(games));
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
        consoleLine(QStringLiteral("⚠️ updateDescription: game not found (id: ") + uuidText(id) + QStringLiteral(")"));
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
        consoleLine(QStringLiteral("⚠️ updateNote: game not found (id: ") + uuidText(id) + QStringLiteral(")"));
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
        consoleLine(QStringLiteral("⚠️ setFavorite: game not found (id: ") + uuidText(id) + QStringLiteral(")"));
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
        consoleLine(QStringLiteral("⚠️ setCompleted: game not found (id: ") + uuidText(id) + QStringLiteral(")"));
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
    m_env.writeLibrary(m_games, m_env.libraryPath, m_env.backupsDirectory, m_env.now());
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
    // The future is a named local: GCC 12 mishandles temporaries inside co_await expressions.
    QFuture<void> written = QtConcurrent::run(&m_writer, [write = m_env.writeLibrary, copy, path, backups, now] {
        write(copy, path, backups, now);
    });
    co_await written;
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

LibrarySaveOutcome GameLibraryManager::writeLibraryToDisk(const QList<Game>& games, const QString& libraryPath,
                                                          const QString& backupsDirectory, const QDateTime& now)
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
        consoleLine(QStringLiteral("💾 Unified library saved: %1 games @ %2").arg(games.size()).arg(libraryPath));
        if (const auto root = AppPrefs::romRootPath())
            PortableLibrary::exportLibrary(games, *root);
        return {};
    }
    case LibraryWriteOutcome::Kind::failed:
        AppLog::general().error(QStringLiteral("Error saving unified library: ") + outcome.reason);
        return {};
    case LibraryWriteOutcome::Kind::refusedEmptyOverwrite:
        AppLog::general().errorEntry(
            QStringLiteral("🚨 Salvataggio libreria saltato: una libreria vuota non può sostituirne una piena"));
        return {true};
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
        QSet<int> systems;
        const auto add = [&](const QString& rom) {
            if (const auto console = ConsoleType::detectConsole(rom, *fs))
                systems.insert(console->value());
        };
        for (const Game& g : copy) {
            add(g.rom);
            for (const GameVariant& v : g.variants.value_or(QList<GameVariant>()))
                add(v.rom);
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
    QCoro::Task<QList<ConsoleType>> detection = detectAvailableConsoles();
    const QList<ConsoleType> list = co_await std::move(detection);
    if (!self)
        co_return;
    self->m_cachedAvailableConsoles = list;
    emit self->cachedAvailableConsolesChanged();
    QStringList raw;
    for (const ConsoleType& c : list)
        raw << c.rawValue();
    consoleLine(QStringLiteral("✅ cachedAvailableConsoles aggiornato (async): ") + raw.join(QStringLiteral(", ")));
}
