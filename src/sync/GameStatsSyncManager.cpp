#include "sync/GameStatsSyncManager.h"

#include "core/AppPrefs.h"
#include "core/JsonReader.h"
#include "sync/StatsMerge.h"
#include "sync/StatsOperation.h"
#include "sync/StatsSyncLogic.h"
#include "sync/SyncKeyList.h"
#include "sync/SyncKeyOrder.h"
#include "sync/SyncStoreSlot.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QMutex>
#include <QPromise>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace {

// Clears prepared and not yet written to this device's file: until they are, nothing recorded
// since may reach the file. And clears prepared and not yet taken in: until they are, the
// engine writes nothing (what it holds is written by the clear). Their steps may be dropped on
// any thread.
std::atomic<int> clearsUnwritten{0};
std::atomic<int> clearsUnderway{0};

class Counted {
  public:
    // `none`: called when the count falls to zero (on the thread that drops the step).
    explicit Counted(std::atomic<int>& count, void (*none)() = nullptr) : m_count(count), m_none(none)
    {
        ++m_count;
    }
    ~Counted()
    {
        if (--m_count == 0 && m_none)
            m_none();
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

  private:
    std::atomic<int>& m_count;
    void (*m_none)();
};

// Those waiting for the clears under way to be taken in. Any thread.
class ClearWaiters {
  public:
    QFuture<void> wait()
    {
        const QMutexLocker locked(&m_mutex);
        if (clearsUnderway.load() == 0)
            return QtFuture::makeReadyFuture();
        const auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        m_waiting.append(promise);
        return promise->future();
    }
    void release()
    {
        const QMutexLocker locked(&m_mutex);
        if (clearsUnderway.load() > 0)
            return;
        for (const auto& promise : std::as_const(m_waiting))
            promise->finish();
        m_waiting.clear();
    }

  private:
    QMutex m_mutex;
    QList<std::shared_ptr<QPromise<void>>> m_waiting;
};

ClearWaiters& clearWaiters()
{
    static ClearWaiters waiters;
    return waiters;
}

void releaseClearWaiters()
{
    clearWaiters().release();
}

using Slot = SyncStoreSlot<StatsStore, StatsOperation>;
using Coordinator = Slot::Coordinator;
using Inputs = SyncPeerFiles<StatsStore>::Inputs;

Slot& slot()
{
    static Slot s(
        GameStatsSyncManager::storeFileName, GameStatsSyncManager::journalFileName,
        QStringLiteral("StatsSync"),
        [](const StatsStore& a, const StatsStore& b) {
            return StatsMerge::combine({a, b});
        },
        [] { return clearsUnderway.load() > 0; });
    return s;
}

Coordinator& coordinator()
{
    return slot().coordinator();
}

QString newOperationId()
{
    return uuidText(QUuid::createUuid());
}

// What the other devices and older builds wrote.
Inputs peerInputs(const QString& device)
{
    const SyncEnvironment& env = slot().environment();
    const SyncStoreLocation folder = env.sharedFolder();
    return slot().peers().read(folder.problem.isEmpty() ? folder.path : QString(), device, env.copiesFolder(),
                               *env.fileSystem);
}

// Every device's document, this device's as given.
QList<std::pair<QString, StatsStore>> devicesWith(const StatsStore& own, const QString& device,
                                                  const QList<std::pair<QString, StatsStore>>& others)
{
    QList<std::pair<QString, StatsStore>> devices = others;
    devices.append({device, own});
    return devices;
}

// The game's entry in the view of this device's document `own` and what the others wrote.
std::optional<GameCounters> entryOf(const QString& key, const StatsStore& own, const QString& device,
                                    const Inputs& inputs)
{
    return StatsMerge::entry(key, devicesWith(own, device, inputs.devices), inputs.olderBuilds);
}

// The game's entry in the view, if the coordinator returned this device's document.
std::optional<GameCounters> entryFor(const std::optional<StatsStore>& own, const QString& key)
{
    if (!own)
        return std::nullopt;
    const QString device = slot().environment().deviceID();
    return entryOf(key, *own, device, peerInputs(device));
}

// What the library has taken in, as the preferences keep it.
std::optional<StatsSeen> storedSeen()
{
    const std::optional<QString> text = AppPrefs::string(GameStatsSyncManager::seenKey);
    const QJsonDocument document = QJsonDocument::fromJson(text.value_or(QString()).toUtf8());
    bool failed = false;
    return document.isObject() ? readSeen(document.object(), nullptr, &failed) : std::nullopt;
}

// What the list brought into line last has taken in, kept until the reconcile is finished. Set
// where the list is brought into line (any thread), taken on the GUI thread.
class SeenPending {
  public:
    void set(StatsSeen seen)
    {
        const QMutexLocker locked(&m_mutex);
        m_seen = std::move(seen);
    }
    std::optional<StatsSeen> take()
    {
        const QMutexLocker locked(&m_mutex);
        return std::exchange(m_seen, std::nullopt);
    }

  private:
    QMutex m_mutex;
    std::optional<StatsSeen> m_seen;
};

SeenPending& seenPending()
{
    static SeenPending pending;
    return pending;
}

// A claim an earlier build kept in the preferences.
QMap<QString, GameCounters> storedClaim()
{
    const std::optional<QString> text = AppPrefs::string(GameStatsSyncManager::claimKey);
    if (!text)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    const auto claim = document.isObject() ? StatsStore::fromJson(document.object(), nullptr) : std::nullopt;
    return claim ? claim->games : QMap<QString, GameCounters>();
}

// The game with the counters of one launch: the entry the view holds, or the game's own counters
// counted on when the store could not be used.
Game launchCounted(Game game, const std::optional<GameCounters>& entry, const QDateTime& at)
{
    if (entry) {
        game.openCount = entry->totalOpenCount();
        game.lastOpened = entry->latestOpened();
    } else {
        game.openCount = saturatingAdd(game.openCount.value_or(0), 1);
        game.lastOpened = at;
    }
    return game;
}

Game playtimeCounted(Game game, const std::optional<GameCounters>& entry, qint64 seconds)
{
    game.totalPlayTimeSeconds =
        entry ? entry->totalPlaySeconds() : saturatingAdd(game.totalPlayTimeSeconds.value_or(0), seconds);
    return game;
}

// One operation recorded in steps: written away from the GUI thread with the store read afresh
// (only journaled there while a clear has yet to read the file), the game's entry worked out
// there too; the usual path when the store cannot be used so. While a clear is under way the
// entry may not be what the shared statistics show once it is taken in (counted before the clear
// or after it): it is worked out again, away too, once every clear under way is taken in.
GameStatsSyncManager::Recording recordingOf(StatsOperation operation, QString key,
                                            std::function<Game(const std::optional<GameCounters>&)> counted)
{
    struct Shared {
        StatsOperation operation;
        QString key;
        QString device;
        std::function<Coordinator::Away()> write;
        std::optional<Coordinator::Away> written;
        bool takenIn = false;
        std::optional<GameCounters> entry;
        bool duringClear = false; // a clear was under way as the entry was worked out
        std::function<Coordinator::Away()> read;
        StatsStore own;        // what `read` found
        bool readHere = false; // `read` could not use the store
        std::function<Game(const std::optional<GameCounters>&)> counted;
    };
    const auto shared = std::make_shared<Shared>();
    shared->operation = std::move(operation);
    shared->key = std::move(key);
    shared->device = slot().environment().deviceID();
    shared->counted = std::move(counted);
    shared->write = coordinator().writeAway(
        [op = shared->operation](const StatsStore&) -> std::optional<StatsOperation> { return op; },
        {[] { return clearsUnwritten.load() == 0; }, false, {}});
    const auto takeIn = [shared] {
        Shared* const state = shared.get();
        if (std::exchange(state->takenIn, true))
            return;
        if (!state->written || !coordinator().takeAway(*state->written)) {
            state->duringClear = clearsUnderway.load() > 0;
            state->entry = entryFor(coordinator().mutate(state->operation), state->key);
        }
    };
    GameStatsSyncManager::Recording recording;
    recording.run = [shared] {
        Shared* const state = shared.get();
        state->duringClear = clearsUnderway.load() > 0;
        state->written = state->write();
        if (!state->written->written && !state->written->journaled)
            return;
        state->entry = entryOf(state->key, state->written->state, state->device, peerInputs(state->device));
    };
    recording.settled = [shared, takeIn] {
        takeIn();
        Shared* const state = shared.get();
        if (std::exchange(state->readHere, false)) {
            state->duringClear = clearsUnderway.load() > 0;
            const Coordinator::LoadResult loaded = coordinator().load();
            state->entry =
                entryFor(loaded.loaded ? std::optional<StatsStore>(loaded.store) : std::nullopt, state->key);
        }
        return !state->duringClear && clearsUnderway.load() == 0;
    };
    recording.recount = [shared]() -> std::function<void()> {
        Shared* const state = shared.get();
        if (clearsUnderway.load() > 0)
            return [] {};
        state->read =
            coordinator().writeAway([state](const StatsStore& own) -> std::optional<StatsOperation> {
                state->own = own;
                return std::nullopt;
            });
        return [shared] {
            Shared* const state = shared.get();
            state->duringClear = clearsUnderway.load() > 0;
            if (!state->read().ran) {
                state->readHere = true;
                return;
            }
            // No entry: the clear left the game no launches and no time.
            state->entry = entryOf(state->key, state->own, state->device, peerInputs(state->device))
                               .value_or(GameCounters());
        };
    };
    recording.finish = [shared, takeIn] {
        takeIn();
        return shared->counted(shared->entry);
    };
    return recording;
}

} // namespace

Game GameStatsSyncManager::recordLaunch(const Game& game)
{
    Recording recording = prepareLaunch(game);
    recording.run();
    return recording.finish();
}

Game GameStatsSyncManager::recordPlaytime(qint64 seconds, const Game& game)
{
    Recording recording = preparePlaytime(seconds, game);
    recording.run();
    return recording.finish();
}

QCoro::Task<Game> GameStatsSyncManager::count(Recording& steps, QThreadPool& pool)
{
    co_await QtConcurrent::run(&pool, steps.run);
    while (!steps.settled()) {
        co_await clearsTakenIn();
        co_await QtConcurrent::run(&pool, steps.recount());
    }
    co_return steps.finish();
}

QFuture<void> GameStatsSyncManager::clearsTakenIn()
{
    return clearWaiters().wait();
}

GameStatsSyncManager::Recording GameStatsSyncManager::prepareLaunch(const Game& game)
{
    const SyncEnvironment& env = slot().environment();
    const QDateTime now = env.now();
    const QString key = game.statsSyncKey();
    return recordingOf(
        StatsOperation{StatsOperation::Launch{newOperationId(), key, env.deviceID(), now}}, key,
        [game, now](const std::optional<GameCounters>& entry) { return launchCounted(game, entry, now); });
}

GameStatsSyncManager::Recording GameStatsSyncManager::preparePlaytime(qint64 seconds, const Game& game)
{
    if (seconds < 1)
        return {[] {}, [] { return true; }, [] { return std::function<void()>([] {}); },
                [game] { return game; }};
    const QString key = game.statsSyncKey();
    return recordingOf(StatsOperation{StatsOperation::Playtime{newOperationId(), key,
                                                               slot().environment().deviceID(), seconds}},
                       key, [game, seconds](const std::optional<GameCounters>& entry) {
                           return playtimeCounted(game, entry, seconds);
                       });
}

QList<Game> GameStatsSyncManager::reconcile(QList<Game> games)
{
    const Prepared prepared = prepareReconcile();
    if (prepared.blocked)
        return games;
    const QStringList keys = SyncKeyList::of(games);
    Prepared::Applied applied = prepared.apply(std::move(games), keys);
    finishReconcile(applied.seed);
    return std::move(applied.games);
}

GameStatsSyncManager::Prepared GameStatsSyncManager::prepareReconcile()
{
    return prepareReconcile(readReconcile()());
}

std::function<GameStatsSyncManager::Reading()> GameStatsSyncManager::readReconcile()
{
    // Built here, so the read finds the slot's parts made.
    return Reading::reader(
        coordinator().readAhead(), [] { return slot().environment().deviceID(); },
        [](const QString& device) { return peerInputs(device); }, bootstrappedKey);
}

GameStatsSyncManager::Prepared GameStatsSyncManager::prepareReconcile(Reading reading)
{
    Prepared prepared;
    const Coordinator::LoadResult loaded = coordinator().load(std::move(reading.store));
    if (!loaded.loaded) {
        prepared.blocked = true;
        return prepared;
    }
    prepared.device = std::move(reading.device);
    prepared.now = slot().environment().now();
    prepared.own = loaded.store;
    prepared.others = std::move(reading.peers.devices);
    prepared.olderBuilds = std::move(reading.peers.olderBuilds);
    prepared.earlierClaim = storedClaim();
    prepared.seenBefore = storedSeen();
    if (!coordinator().foundOnDisk()) {
        // An entry of this device in older builds' shared file is its own data, taken over.
        prepared.takenOver = StatsSyncLogic::ownCounters(prepared.olderBuilds, prepared.device);
        if (prepared.takenOver.isEmpty())
            prepared.seeding = reading.bootstrapped ? StatsSyncLogic::Seeding::lostOwnData
                                                    : StatsSyncLogic::Seeding::localHistory;
    } else if (!coordinator().foundCopy() && reading.bootstrapped) {
        // The app data went, and the file there is one the sync tool kept or put back: the
        // library may hold launches it lacks.
        prepared.seeding = StatsSyncLogic::Seeding::lostCopy;
    }
    return prepared;
}

QMap<QString, GameCounters> GameStatsSyncManager::Prepared::claimed(const QList<Game>& games,
                                                                    const QStringList& keys) const
{
    const QMap<QString, GameCounters> library = StatsSyncLogic::seed(games, device, keys);
    if (seeding != StatsSyncLogic::Seeding::lostCopy)
        return library;
    return StatsSyncLogic::beyond(library, StatsMerge::view(devicesWith(own, device, others), olderBuilds));
}

GameStatsSyncManager::Prepared::Applied GameStatsSyncManager::Prepared::apply(QList<Game> games,
                                                                              const QStringList& keys) const
{
    const bool othersSeen = !others.isEmpty() || !olderBuilds.isEmpty();
    StatsOperation::Seed seed;
    StatsStore mine = own;
    if (mine.claims.isEmpty()) {
        // What the earlier build counted on top of it was this device's whole document.
        if (!earlierClaim.isEmpty())
            seed.claims = StatsSyncLogic::claimsOf(earlierClaim, device, now, own);
        else if (seeding == StatsSyncLogic::Seeding::lostOwnData ||
                 seeding == StatsSyncLogic::Seeding::lostCopy)
            seed.claims =
                StatsSyncLogic::claimsOf(claimed(games, keys), device, now, StatsStore(), seenBefore);
        StatsOperation{StatsOperation::Seed{{}, seed.claims}}.apply(mine);
    }
    if (!mine.claims.isEmpty()) {
        if (othersSeen) {
            const StatsOperation::Seed settled =
                StatsSyncLogic::settle(mine, device, devicesWith(mine, device, others), olderBuilds);
            seed.counters = settled.counters;
            seed.settled = settled.settled;
        }
    } else if (!takenOver.isEmpty()) {
        seed.counters = takenOver;
    } else if (seeding == StatsSyncLogic::Seeding::localHistory) {
        seed.counters = StatsSyncLogic::seed(games, device, keys);
    }
    seenPending().set(StatsSyncLogic::seenIn(devicesWith(own, device, others)));
    // The store as the seed's operation leaves it (`finishReconcile` records that operation).
    StatsStore seeded = own;
    StatsOperation{seed}.apply(seeded);
    const StatsStore view = StatsMerge::view(devicesWith(seeded, device, others), olderBuilds);
    return {StatsSyncLogic::apply(std::move(games), view, keys), std::move(seed)};
}

void GameStatsSyncManager::finishReconcile(const StatsOperation::Seed& seed)
{
    AppPrefs::setValue(bootstrappedKey, true);
    if (std::optional<StatsSeen> seen = seenPending().take()) {
        const std::optional<StatsSeen> stored = storedSeen();
        joinSeen(*seen, stored.value_or(StatsSeen()));
        if (seen != stored) {
            QJsonObject object;
            writeSeen(*seen, object);
            AppPrefs::setValue(seenKey,
                               QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        }
    }
    const bool anything = !seed.isEmpty();
    if (anything)
        coordinator().mutate(StatsOperation{seed});
    // An earlier build's claim is in this device's document by now (journaled above).
    if (AppPrefs::contains(claimKey))
        AppPrefs::remove(claimKey);
    if (anything)
        coordinator().flush();
}

namespace {

QSet<QString> keysOf(const QList<Game>& games)
{
    QSet<QString> keys;
    for (const Game& game : games)
        keys.insert(game.statsSyncKey());
    return keys;
}

// An earlier build's claim of games now cleared.
void dropFromEarlierClaim(const QSet<QString>& keys)
{
    QMap<QString, GameCounters> claim = storedClaim();
    if (claim.isEmpty())
        return;
    for (const QString& key : keys)
        claim.remove(key);
    if (claim.isEmpty()) {
        AppPrefs::remove(GameStatsSyncManager::claimKey);
        return;
    }
    StatsStore store;
    store.games = claim;
    AppPrefs::setValue(GameStatsSyncManager::claimKey,
                       QString::fromUtf8(QJsonDocument(store.toJson()).toJson(QJsonDocument::Compact)));
}

// The clear of `keys` at `at` (StatsSyncLogic::clearOf) with this device's document as it
// stands (none: it could not be read) and what the others wrote; none when it clears nothing.
std::optional<StatsOperation> clearOf(const QSet<QString>& keys, const QDateTime& at,
                                      const std::optional<StatsStore>& own, const QString& device,
                                      const Inputs& peers)
{
    StatsOperation::Clear clear = StatsSyncLogic::clearOf(SyncKeyOrder::sorted(keys), at, own, device,
                                                          peers.devices, peers.olderBuilds);
    if (clear.keys.isEmpty())
        return std::nullopt;
    return StatsOperation{std::move(clear)};
}

} // namespace

void GameStatsSyncManager::clearStats(const QList<Game>& games)
{
    const QSet<QString> keys = keysOf(games);
    if (keys.isEmpty())
        return;
    dropFromEarlierClaim(keys);
    const Coordinator::LoadResult loaded = coordinator().load();
    const QString device = slot().environment().deviceID();
    const auto clear = clearOf(keys, slot().environment().now(),
                               loaded.loaded ? std::optional<StatsStore>(loaded.store) : std::nullopt, device,
                               peerInputs(device));
    if (!clear)
        return;
    coordinator().mutate(*clear);
    coordinator().flush();
}

GameStatsSyncManager::Clearing GameStatsSyncManager::prepareClear(QList<Game> games)
{
    return prepareClearOf([games = std::move(games)] { return games; });
}

GameStatsSyncManager::Clearing GameStatsSyncManager::prepareClearOf(std::function<QList<Game>()> makeGames)
{
    struct Shared {
        std::function<QList<Game>()> makeGames;
        QList<Game> games;
        bool made = false;
        QSet<QString> keys;
        QString device;
        QDateTime at;
        Inputs peers;
        bool peersRead = false;
        SyncStoreEngine::Pass pass;
        std::function<Coordinator::Away()> write;
        std::optional<Coordinator::Away> written;
        std::optional<Counted> unwritten;
        std::optional<Counted> underway;
    };
    const auto shared = std::make_shared<Shared>();
    shared->makeGames = std::move(makeGames);
    shared->unwritten.emplace(clearsUnwritten);
    shared->underway.emplace(clearsUnderway, releaseClearWaiters);
    shared->device = slot().environment().deviceID();
    shared->at = slot().environment().now();
    shared->pass = coordinator().engine().pass();
    // The step belongs to `shared`, so it refers to it without holding it. Only the first clear
    // not yet written takes in what was journaled since it was prepared.
    shared->write = coordinator().writeAway(
        [state = shared.get()](const StatsStore& own) {
            return clearOf(state->keys, state->at, own, state->device, state->peers);
        },
        {[] { return clearsUnwritten.load() == 1; }, true,
         [state = shared.get()] { state->unwritten.reset(); }});
    Clearing clearing;
    const auto make = [state = shared.get()] {
        if (!std::exchange(state->made, true))
            state->games = state->makeGames();
    };
    clearing.run = [shared, make] {
        make();
        shared->keys = keysOf(shared->games);
        if (shared->keys.isEmpty())
            return;
        shared->peers = peerInputs(shared->device);
        shared->peersRead = true;
        shared->written = shared->write();
    };
    clearing.finish = [shared, make] {
        make();
        shared->unwritten.reset();
        shared->underway.reset();
        const QSet<QString> keys = shared->peersRead ? shared->keys : keysOf(shared->games);
        if (!keys.isEmpty()) {
            dropFromEarlierClaim(keys);
            // What the write leaves stays with the steps, which the caller may drop on another thread.
            if (!shared->written || !coordinator().takeAway(*shared->written)) {
                // Worked out here, from the store as it stood when the clear was prepared.
                if (!shared->peersRead)
                    shared->peers = peerInputs(shared->device);
                const auto clear = clearOf(keys, shared->at, coordinator().stateAsOf(shared->pass),
                                           shared->device, shared->peers);
                if (clear) {
                    coordinator().mutateAfter(shared->pass, *clear);
                    coordinator().flush();
                }
            }
        }
        if (clearsUnderway.load() == 0)
            coordinator().engine().resumeWrites();
    };
    return clearing;
}

void GameStatsSyncManager::moveStats(const Game& before, const Game& after, bool keepOld)
{
    const QString from = before.statsSyncKey();
    const QString to = after.statsSyncKey();
    if (from == to)
        return;
    const Coordinator::LoadResult loaded = coordinator().load();
    if (!loaded.loaded)
        return;
    const QString device = slot().environment().deviceID();
    const std::optional<GameCounters> entry = entryOf(from, loaded.store, device, peerInputs(device));
    if (!entry)
        return;
    StatsOperation::Seed seed;
    seed.counters.insert(to, *entry);
    coordinator().mutate(StatsOperation{std::move(seed)});
    if (keepOld)
        coordinator().flush();
    else
        clearStats({before});
}

void GameStatsSyncManager::flush()
{
    coordinator().flush();
}

void GameStatsSyncManager::useEnvironment(std::optional<SyncEnvironment> environment)
{
    slot().use(std::move(environment));
}
