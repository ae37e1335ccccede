#include "sync/GameStatsSyncManager.h"

#include "core/AppPrefs.h"
#include "core/JsonReader.h"
#include "sync/StatsMerge.h"
#include "sync/StatsOperation.h"
#include "sync/StatsSyncLogic.h"
#include "sync/SyncKeyList.h"
#include "sync/SyncKeyOrder.h"
#include "sync/SyncStoreSlot.h"

#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <atomic>

namespace {

using Slot = SyncStoreSlot<StatsStore, StatsOperation>;
using Coordinator = Slot::Coordinator;

Slot& slot()
{
    static Slot s(GameStatsSyncManager::storeFileName, GameStatsSyncManager::journalFileName,
                  QStringLiteral("StatsSync"), [](const StatsStore& a, const StatsStore& b) {
                      return StatsMerge::combine({a, b});
                  });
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
SyncPeerFiles<StatsStore>::Inputs peerInputs(const QString& device)
{
    const SyncEnvironment& env = slot().environment();
    const SyncStoreLocation folder = env.sharedFolder();
    return slot().peers().read(folder.problem.isEmpty() ? folder.path : QString(), device, env.copiesFolder(),
                               *env.fileSystem);
}

SyncPeerFiles<StatsStore>::Inputs peerInputs()
{
    return peerInputs(slot().environment().deviceID());
}

// This device's document together with everything the others wrote, before clears are applied.
StatsStore combinedWith(const StatsStore& own, const SyncPeerFiles<StatsStore>::Inputs& inputs)
{
    QList<StatsStore> documents{own};
    for (const auto& [device, document] : inputs.devices)
        documents.append(document);
    documents += inputs.olderBuilds;
    return StatsMerge::combine(documents);
}

QMap<QString, GameCounters> storedClaim()
{
    const QByteArray text = AppPrefs::string(GameStatsSyncManager::claimKey).value_or(QString()).toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const auto claim = document.isObject() ? StatsStore::fromJson(document.object(), nullptr) : std::nullopt;
    return claim ? claim->games : QMap<QString, GameCounters>();
}

void storeClaim(const QMap<QString, GameCounters>& claim)
{
    if (claim.isEmpty()) {
        AppPrefs::remove(GameStatsSyncManager::claimKey);
        return;
    }
    StatsStore store;
    store.games = claim;
    AppPrefs::setValue(GameStatsSyncManager::claimKey,
                       QString::fromUtf8(QJsonDocument(store.toJson()).toJson(QJsonDocument::Compact)));
}

// This device's document with a waiting claim: on top while no other device is seen, else settled.
StatsStore ownWithWaitingClaim(const StatsStore& own, const QMap<QString, GameCounters>& claim,
                               const QList<StatsStore>& others, const QString& device)
{
    if (claim.isEmpty())
        return own;
    if (others.isEmpty())
        return StatsSyncLogic::ownWithClaim(own, claim, device);
    StatsStore settled = own;
    const StatsStore view = StatsMerge::visible(StatsMerge::combine(QList<StatsStore>{own} + others));
    StatsOperation{StatsOperation::Seed{StatsSyncLogic::settleClaim(claim, own, view, device)}}.apply(
        settled);
    return settled;
}

QList<StatsStore> othersIn(const SyncPeerFiles<StatsStore>::Inputs& inputs)
{
    QList<StatsStore> others;
    for (const auto& [device, document] : inputs.devices)
        others.append(document);
    return others + inputs.olderBuilds;
}

StatsStore viewWith(const StatsStore& own)
{
    const SyncPeerFiles<StatsStore>::Inputs inputs = peerInputs();
    const StatsStore mine =
        ownWithWaitingClaim(own, storedClaim(), othersIn(inputs), slot().environment().deviceID());
    return StatsMerge::visible(combinedWith(mine, inputs));
}

// The game's entry in the view, if the coordinator returned this device's document.
std::optional<GameCounters> entryFor(const std::optional<StatsStore>& own, const QString& key)
{
    if (!own)
        return std::nullopt;
    const StatsStore view = viewWith(*own);
    const auto it = view.games.constFind(key);
    if (it == view.games.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

namespace {

// Clears prepared and not yet taken in (their steps may be dropped on any thread).
std::atomic<int> clearsUnderway{0};

struct ClearUnderway {
    ClearUnderway() { ++clearsUnderway; }
    ~ClearUnderway() { --clearsUnderway; }
    ClearUnderway(const ClearUnderway&) = delete;
    ClearUnderway& operator=(const ClearUnderway&) = delete;
};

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

// One operation recorded in steps: written away from the GUI thread with the store read
// afresh, the game's entry worked out there too; the usual path when the store cannot be used so.
GameStatsSyncManager::Recording recordingOf(StatsOperation operation, QString key,
                                            std::function<Game(const std::optional<GameCounters>&)> counted)
{
    struct Shared {
        StatsOperation operation;
        QString key;
        QString device;
        QMap<QString, GameCounters> claim;
        std::function<Coordinator::Away()> write;
        std::optional<Coordinator::Away> written;
        std::optional<GameCounters> entry;
        std::function<Game(const std::optional<GameCounters>&)> counted;
    };
    const auto shared = std::make_shared<Shared>();
    shared->operation = std::move(operation);
    shared->key = std::move(key);
    shared->device = slot().environment().deviceID();
    shared->claim = storedClaim();
    shared->counted = std::move(counted);
    // A clear worked out elsewhere reads the store file as it finds it: what is recorded after
    // it was prepared stays pending until it is written, so it counts after the clear.
    if (clearsUnderway.load() == 0) {
        shared->write = coordinator().writeAway(
            [op = shared->operation](const StatsStore&) -> std::optional<StatsOperation> { return op; });
    }
    GameStatsSyncManager::Recording recording;
    recording.run = [shared] {
        Shared* const state = shared.get();
        if (!state->write)
            return;
        state->written = state->write();
        if (!state->written->written)
            return;
        const SyncPeerFiles<StatsStore>::Inputs peers = peerInputs(state->device);
        const StatsStore mine =
            ownWithWaitingClaim(state->written->state, state->claim, othersIn(peers), state->device);
        const StatsStore view = StatsMerge::visible(combinedWith(mine, peers));
        if (const auto it = view.games.constFind(state->key); it != view.games.constEnd())
            state->entry = *it;
    };
    recording.finish = [shared] {
        if (!shared->written || !coordinator().takeAway(*shared->written))
            return shared->counted(entryFor(coordinator().mutate(shared->operation), shared->key));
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
        return {[] {}, [game] { return game; }};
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
    finishReconcile(applied.seed, applied.claim);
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
    prepared.own = loaded.store;
    prepared.others = othersIn(reading.peers);
    prepared.claim = storedClaim();
    if (!coordinator().foundOnDisk()) {
        // An entry of this device in older builds' shared file is its own data, taken over.
        prepared.takenOver = StatsSyncLogic::ownCounters(reading.peers.olderBuilds, prepared.device);
        if (prepared.takenOver.isEmpty())
            prepared.seeding = reading.bootstrapped ? StatsSyncLogic::Seeding::lostOwnData
                                                    : StatsSyncLogic::Seeding::localHistory;
    }
    return prepared;
}

GameStatsSyncManager::Prepared::Applied GameStatsSyncManager::Prepared::apply(QList<Game> games,
                                                                              const QStringList& keys) const
{
    const auto visibleWith = [this](const StatsStore& document) {
        return StatsMerge::visible(StatsMerge::combine(QList<StatsStore>{document} + others));
    };
    StatsStore view = visibleWith(own);
    std::optional<QMap<QString, GameCounters>> keptClaim;
    QMap<QString, GameCounters> seed;
    if (!claim.isEmpty()) {
        if (others.isEmpty())
            return {StatsSyncLogic::apply(std::move(games),
                                          visibleWith(StatsSyncLogic::ownWithClaim(own, claim, device)),
                                          keys),
                    {}};
        seed = StatsSyncLogic::settleClaim(claim, own, view, device);
        keptClaim = QMap<QString, GameCounters>();
    } else {
        seed = takenOver.isEmpty() ? StatsSyncLogic::seed(games, view, device, seeding, keys) : takenOver;
        if (seeding == StatsSyncLogic::Seeding::lostOwnData && others.isEmpty() && !seed.isEmpty()) {
            // None of the others seen: they may hold part of the library's counters.
            view = visibleWith(StatsSyncLogic::ownWithClaim(own, seed, device));
            return {StatsSyncLogic::apply(std::move(games), view, keys), {}, std::move(seed)};
        }
    }
    if (!seed.isEmpty()) {
        // The store as the seed's operation leaves it (`finishReconcile` records that operation).
        StatsStore seeded = own;
        StatsOperation{StatsOperation::Seed{seed}}.apply(seeded);
        view = visibleWith(seeded);
    }
    return {StatsSyncLogic::apply(std::move(games), view, keys), std::move(seed), std::move(keptClaim)};
}

void GameStatsSyncManager::finishReconcile(const QMap<QString, GameCounters>& seed,
                                           const std::optional<QMap<QString, GameCounters>>& claim)
{
    AppPrefs::setValue(bootstrappedKey, true);
    if (!seed.isEmpty())
        coordinator().mutate(StatsOperation{StatsOperation::Seed{seed}});
    // After the seed that settles it is journaled, so it is never counted twice.
    if (claim)
        storeClaim(*claim);
    if (!seed.isEmpty())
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

void dropFromClaim(const QSet<QString>& keys)
{
    QMap<QString, GameCounters> claim = storedClaim();
    if (claim.isEmpty())
        return;
    for (const QString& key : keys)
        claim.remove(key);
    storeClaim(claim);
}

// The clear of `keys` at `at`, with the counters it sees per device: this device's document and
// what the others wrote. Launches recorded anywhere after it still count.
StatsOperation clearOf(const QSet<QString>& keys, const QDateTime& at, const StatsStore& own,
                       const SyncPeerFiles<StatsStore>::Inputs& peers)
{
    const StatsStore seen = combinedWith(own, peers);
    StatsOperation::Clear clear{SyncKeyOrder::sorted(keys), at, {}};
    for (const QString& key : clear.keys) {
        GameCounters counters = seen.games.value(key);
        counters.lastOpened.clear();
        clear.seen.insert(key, counters);
    }
    return StatsOperation{std::move(clear)};
}

} // namespace

void GameStatsSyncManager::clearStats(const QList<Game>& games)
{
    const QSet<QString> keys = keysOf(games);
    if (keys.isEmpty())
        return;
    dropFromClaim(keys);
    const Coordinator::LoadResult loaded = coordinator().load();
    coordinator().mutate(
        clearOf(keys, slot().environment().now(), loaded.loaded ? loaded.store : StatsStore(), peerInputs()));
    coordinator().flush();
}

GameStatsSyncManager::Clearing GameStatsSyncManager::prepareClear(QList<Game> games)
{
    struct Shared {
        QList<Game> games;
        QSet<QString> keys;
        SyncPeerFiles<StatsStore>::Inputs peers;
        std::function<Coordinator::Away()> write;
        std::optional<Coordinator::Away> written;
        std::optional<ClearUnderway> underway;
    };
    const auto shared = std::make_shared<Shared>();
    shared->games = std::move(games);
    shared->underway.emplace();
    const QDateTime at = slot().environment().now();
    // The step belongs to `shared`, so it refers to it without holding it.
    shared->write = coordinator().writeAway(
        [state = shared.get(), at](const StatsStore& own) -> std::optional<StatsOperation> {
            return clearOf(state->keys, at, own, state->peers);
        });
    Clearing clearing;
    clearing.run = [shared] {
        shared->keys = keysOf(shared->games);
        if (shared->keys.isEmpty())
            return;
        shared->peers = peerInputs();
        shared->written = shared->write();
    };
    clearing.finish = [shared] {
        shared->underway.reset();
        if (shared->keys.isEmpty())
            return;
        // What the write leaves stays with the steps, which the caller may drop on another thread.
        if (!shared->written || !coordinator().takeAway(*shared->written)) {
            clearStats(shared->games);
            return;
        }
        dropFromClaim(shared->keys);
    };
    return clearing;
}

void GameStatsSyncManager::flush()
{
    coordinator().flush();
}

void GameStatsSyncManager::useEnvironment(std::optional<SyncEnvironment> environment)
{
    slot().use(std::move(environment));
}
