#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// What a library had taken in of the shared statistics: per device whose file it had read, the
// time of the latest clear of that device it had taken in (invalid: none).
using StatsSeen = QMap<QString, QDateTime>;
// Adds `other`'s devices to `into`, each with the later of the two times.
void joinSeen(StatsSeen& into, const StatsSeen& other);
// Written as "devices" (the ids) and "clearsSeen" (id to time, where there is one) into `object`.
void writeSeen(const StatsSeen& seen, QJsonObject& object);
// Read back from `object`; none, without an error, when it has no "devices".
std::optional<StatsSeen> readSeen(const QJsonObject& object, QString* error, bool* failed);

// A re-seed of a device that found its own statistics gone: what the library showed for a game
// (its totals over every device) then, what it had taken in to show that, and what this device
// recorded since. It stays in the device's own document, visible to the others, until it is
// settled into counters.
struct StatsClaim {
    QDateTime at;
    qint64 openCount = 0;
    qint64 playSeconds = 0;
    std::optional<QDateTime> lastOpened = std::nullopt;
    qint64 sinceOpens = 0;
    qint64 sinceSeconds = 0;
    // None in a claim of an earlier build, which knew only its time.
    std::optional<StatsSeen> seen = std::nullopt;

    // Whether the library had taken in the clear that `device`'s document holds, made at `clearAt`.
    bool tookIn(const QString& device, const QDateTime& clearAt) const;

    // Two versions of one claim: the larger values.
    void join(const StatsClaim& other);

    QJsonObject toJson() const;
    static std::optional<StatsClaim> fromJson(const QJsonObject& object, QString* error);

    friend bool operator==(const StatsClaim&, const StatsClaim&) = default;
};
