#include "library/LibraryStore.h"

#include "core/AppLog.h"
#include "core/FileSystemActor.h"
#include "core/JsonReader.h"
#include "core/ParallelBlocks.h"
#include "core/PlainText.h"
#include "library/BackgroundRelease.h"
#include "library/FutureResult.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryDecodeCacheWriter.h"
#include "library/LibraryJsonFile.h"
#include "library/LibraryNormalizer.h"
#include "library/LibraryReporting.h"
#include "library/LibraryStatsReset.h"
#include "platform/Delay.h"
#include "platform/LocalFileSystem.h"
#include "platform/MemoryTuning.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const QString unreadableLibraryLine = QStringLiteral("🚫 Library.json is unreadable: not overwriting it");

// From this many games a copy takes the GUI thread more than a few milliseconds.
constexpr qsizetype kCopiedAsideFrom = 10000;

// A copy of `games` made in blocks side by side on `pool`: each game is copied straight into
// its place in the new list, so the new list's pages are first touched there too (each first
// touch is a fault) and nothing is built twice.
QList<Game> copyInBlocks(const QList<Game>& games, QThreadPool& pool)
{
    const qsizetype count = games.size();
    const QPair<QTypedArrayData<Game>*, Game*> allocated = QTypedArrayData<Game>::allocate(count);
    Game* room = allocated.second;
    // Some 40 MB at 50,000 games: a fault per 4 KB page held the copy, and the threads beside it,
    // for most of its time.
    MemoryTuning::preferHugePages(room, std::size_t(count) * sizeof(Game));
    const Game* from = games.constData();
    ParallelBlocks::runOn(pool, count, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            new (room + i) Game(from[i]);
    });
    return QList<Game>(QArrayDataPointer<Game>(allocated.first, room, count));
}

} // namespace

LibraryStore::LibraryStore(const LibraryEnvironment& env, LibraryListState& state, QObject* parent)
    : QObject(parent), m_env(env), m_state(state), m_saveDebounce(m_env.saveScheduler())
{
    m_writer.setMaxThreadCount(1);
    m_asideHelpers.setMaxThreadCount(1);
    m_asideRunner.setMaxThreadCount(1);
}

LibraryStore::~LibraryStore()
{
    // The writes use state the owner may destroy next.
    m_writer.waitForDone();
    LibraryDiskWriter::finishPortableCopy();
}

void LibraryStore::createEmptyLibraryIfFirstLaunch()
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

void LibraryStore::announce(const GameListChange& change)
{
    m_state.advanceListVersion();
    emit gamesChanged();
    emit gameChanges(change);
}

void LibraryStore::replaceList(const QList<Game>& games)
{
    const QList<Game> before = std::exchange(m_games, games);
    announce(GameListChange::between(before, m_games));
}

bool LibraryStore::holdsGamesAlone()
{
    // A list an index or a worker still reads would be copied whole, on this thread, by the
    // first write to it. Readers on this thread give their share back first, and so does the
    // cache of the decoded list, made from the list last written: the change is written again,
    // with its cache.
    if (m_games.isEmpty() || m_games.isDetached())
        return true;
    emit aboutToEditInPlace();
    if (m_games.isDetached())
        return true;
    LibraryDecodeCacheWriter::shared().letGo();
    return m_games.isDetached();
}

void LibraryStore::copyAside()
{
    // A short list is copied quickly where an edit needs it.
    if (m_games.size() < kCopiedAsideFrom || m_games.isDetached() ||
        (m_aside && m_aside->version == m_state.listVersion()))
        return;
    // On two threads only: each fresh page is a fault, and with a thread per processor the window
    // thread was left waiting for one. The task never waits for the pool it runs on.
    QThreadPool& helpers = m_asideHelpers;
    const auto aside = std::make_shared<Aside>();
    aside->version = m_state.listVersion();
    // Told by a task of the store's own pool, which ends each before the store does; the future
    // knows no pool, so waiting for it never runs the copy here.
    const auto copied = std::make_shared<QPromise<void>>();
    aside->made = copied->future();
    copied->start();
    m_asideRunner.start([copied, aside, games = m_games, &helpers] {
        aside->copy = copyInBlocks(games, helpers);
        copied->finish();
    });
    m_aside = aside;
    [](QPointer<LibraryStore> self, std::shared_ptr<Aside> aside) -> QCoro::Task<> {
        co_await QFuture<void>(aside->made);
        if (aside->taken)
            co_return;
        if (self && self->m_aside == aside) {
            self->takeAside(false);
            co_return;
        }
        // Of a list gone meanwhile: freed off this thread.
        aside->taken = true;
        BackgroundRelease::release(std::move(aside->copy), *QThreadPool::globalInstance());
    }(QPointer<LibraryStore>(this), aside);
}

bool LibraryStore::takeAside(bool wait)
{
    if (!m_aside || (!wait && !m_aside->made.isFinished()))
        return m_games.isDetached();
    const std::shared_ptr<Aside> aside = std::exchange(m_aside, nullptr);
    aside->made.waitForFinished();
    aside->taken = true;
    QList<Game> own = std::move(aside->copy);
    if (aside->version != m_state.listVersion() || m_games.isDetached()) {
        BackgroundRelease::release(std::move(own), *QThreadPool::globalInstance());
        return m_games.isDetached();
    }
    // The same games: nothing to announce. The workers keep the old list.
    BackgroundRelease::release(std::exchange(m_games, std::move(own)), *QThreadPool::globalInstance());
    return true;
}

void LibraryStore::ownGames()
{
    // When a worker still holds a share (a save or the portable copy being written), the copy
    // made aside for it is taken; else a large list is copied here in blocks side by side on the
    // store's own threads (the shared pool may be busy encoding a save). The workers keep the
    // old list.
    if (holdsGamesAlone() || takeAside(true))
        return;
    QList<Game> own = copyInBlocks(m_games, m_copiers);
    // The workers may be done with the old list by now: freed off this thread.
    BackgroundRelease::release(std::exchange(m_games, std::move(own)), *QThreadPool::globalInstance());
}

qsizetype LibraryStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_games.size(); ++i)
        if (m_games[i].id == id)
            return i;
    return -1;
}

std::optional<Game> LibraryStore::game(const QUuid& id) const
{
    const qsizetype i = indexOf(id);
    return i < 0 ? std::nullopt : std::optional<Game>(m_games[i]);
}

void LibraryStore::update(const Game& game)
{
    const qsizetype i = indexOf(game.id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ Unable to update: game not found (id: ") + uuidText(game.id) +
                    QStringLiteral(")"));
        return;
    }
    ownGames();
    const Game old = m_games[i];
    for (const auto& before : std::as_const(m_beforeEdits))
        if (!before->contains(old.id))
            before->insert(old.id, old);
    m_games[i] = game;
    announce(GameListChange::ofGame(old, game));
    saveDebounced();
    if (old.rom != game.rom || old.favorite.value_or(false) != game.favorite.value_or(false) ||
        old.openCount.value_or(0) != game.openCount.value_or(0))
        emit systemsMayHaveChanged();
    consoleLine(QStringLiteral("✅ Game updated: ") + PlainText::traced(game.titolo));
}

void LibraryStore::edit(const Game& game)
{
    const qsizetype i = indexOf(game.id);
    if (i >= 0) {
        const Game& old = m_games.at(i);
        const QString oldKey = old.statsSyncKey();
        if (oldKey != game.statsSyncKey()) {
            const bool shared = std::any_of(m_games.cbegin(), m_games.cend(), [&](const Game& other) {
                return other.id != old.id && other.statsSyncKey() == oldKey;
            });
            m_env.sync.moveKey(old, game, shared);
        }
    }
    update(game);
}

void LibraryStore::shareFavorites(const QList<Game>& games)
{
    m_env.sync.setFavorites(games);
}

void LibraryStore::replaceAll(const QList<Game>& games, bool persist)
{
    installNormalized(LibraryNormalizer::ensureUniqueIDs(LibraryNormalizer::deduplicateAESCD(games)),
                      persist);
}

void LibraryStore::installNormalized(const QList<Game>& games, bool persist)
{
    replaceList(games);
    afterScanResult(persist);
}

void LibraryStore::afterScanResult(bool persist)
{
    if (persist)
        saveDebounced();
    consoleLine(QStringLiteral("🎮 replaceAll loaded %1 unique games into library").arg(m_games.size()));
    emit systemsMayHaveChanged();
    m_env.fileSystemActor().clearCachesDebounced(std::chrono::milliseconds(300));
}

void LibraryStore::setGames(const QList<Game>& games)
{
    replaceList(games);
}

QCoro::Task<quint64> LibraryStore::installFromAsync(ListMaker make, QThreadPool& pool, bool scanResult,
                                                    std::function<void()> installing)
{
    return commitFromAsync(
        [make = std::move(make)](const QList<Game>& current) {
            return LibraryRescanCommit::Commit{make(current), std::nullopt};
        },
        pool, scanResult, std::move(installing));
}

QCoro::Task<quint64> LibraryStore::commitFromAsync(CommitMaker make, QThreadPool& pool, bool scanResult,
                                                   std::function<void()> installing)
{
    QPointer<LibraryStore> self(this);
    struct Made {
        QList<Game> games;
        GameListChange change;
    };
    for (;;) {
        const quint64 version = m_state.listVersion();
        QList<Game> current = m_games;
        QFuture<Made> making = QtConcurrent::run(&pool, [make, current = std::move(current)] {
            LibraryRescanCommit::Commit made = make(current);
            GameListChange change = made.rebuilt
                                        ? GameListChange::betweenRebuilt(current, made.games, *made.rebuilt)
                                        : GameListChange::between(current, made.games);
            return Made{std::move(made.games), std::move(change)};
        });
        QCoro::Task<Made> taking = FutureResult::take(std::move(making));
        Made made = co_await std::move(taking);
        if (!self)
            co_return quint64{0};
        if (m_state.listVersion() != version)
            continue; // edited meanwhile: made again from the newer list
        if (installing)
            installing();
        if (made.change.isEmpty()) {
            // Every field of every game as it was, in the same order: the list the file holds
            // stays current, so the save that follows has nothing to write.
            BackgroundRelease::release(std::move(made.games), pool);
        } else {
            QList<Game> before = std::exchange(m_games, std::move(made.games));
            announce(made.change);
            BackgroundRelease::release(std::move(before), pool);
        }
        BackgroundRelease::release(std::move(make), pool);
        if (scanResult)
            afterScanResult(true);
        co_return m_state.listVersion();
    }
}

bool LibraryStore::spliceInPlace(LibrarySplice& splice, const GameListChange& change, quint64 version)
{
    if (m_state.listVersion() != version || !(holdsGamesAlone() || takeAside(false)))
        return false;
    std::optional<LibraryFileIdentity> file;
    if (m_state.diskHoldsExactlyCurrentList(m_env.libraryPath))
        file = LibraryFileIdentity::of(m_env.libraryPath);
    const qsizetype size = m_games.size();
    BackgroundRelease::release(splice.applyInPlace(m_games), *QThreadPool::globalInstance());
    if (!change.isEmpty())
        announce(change);
    m_spliced.reset();
    if (file)
        m_spliced = Spliced{{*file, size, splice.dropped, splice.at}, m_state.listVersion()};
    afterScanResult(true);
    return true;
}

QCoro::Task<qint64> LibraryStore::resetStats(qint64 playtimeUnderSeconds, QThreadPool& pool)
{
    return resetChosen(
        [playtimeUnderSeconds](const Game& g) {
            return g.openCount.value_or(0) > 0 && g.totalPlayTimeSeconds.value_or(0) < playtimeUnderSeconds;
        },
        pool);
}

QCoro::Task<> LibraryStore::resetAllStats(QThreadPool& pool)
{
    QCoro::Task<qint64> resetting = resetChosen({}, pool);
    co_await std::move(resetting);
}

QCoro::Task<qint64> LibraryStore::resetChosen(Chooser chosen, QThreadPool& pool)
{
    using LibraryStatsReset::Chosen;
    QPointer<LibraryStore> self(this);
    // Chosen in small records on this thread: a worker reading the library's list would make
    // every edit here (a launch recorded meanwhile) copy all games.
    auto choice = std::make_shared<QList<Chosen>>();
    auto keyed = [choice] {
        QList<Game> games;
        games.reserve(choice->size());
        for (const Chosen& c : std::as_const(*choice))
            games.append(c.keyed());
        return games;
    };
    // The shared entries first, so no reconciliation brings them back. Prepared before the
    // choice, which takes each game as it was now: what is recorded from here on counts after
    // the reset, here as in the shared statistics.
    LibrarySyncHooks::Clearing clearing = m_env.sync.prepareClear(keyed);
    QCoro::Task<bool> choosing = chooseForReset(std::move(chosen), choice, pool);
    const bool chose = co_await std::move(choosing);
    if (!chose)
        choice->clear();
    if (clearing.run && !choice->isEmpty())
        co_await QtConcurrent::run(&pool, clearing.run);
    else if (!clearing.run && !choice->isEmpty())
        m_env.sync.clearStats(keyed());
    // The written clear is taken in in the very turn the list is reset (and even when the store
    // has gone): a launch or play time counted with the clear taken in finds the list reset, one
    // counted before finds it not yet reset. The steps hold the keys, the games and what the
    // store let go of: freed off this thread, so nothing here keeps a share of them (a copy
    // dropped after the pool's would free them here). `takeIn` is only called while this
    // coroutine waits, so it refers to them where they are.
    bool done = false;
    const auto takeIn = [&clearing, &done] {
        if (!std::exchange(done, true) && clearing.finish)
            clearing.finish();
    };
    const auto takenIn = qScopeGuard([&] {
        takeIn();
        BackgroundRelease::release(std::move(clearing), pool);
    });
    if (!self || choice->isEmpty())
        co_return qint64{0};
    const qsizetype count = choice->size();
    QFuture<QHash<QUuid, qsizetype>> finding =
        QtConcurrent::run(&pool, [choice] { return LibraryStatsReset::positions(*choice); });
    QHash<QUuid, qsizetype> positions = co_await finding;
    if (!self)
        co_return qint64{0};
    if (holdsGamesAlone() || takeAside(false)) {
        // Reset where the games stand, in this turn: no worker shares the list meanwhile, so a
        // launch recorded next edits it in place too.
        takeIn();
        resetInPlace(*choice, positions);
    } else {
        // A worker (a save) reads the list: the new one is made beside it.
        QCoro::Task<quint64> installing = installFromAsync(
            [choice](const QList<Game>& current) { return LibraryStatsReset::applied(current, *choice); },
            pool, false, takeIn);
        co_await std::move(installing);
        if (!self)
            co_return qint64{0};
    }
    // The choice, a record per game, is freed off this thread.
    BackgroundRelease::release(std::make_tuple(std::move(positions), std::move(choice), std::move(keyed)),
                               pool);
    saveDebounced();
    // Games no longer opened leave the recently played.
    emit systemsMayHaveChanged();
    co_return qint64(count);
}

void LibraryStore::resetInPlace(const QList<LibraryStatsReset::Chosen>& chosen,
                                const QHash<QUuid, qsizetype>& positions)
{
    GameListChange change;
    std::vector<bool> listed(size_t(chosen.size()), false);
    Game* games = m_games.data();
    // The games were chosen in the list's order: the next one chosen is usually the next game,
    // found without a look-up.
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_games.size(); ++i) {
        qsizetype at = next;
        if (at >= chosen.size() || chosen.at(at).id != games[i].id) {
            const auto found = positions.constFind(games[i].id);
            if (found == positions.constEnd())
                continue;
            at = *found;
        }
        next = at + 1;
        if (!LibraryStatsReset::reset(games[i], chosen.at(at)))
            continue;
        if (listed[size_t(at)])
            continue; // a repeated id is told once
        listed[size_t(at)] = true;
        change.changed.append(games[i].id);
    }
    if (!change.isEmpty())
        announce(change);
}

QCoro::Task<bool> LibraryStore::chooseForReset(Chooser chosen,
                                               std::shared_ptr<QList<LibraryStatsReset::Chosen>> choice,
                                               QThreadPool& pool)
{
    using LibraryStatsReset::Chosen;
    QPointer<LibraryStore> self(this);
    const auto before = std::make_shared<QHash<QUuid, Game>>();
    m_beforeEdits.append(before);
    // Room for all at once, made on a worker: growing would move every record chosen so far in
    // one turn, and each page of it first touched here would cost this thread a fault.
    QFuture<QList<Chosen>> making =
        QtConcurrent::run(&pool, [count = m_games.size()] { return QList<Chosen>(count); });
    QCoro::Task<QList<Chosen>> taking = FutureResult::take(std::move(making));
    QList<Chosen> room = co_await std::move(taking);
    if (!self)
        co_return false;
    qsizetype filled = 0;
    QSet<QUuid> seen;
    seen.reserve(m_games.size());
    const auto consider = [&](const Game& now) {
        if (seen.contains(now.id))
            return;
        seen.insert(now.id);
        const auto earlier = before->constFind(now.id);
        const Game& g = earlier == before->cend() ? now : *earlier;
        if (chosen && !chosen(g))
            return;
        if (filled < room.size())
            room[filled] = Chosen::of(g);
        else
            room.append(Chosen::of(g)); // the list grew meanwhile
        ++filled;
    };
    const quint64 version = m_state.listVersion();
    constexpr qsizetype block = 2048;
    for (qsizetype begin = 0; begin < m_games.size(); begin += block) {
        if (begin > 0) {
            Delay nextTurn(std::chrono::milliseconds(0));
            co_await nextTurn;
            if (!self)
                co_return false;
        }
        for (qsizetype i = begin; i < std::min(begin + block, m_games.size()); ++i)
            consider(m_games.at(i));
    }
    // A list changed between blocks may have moved games past the blocks read: those not seen.
    if (m_state.listVersion() != version) {
        for (const Game& g : std::as_const(m_games))
            consider(g);
    }
    m_beforeEdits.removeOne(before);
    room.resize(filled);
    *choice = std::move(room);
    co_return true;
}

void LibraryStore::resetStats(const QUuid& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    Game copy = m_games.at(i);
    copy.openCount = 0;
    copy.totalPlayTimeSeconds = 0;
    copy.lastOpened.reset();
    m_env.sync.clearStats({copy});
    update(copy);
}

void LibraryStore::updateDescription(const QUuid& id, const QString& text)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ updateDescription: game not found (id: ") + uuidText(id) +
                    QStringLiteral(")"));
        return;
    }
    ownGames();
    Game& g = m_games[i];
    const Game old = g;
    if (g.descrizione != text) {
        g.descrizione = text;
        g.userEdited = true;
    }
    announce(GameListChange::ofGame(old, g));
    consoleLine(QStringLiteral("🧩 Description updated → UI refresh triggered"));
    saveGames();
}

void LibraryStore::updateNote(const QUuid& id, const QString& text)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ updateNote: game not found (id: ") + uuidText(id) +
                    QStringLiteral(")"));
        return;
    }
    ownGames();
    const Game old = m_games[i];
    m_games[i].note = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    announce(GameListChange::ofGame(old, m_games[i]));
    consoleLine(QStringLiteral("🧩 Note updated → UI refresh triggered"));
    saveGames();
}

void LibraryStore::setFavorite(bool favorite, const QUuid& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ setFavorite: game not found (id: ") + uuidText(id) +
                    QStringLiteral(")"));
        return;
    }
    ownGames();
    const Game old = m_games[i];
    m_games[i].favorite = favorite;
    const Game updated = m_games[i];
    announce(GameListChange::ofGame(old, updated));
    // Journaled first, so a save that blocks or fails cannot lose the change for other machines.
    m_env.sync.setFavorite(favorite, updated);
    saveGames();
    emit systemsMayHaveChanged();
    consoleLine(QStringLiteral("✅ Favorite updated for: ") + PlainText::traced(updated.titolo) +
                QStringLiteral(" → ") + LibraryReporting::boolText(favorite));
}

void LibraryStore::setCompleted(bool completed, const QUuid& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        consoleLine(QStringLiteral("⚠️ setCompleted: game not found (id: ") + uuidText(id) +
                    QStringLiteral(")"));
        return;
    }
    ownGames();
    const Game old = m_games[i];
    m_games[i].completato = completed;
    announce(GameListChange::ofGame(old, m_games[i]));
    saveGames();
    consoleLine(QStringLiteral("✅ Completed updated for: ") + PlainText::traced(m_games[i].titolo) +
                QStringLiteral(" → ") + LibraryReporting::boolText(completed));
}

void LibraryStore::reconcileStatsFromCloud(QThreadPool* pool)
{
    if (!m_isCacheWarm)
        return;
    const LibrarySyncHooks::Reconciliation steps =
        pool ? m_env.sync.prepareReconcile() : LibrarySyncHooks::Reconciliation{};
    if (!steps.apply) {
        replaceList(m_env.sync.reconcileFavorites(m_env.sync.reconcileStats(m_games)));
        saveDebounced();
        return;
    }
    [](QPointer<LibraryStore> self, LibrarySyncHooks::Reconciliation steps,
       QThreadPool* pool) -> QCoro::Task<> {
        co_await steps.startReading(*pool);
        if (!self)
            co_return;
        steps.takeRead();
        QCoro::Task<quint64> installing = self->installFromAsync(steps.apply, *pool, false);
        co_await std::move(installing);
        if (!self)
            co_return;
        if (steps.finish)
            steps.finish();
        self->saveDebounced();
    }(QPointer<LibraryStore>(this), steps, pool);
}

QCoro::Task<int> LibraryStore::storeDigestsAsync(SHA1Calculator::BatchResult result)
{
    // The first game with each id, found once: a lookup per digest would be quadratic.
    QHash<QUuid, qsizetype> positions;
    positions.reserve(m_games.size());
    for (qsizetype i = 0; i < m_games.size(); ++i) {
        if (const QUuid& id = m_games.at(i).id; !positions.contains(id))
            positions.insert(id, i);
    }
    int updated = 0;
    bool stored = false;
    QList<qsizetype> differing;
    const auto store = [&](qsizetype at, auto member, const auto& value) {
        ownGames();
        if (!(m_games[at].*member == value))
            differing.append(at);
        m_games[at].*member = value;
        stored = true;
    };
    for (auto it = result.singleSHA1s.constBegin(); it != result.singleSHA1s.constEnd(); ++it) {
        if (const auto at = positions.constFind(it.key()); at != positions.constEnd()) {
            store(*at, &Game::romSHA1, std::optional<QString>(it.value()));
            ++updated;
        }
    }
    for (auto it = result.arraySHA1s.constBegin(); it != result.arraySHA1s.constEnd(); ++it) {
        if (const auto at = positions.constFind(it.key()); at != positions.constEnd())
            store(*at, &Game::romSHA1s, std::optional<QStringList>(it.value()));
    }
    // Member digests alone are worth a save too: they took as long to compute.
    if (stored) {
        std::sort(differing.begin(), differing.end());
        differing.erase(std::unique(differing.begin(), differing.end()), differing.end());
        GameListChange change;
        for (const qsizetype at : std::as_const(differing))
            change.changed.append(m_games[at].id);
        announce(change);
        QCoro::Task<> saving = writeAsync(false);
        co_await std::move(saving);
    }
    co_return updated;
}

void LibraryStore::setCacheWarm(bool warm)
{
    if (m_isCacheWarm == warm)
        return;
    m_isCacheWarm = warm;
    emit isCacheWarmChanged();
}

void LibraryStore::setWritesBlocked(bool blocked)
{
    m_libraryWritesBlocked = blocked;
}

// Saving

void LibraryStore::saveDebounced()
{
    scheduleSave(m_env.saveDelay);
}

void LibraryStore::saveNow()
{
    m_saveDebounce.cancel();
    m_saveIsPending = true;
    ++m_saveGeneration;
    runDebouncedSave(false);
}

void LibraryStore::scheduleSave(std::chrono::milliseconds delay)
{
    m_saveIsPending = true;
    ++m_saveGeneration;
    m_saveDebounce.schedule(delay, [this] { runDebouncedSave(true); }); // drops the earlier one
}

bool LibraryStore::takePendingSave()
{
    if (!m_saveIsPending || m_libraryWritesBlocked)
        return false;
    m_saveDebounce.cancel();
    m_saveIsPending = false;
    // The save a load schedules for a list it did not change would write the same text again.
    return !m_state.diskHoldsExactlyCurrentList(m_env.libraryPath);
}

void LibraryStore::runDebouncedSave(bool editsMayFollow)
{
    // Only the newest schedule may clear the pending flag: an edit made while this write
    // runs has scheduled another save that the quit flush must still see.
    const quint64 generation = m_saveGeneration;
    QPointer<LibraryStore> self(this);
    [](QPointer<LibraryStore> self, quint64 generation, bool editsMayFollow) -> QCoro::Task<> {
        // A save of the very list the file holds (a load that changed nothing) would write the
        // same text again.
        if (self->m_libraryWritesBlocked ||
            !self->m_state.diskHoldsExactlyCurrentList(self->m_env.libraryPath)) {
            QCoro::Task<> saving = self->writeAsync(editsMayFollow);
            co_await std::move(saving);
            if (!self)
                co_return;
        } else {
            // The file already holds this list: that counts as its write, which a manifest
            // started for it waits for.
            const quint64 sequence = ++self->m_writeSequence;
            self->m_lastSuccessfulWrite = std::max(self->m_lastSuccessfulWrite, sequence);
            emit self->libraryWritten(sequence);
        }
        if (self->m_saveGeneration == generation && !self->m_saveDebounce.isScheduled())
            self->m_saveIsPending = false;
        emit self->saveFinished();
    }(self, generation, editsMayFollow);
}

void LibraryStore::saveGames()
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
    writeEnded(sequence, outcome, m_state.listVersion(), LibraryFileIdentity::of(m_env.libraryPath), m_games);
}

QCoro::Task<> LibraryStore::saveGamesAsync()
{
    return writeAsync(true);
}

QCoro::Task<> LibraryStore::writeAsync(bool editsMayFollow)
{
    if (m_libraryWritesBlocked) {
        AppLog::general().errorEntry(unreadableLibraryLine);
        co_return;
    }
    QList<Game> copy = m_games;
    if (editsMayFollow)
        copyAside();
    const QString path = m_env.libraryPath;
    const QString backups = m_env.backupsDirectory;
    const QDateTime now = m_env.now();
    const quint64 sequence = ++m_writeSequence;
    const quint64 version = m_state.listVersion();
    // Known as a splice only while nothing edited the list since: `copy` is then that very list,
    // and stays so while the write holds it (an edit meanwhile takes a list of its own).
    std::optional<Spliced> spliced = std::exchange(m_spliced, std::nullopt);
    if (spliced && spliced->version != version)
        spliced.reset();
    QPointer<LibraryStore> self(this);
    using Written = std::pair<LibrarySaveOutcome, std::optional<LibraryFileIdentity>>;
    // The future is a named local: GCC 12 mishandles temporaries inside co_await expressions.
    QFuture<Written> writing =
        QtConcurrent::run(&m_writer, [write = m_env.writeLibrary, copy, path, backups, now, spliced] {
            std::optional<LibraryDiskWriter::SplicedWrite> known;
            if (spliced)
                known.emplace(copy, spliced->spliced);
            const LibrarySaveOutcome outcome = write(copy, path, backups, now);
            return Written{outcome, LibraryFileIdentity::of(path)};
        });
    const Written written = co_await writing;
    if (self)
        self->writeEnded(sequence, written.first, version, written.second, copy);
    // An edit made while it was written took a list of its own: this may be the last share of
    // the one written, freed off this thread.
    BackgroundRelease::release(std::move(copy), *QThreadPool::globalInstance());
}

void LibraryStore::writeEnded(quint64 sequence, const LibrarySaveOutcome& outcome, quint64 listVersion,
                              const std::optional<LibraryFileIdentity>& file, const QList<Game>& written)
{
    if (!outcome.written)
        return;
    if (file)
        m_state.recordDiskState(*file, listVersion);
    // The decoded list's cache is written from the very list written, while nothing changed it.
    if (file && listVersion == m_state.listVersion())
        LibraryDecodeCacheWriter::shared().submit(m_env.decodeCachePath, written, m_env.libraryPath, *file);
    m_lastSuccessfulWrite = std::max(m_lastSuccessfulWrite, sequence);
    emit libraryWritten(sequence);
}

void LibraryStore::handleTermination()
{
    m_env.sync.flushFavorites();
    m_env.sync.flushStats();
    if (m_saveIsPending) {
        m_saveDebounce.cancel();
        saveGames();
    }
    // A write under way that no pending save stands for (a load's flush, stored digests) ends
    // too: the process may end right after this without waiting for its workers.
    m_writer.waitForDone();
    LibraryDiskWriter::finishPortableCopy();
}
