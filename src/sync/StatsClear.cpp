/*
 * Joins two clears of one game and turns a clear into JSON and back; the per-device counts and the
 * time share one object.
 */
#include "sync/StatsClear.h"

#include "sync/GameCounters.h"
#include "sync/SyncJson.h"

#include <algorithm>

namespace {

// A device missing from `into` starts at 0, so a negative count of `other` enters as 0.
void joinLarger(QMap<QString, qint64>& into, const QMap<QString, qint64>& other)
{
    for (auto it = other.constBegin(); it != other.constEnd(); ++it)
        into[it.key()] = std::max(into.value(it.key(), 0), it.value());
}

} // namespace

void StatsClear::join(const StatsClear& other)
{
    // An invalid time gives way to the other's, valid or not; a valid one only moves later.
    if (!at.isValid() || (other.at.isValid() && other.at > at))
        at = other.at;
    joinLarger(openCounts, other.openCounts);
    joinLarger(playSeconds, other.playSeconds);
}

bool StatsClear::seesAnything() const
{
    const auto positive = [](qint64 value) { return value > 0; };
    return std::any_of(openCounts.cbegin(), openCounts.cend(), positive) ||
           std::any_of(playSeconds.cbegin(), playSeconds.cend(), positive);
}

QJsonObject StatsClear::toJson() const
{
    QJsonObject object = deviceCountsJson(openCounts, playSeconds);
    object.insert(QStringLiteral("at"), SyncJson::dateText(at));
    return object;
}

std::optional<StatsClear> StatsClear::fromJson(const QJsonObject& object, QString* error)
{
    // A clear without a readable time fails here, before its counts are looked at.
    const auto at = SyncJson::date(object, QStringLiteral("at"), error);
    if (!at)
        return std::nullopt;
    StatsClear clear{*at, {}, {}};
    if (!readDeviceCounts(object, clear.openCounts, clear.playSeconds, error))
        return std::nullopt;
    return clear;
}
