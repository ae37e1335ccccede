#pragma once

#include "core/Game.h"
#include "sync/GameCounters.h"
#include "sync/StatsStore.h"

#include <QList>
#include <QMap>

// How the library's play statistics and the statistics of all devices are brought into line.
namespace StatsSyncLogic {

// What this device contributes from its library when its own statistics are not on disk.
enum class Seeding {
    none,         // its own file (or the local copy of it) is there: nothing
    localHistory, // its first reconcile: every played game's counters
    lostOwnData,  // its own data was lost after that: what the library shows beyond the others
};

// The counters to seed under `deviceID`, by sync key. With `lostOwnData` a game gives
// max(0, its value − the other devices' total in `view`), so nothing is counted twice.
// `keys`: the games' sync keys (SyncKeyList::of), or empty to work them out here.
QMap<QString, GameCounters> seed(const QList<Game>& games, const StatsStore& view, const QString& deviceID,
                                 Seeding seeding, const QStringList& keys = {});

// A re-seed made while no other device's file or copy could be seen is kept as a claim, the
// library's counters under `deviceID`, instead of being recorded: the others may hold part of
// them. `ownWithClaim` is this device's document with the claim added on top (nothing else is
// known yet); `settleClaim` gives, once another device is seen, the seed that records it:
// per game the counters since the claim plus max(0, claim − the other devices' total in `view`).
StatsStore ownWithClaim(StatsStore own, const QMap<QString, GameCounters>& claim, const QString& deviceID);
QMap<QString, GameCounters> settleClaim(const QMap<QString, GameCounters>& claim, const StatsStore& own,
                                        const StatsStore& view, const QString& deviceID);

// The counters `deviceID` holds in these documents (older builds' shared files), largest first
// wins; a device finding itself there takes them over as its own data.
QMap<QString, GameCounters> ownCounters(const QList<StatsStore>& documents, const QString& deviceID);

// The games, same order, with the view's totals for every game it has an entry for; a cleared
// game without a launch since shows no last-opened time. Works on the list in place: only a game
// whose counters change is written to (a shared list is copied then, once). `keys` as for `seed`.
QList<Game> apply(QList<Game> games, const StatsStore& view, const QStringList& keys = {});

} // namespace StatsSyncLogic
