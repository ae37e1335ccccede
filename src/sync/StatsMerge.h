#pragma once

#include "sync/StatsStore.h"

#include <QList>

// How statistics documents written by different devices (and by older builds) make one view.
namespace StatsMerge {

// Per key and device the largest count and the latest launch time (negative counts read as 0);
// the clears joined per key; the applied ids of all, in order, the last 512 kept.
StatsStore combine(const QList<StatsStore>& documents);

// What the library is shown: per device, the largest count any clear of the key saw is
// subtracted (never below 0) and launch times not after the key's latest clear are hidden. Every
// cleared key has an entry, so a reconcile can tell it was cleared.
StatsStore visible(const StatsStore& combined);

// The counters of every device but `device`.
GameCounters othersThan(const GameCounters& counters, const QString& device);

} // namespace StatsMerge
