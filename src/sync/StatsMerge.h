#pragma once

#include "sync/StatsStore.h"

#include <QDateTime>
#include <QList>
#include <QMap>

#include <optional>
#include <utility>

// How statistics documents written by different devices (and by older builds) make one view.
namespace StatsMerge {

// Per key and device the largest count and the latest launch time (negative counts read as 0);
// the clears joined per key; the applied ids of all, in order, the last 512 kept; the claims
// joined per key (meant for versions of one device's document).
StatsStore combine(const QList<StatsStore>& documents);

// What the library is shown, before claims: per device, the largest count any clear of the key
// saw is subtracted (never below 0); a device's launch time is shown only when the device has
// launches left and the time is after the key's latest clear. Every cleared key has an entry, so
// a reconcile can tell it was cleared. Claims are left out.
StatsStore visible(const StatsStore& combined);

// A claim as it counts in the view. Per key, of the claims made after the key's latest clear,
// only one counts: the largest (launches, then seconds, then device id), since every claim is a
// total over the same launches. Its device is shown
//   max(its count − its launches since, claimed − the others' counts) + its launches since
// (seconds alike), where the others' counts leave out what other claiming devices recorded since
// their claims. Claims below it wait until it is settled, then count against it.
struct Settlement {
    QString device;
    qint64 addOpens = 0;   // on top of the device's count in the view
    qint64 addSeconds = 0; // on top of its seconds
    std::optional<QDateTime> lastOpened;
};
// `devices`: every device's document by id; `view`: `visible` of all documents combined.
QMap<QString, Settlement> settlements(const StatsStore& view,
                                      const QList<std::pair<QString, StatsStore>>& devices);
// Whether a claim of `key` made at `at` is void: the key was cleared at or after it.
bool voided(const StatsStore& view, const QString& key, const QDateTime& at);

// The view of every device's document (by id) and older builds' files: `visible`, with the
// settlements of the claims added.
StatsStore view(const QList<std::pair<QString, StatsStore>>& devices, const QList<StatsStore>& olderBuilds);

// The view's entry of one key (none: no entry), worked out from that key's parts alone.
std::optional<GameCounters> entry(const QString& key, const QList<std::pair<QString, StatsStore>>& devices,
                                  const QList<StatsStore>& olderBuilds);

// The counters of every device but `device`.
GameCounters othersThan(const GameCounters& counters, const QString& device);

} // namespace StatsMerge
