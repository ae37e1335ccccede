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

// The counters `deviceID` holds in these documents (older builds' shared files), largest first
// wins; a device finding itself there takes them over as its own data.
QMap<QString, GameCounters> ownCounters(const QList<StatsStore>& documents, const QString& deviceID);

// The games, same order, with the view's totals for every game it has an entry for; a cleared
// game without a launch since shows no last-opened time. Works on the list in place: only a game
// whose counters change is written to (a shared list is copied then, once). `keys` as for `seed`.
QList<Game> apply(QList<Game> games, const StatsStore& view, const QStringList& keys = {});

} // namespace StatsSyncLogic
