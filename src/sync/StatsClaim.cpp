#include "sync/StatsClaim.h"

#include "sync/SyncJson.h"

#include <algorithm>

void StatsClaim::join(const StatsClaim& other)
{
    if (!at.isValid() || (other.at.isValid() && other.at > at))
        at = other.at;
    openCount = std::max(openCount, other.openCount);
    playSeconds = std::max(playSeconds, other.playSeconds);
    if (other.lastOpened && (!lastOpened || *other.lastOpened > *lastOpened))
        lastOpened = other.lastOpened;
    sinceOpens = std::max(sinceOpens, other.sinceOpens);
    sinceSeconds = std::max(sinceSeconds, other.sinceSeconds);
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
    return claim;
}
