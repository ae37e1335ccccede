#include "sync/GameCounters.h"

#include "sync/SyncJson.h"

#include <limits>

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

namespace {

qint64 total(const QMap<QString, qint64>& values)
{
    qint64 sum = 0;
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
    return {
        {QStringLiteral("lastOpened"), dates},
        {QStringLiteral("openCounts"), SyncJson::integerObject(openCounts)},
        {QStringLiteral("playSeconds"), SyncJson::integerObject(playSeconds)},
    };
}

std::optional<GameCounters> GameCounters::fromJson(const QJsonObject& object, QString* error)
{
    auto opens = SyncJson::integerMap(object, QStringLiteral("openCounts"), error);
    if (!opens)
        return std::nullopt;
    auto seconds = SyncJson::integerMap(object, QStringLiteral("playSeconds"), error);
    if (!seconds)
        return std::nullopt;
    auto dates = SyncJson::dateMap(object, QStringLiteral("lastOpened"), error);
    if (!dates)
        return std::nullopt;
    return GameCounters{std::move(*opens), std::move(*seconds), std::move(*dates)};
}
