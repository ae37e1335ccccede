/*
 * Adds up a game's per-device statistics, finds its latest opening and converts them to and from
 * JSON. The launch counts and play seconds go through one pair of free functions, and GameCounters
 * adds the opening dates to what they write and read. Totals are folded with saturatingAdd, so
 * huge values stop at the limit instead of wrapping.
 */
#include "sync/GameCounters.h"

#include "sync/SyncJson.h"

#include <limits>

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which
    // limit was passed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the
    // minimum.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

QJsonObject deviceCountsJson(const QMap<QString, qint64>& openCounts,
                             const QMap<QString, qint64>& playSeconds)
{
    return {
        {QStringLiteral("openCounts"), SyncJson::integerObject(openCounts)},
        {QStringLiteral("playSeconds"), SyncJson::integerObject(playSeconds)},
    };
}

bool readDeviceCounts(const QJsonObject& object, QMap<QString, qint64>& openCounts,
                      QMap<QString, qint64>& playSeconds, QString* error)
{
    auto opens = SyncJson::integerMap(object, QStringLiteral("openCounts"), error);
    if (!opens)
        return false;
    auto seconds = SyncJson::integerMap(object, QStringLiteral("playSeconds"), error);
    if (!seconds)
        return false;
    // Assigned only after both maps were read, so a failure leaves the caller's maps as they were.
    openCounts = std::move(*opens);
    playSeconds = std::move(*seconds);
    return true;
}

namespace {

qint64 total(const QMap<QString, qint64>& values)
{
    qint64 sum = 0;
    // Held at the limit at each step, not at the end, so a negative value after the limit is
    // reached counts down from it.
    for (const qint64 v : values)
        sum = saturatingAdd(sum, v);
    return sum;
}

} // namespace

qint64 GameCounters::totalOpenCount() const
{
    return total(openCounts);
}

qint64 GameCounters::totalPlaySeconds() const
{
    return total(playSeconds);
}

std::optional<QDateTime> GameCounters::latestOpened() const
{
    std::optional<QDateTime> latest;
    for (const QDateTime& time : lastOpened) {
        if (!latest || time > *latest)
            latest = time;
    }
    return latest;
}

QJsonObject GameCounters::toJson() const
{
    QJsonObject dates;
    for (auto it = lastOpened.constBegin(); it != lastOpened.constEnd(); ++it)
        dates.insert(it.key(), SyncJson::dateText(it.value()));
    QJsonObject object = deviceCountsJson(openCounts, playSeconds);
    object.insert(QStringLiteral("lastOpened"), dates);
    return object;
}

std::optional<GameCounters> GameCounters::fromJson(const QJsonObject& object, QString* error)
{
    GameCounters counters;
    if (!readDeviceCounts(object, counters.openCounts, counters.playSeconds, error))
        return std::nullopt;
    auto dates = SyncJson::dateMap(object, QStringLiteral("lastOpened"), error);
    if (!dates)
        return std::nullopt;
    counters.lastOpened = std::move(*dates);
    return counters;
}
