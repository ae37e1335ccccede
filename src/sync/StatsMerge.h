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

// What the library is shown of documents combined: per device, the largest count any clear of
// the key saw is subtracted (never below 0); a device's launch time is shown only when the device
// has launches left. Every cleared key has an entry, so a reconcile can tell it was cleared.
StatsStore visible(const StatsStore& combined);

// A claim as it counts. Per key only one claim counts: the largest (launches, then seconds, then
// device id), since every claim is a total over the same launches. It stands for its device's
// launches before it, worked out on the counts as the documents hold them (before any clear):
//   taken(own) + max(0, claimed − Σ others max(0, count − taken(other)))
// where taken(d) is the largest count of d that a clear the claiming library had taken in saw,
// and an other claiming device's count leaves out what it recorded since its claim. Its device's
// count is the larger of that and its count less its launches since, plus those launches (seconds
// alike); the clears then hide what they saw as for any count, so a clear the library had not
// taken in hides what it saw of the claim and never what was recorded after it. Claims below it
// wait until it is settled, then count against it.
struct Settlement {
    QString device;
    qint64 opens = 0;   // the device's count, as the documents hold counts
    qint64 seconds = 0; // its seconds
    std::optional<QDateTime> lastOpened;
};
// `combined`: `combine` of every document; `devices`: every device's document by id;
// `olderBuilds`: older builds' files, whose clears count as taken in.
QMap<QString, Settlement> settlements(const StatsStore& combined,
                                      const QList<std::pair<QString, StatsStore>>& devices,
                                      const QList<StatsStore>& olderBuilds);

// The view of every device's document (by id) and older builds' files: `visible` of them
// combined, each claim's device counted as its settlement says.
StatsStore view(const QList<std::pair<QString, StatsStore>>& devices, const QList<StatsStore>& olderBuilds);

// The view's entry of one key (none: no entry), worked out from that key's parts alone.
std::optional<GameCounters> entry(const QString& key, const QList<std::pair<QString, StatsStore>>& devices,
                                  const QList<StatsStore>& olderBuilds);

} // namespace StatsMerge
