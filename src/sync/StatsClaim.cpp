/*
 * Merges claims on play statistics, converts them to and from JSON, and answers whether a given
 * device's clear is already reflected in one. A claim carries counters, a time and optionally a
 * map from device to the latest clear taken in from it. That map is merged, written and read by
 * free functions which the claim's own methods call. An absent map means "not known" and differs
 * from an empty one throughout.
 */
#include "sync/StatsClaim.h"

#include "sync/SyncJson.h"

#include <QJsonArray>

#include <algorithm>

void joinSeen(StatsSeen& into, const StatsSeen& other)
{
    for (auto it = other.constBegin(); it != other.constEnd(); ++it) {
        // Indexing adds the device even when it has no clear time, so the result names the devices
        // of both maps; an invalid time never replaces a valid one.
        QDateTime& time = into[it.key()];
        if (it->isValid() && (!time.isValid() || *it > time))
            time = *it;
    }
}

void writeSeen(const StatsSeen& seen, QJsonObject& object)
{
    QJsonObject clears;
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
        if (it->isValid())
            clears.insert(it.key(), SyncJson::dateText(*it));
    }
    // Devices without a clear appear only in this list, so it must hold every key for `readSeen`
    // to restore them.
    object.insert(QStringLiteral("devices"), QJsonArray::fromStringList(seen.keys()));
    object.insert(QStringLiteral("clearsSeen"), clears);
}

std::optional<StatsSeen> readSeen(const QJsonObject& object, QString* error, bool* failed)
{
    *failed = false;
    if (!object.contains(QStringLiteral("devices")))
        return std::nullopt;
    const auto devices = SyncJson::stringList(object, QStringLiteral("devices"), error);
    const auto clears =
        devices ? SyncJson::dateMap(object, QStringLiteral("clearsSeen"), error) : std::nullopt;
    // `failed` separates malformed data from an absent map, as both return nullopt.
    if (!clears) {
        *failed = true;
        return std::nullopt;
    }
    StatsSeen seen;
    for (const QString& device : *devices)
        seen.insert(device, clears->value(device));
    return seen;
}

void StatsClaim::join(const StatsClaim& other)
{
    if (!at.isValid() || (other.at.isValid() && other.at > at))
        at = other.at;
    // Maxima, not sums: joining 5 and 3 opens gives 5, and joining the same claim again changes
    // nothing.
    openCount = std::max(openCount, other.openCount);
    playSeconds = std::max(playSeconds, other.playSeconds);
    if (other.lastOpened && (!lastOpened || *other.lastOpened > *lastOpened))
        lastOpened = other.lastOpened;
    sinceOpens = std::max(sinceOpens, other.sinceOpens);
    sinceSeconds = std::max(sinceSeconds, other.sinceSeconds);
    if (!other.seen)
        return;
    if (!seen)
        seen = StatsSeen();
    joinSeen(*seen, *other.seen);
}

bool StatsClaim::tookIn(const QString& device, const QDateTime& clearAt) const
{
    if (!seen)
        return clearAt < at;
    const auto time = seen->constFind(device);
    // An equal time counts as taken in: with 10:00 seen, a clear at 10:00 gives true and one at
    // 10:01 false. Without a map, a clear exactly at `at` gives false.
    return time != seen->constEnd() && time->isValid() && !(clearAt > *time);
}

QJsonObject StatsClaim::toJson() const
{
    QJsonObject o{{QStringLiteral("at"), SyncJson::dateText(at)},
                  {QStringLiteral("openCount"), openCount},
                  {QStringLiteral("playSeconds"), playSeconds},
                  {QStringLiteral("sinceOpens"), sinceOpens},
                  {QStringLiteral("sinceSeconds"), sinceSeconds}};
    if (lastOpened)
        o.insert(QStringLiteral("lastOpened"), SyncJson::dateText(*lastOpened));
    if (seen)
        writeSeen(*seen, o);
    return o;
}

std::optional<StatsClaim> StatsClaim::fromJson(const QJsonObject& object, QString* error)
{
    using namespace SyncJson;
    StatsClaim claim;
    const auto at = date(object, QStringLiteral("at"), error);
    const auto opens = at ? integer(object, QStringLiteral("openCount"), error) : std::nullopt;
    const auto seconds = opens ? integer(object, QStringLiteral("playSeconds"), error) : std::nullopt;
    const auto sinceOpens = seconds ? integer(object, QStringLiteral("sinceOpens"), error) : std::nullopt;
    const auto sinceSeconds =
        sinceOpens ? integer(object, QStringLiteral("sinceSeconds"), error) : std::nullopt;
    // Each read runs only if the one before succeeded, so testing the last covers all five.
    if (!sinceSeconds)
        return std::nullopt;
    claim.at = *at;
    claim.openCount = *opens;
    claim.playSeconds = *seconds;
    claim.sinceOpens = *sinceOpens;
    claim.sinceSeconds = *sinceSeconds;
    if (object.contains(QStringLiteral("lastOpened"))) {
        claim.lastOpened = date(object, QStringLiteral("lastOpened"), error);
        if (!claim.lastOpened)
            return std::nullopt;
    }
    bool failed = false;
    claim.seen = readSeen(object, error, &failed);
    if (failed)
        return std::nullopt;
    return claim;
}
