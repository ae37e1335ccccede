#pragma once

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// A re-seed kept back while no other device could be seen: what the library showed for a game
// (its totals over every device) when this device found its own statistics gone, and what this
// device recorded since. It stays in the device's own document, visible to the others, until it
// is settled into counters.
struct StatsClaim {
    QDateTime at;
    qint64 openCount = 0;
    qint64 playSeconds = 0;
    std::optional<QDateTime> lastOpened = std::nullopt;
    qint64 sinceOpens = 0;
    qint64 sinceSeconds = 0;

    // Two versions of one claim: the larger values.
    void join(const StatsClaim& other);

    QJsonObject toJson() const;
    static std::optional<StatsClaim> fromJson(const QJsonObject& object, QString* error);

    friend bool operator==(const StatsClaim&, const StatsClaim&) = default;
};
