#pragma once

#include "core/Game.h"
#include "sync/GameCounters.h"
#include "sync/StatsStore.h"
#include "sync/SyncFileState.h"

#include <QList>
#include <QMap>

// How the library's play statistics and the shared statistics store are brought into line.
namespace StatsSyncLogic {

struct Result {
    QList<Game> games;                // same order, counters possibly taken from the store
    QMap<QString, GameCounters> seed; // what this machine contributes, by sync key
};

// With a valid store the store's totals win for every game it has an entry for. Games it lacks
// keep their counters, and on this machine's first reconcile (not `bootstrapped`) they are
// offered as a seed so their history is not lost. With any other store state the games stay
// as they are and every played or launched game is offered.
Result reconcile(const QList<Game>& games, const StatsStore& store, SyncFileStateKind state,
                 const QString& deviceID, bool bootstrapped);

} // namespace StatsSyncLogic
