#pragma once

#include "core/Game.h"
#include "sync/GameCounters.h"
#include "sync/StatsOperation.h"
#include "sync/StatsStore.h"

#include <QList>
#include <QMap>

#include <optional>
#include <utility>

// How the library's play statistics and the statistics of all devices are brought into line.
namespace StatsSyncLogic {

// What this device contributes from its library when its own statistics are not on disk.
enum class Seeding {
    none,         // its own file (or the local copy of it) is there: nothing
    localHistory, // its first reconcile: every played game's counters
    lostOwnData,  // its own data was lost after that: the library's counters, as claims
    lostCopy,     // it was lost but its file is there (kept or put back by the sync tool): the
                  // library's counters that show more than the store, as claims
};

// The library's counters of every played game under `deviceID`, by sync key (the later game of a
// key wins). `keys`: the games' sync keys (SyncKeyList::of), or empty to work them out here.
QMap<QString, GameCounters> seed(const QList<Game>& games, const QString& deviceID,
                                 const QStringList& keys = {});

// Those of the library's counters that hold more launches or seconds than `view` shows.
QMap<QString, GameCounters> beyond(const QMap<QString, GameCounters>& counters, const StatsStore& view);

// A re-seed after this device lost its own statistics is made a claim (StatsClaim), since the
// library's counters hold the other devices' launches too: `claimsOf` gives the claims of
// `counters` (the library's counters under `deviceID`), with what the library had taken in
// (`seen`, none when unknown), counting as launches since the claim what `own` holds of this
// device. The view counts a claim as StatsMerge::settlements says.
QMap<QString, StatsClaim> claimsOf(const QMap<QString, GameCounters>& counters, const QString& deviceID,
                                   const QDateTime& at, const StatsStore& own,
                                   const std::optional<StatsSeen>& seen = std::nullopt);
// What a view of these documents (every device's, by id) takes in: each device, with the time of
// the latest clear its document holds.
StatsSeen seenIn(const QList<std::pair<QString, StatsStore>>& devices);

// Once another device is seen, this device settles the claims of its document `own` that count
// (as the counters they come to) whose library's devices can all be seen; a claim below another
// device's waits for that one. `devices`: every device's document by id, `own` included.
StatsOperation::Seed settle(const StatsStore& own, const QString& deviceID,
                            const QList<std::pair<QString, StatsStore>>& devices,
                            const QList<StatsStore>& olderBuilds);

// The clear of `keys` (ascending) at `at`, with, per key, the counters it sees of every device:
// this device's document `own` and the other devices' and older builds' documents, a claim that
// counts as what it comes to. A key of which nothing is seen is left out, unless `own` is none
// (this device's counters are then taken as they stand when the clear is applied).
StatsOperation::Clear clearOf(const QStringList& keys, const QDateTime& at,
                              const std::optional<StatsStore>& own, const QString& deviceID,
                              const QList<std::pair<QString, StatsStore>>& others,
                              const QList<StatsStore>& olderBuilds);

// The counters `deviceID` holds in these documents (older builds' shared files), largest first
// wins; a device finding itself there takes them over as its own data.
QMap<QString, GameCounters> ownCounters(const QList<StatsStore>& documents, const QString& deviceID);

// The games, same order, with the view's totals for every game it has an entry for; a cleared
// game without a launch since shows no last-opened time. Works on the list in place: only a game
// whose counters change is written to (a shared list is copied then, once). `keys` as for `seed`.
QList<Game> apply(QList<Game> games, const StatsStore& view, const QStringList& keys = {});

} // namespace StatsSyncLogic
