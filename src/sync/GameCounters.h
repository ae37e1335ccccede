#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// The shared statistics of one game, per device id.
struct GameCounters {
    QMap<QString, qint64> openCounts;
    QMap<QString, qint64> playSeconds;
    QMap<QString, QDateTime> lastOpened;

    // Sums over all devices (saturating at the 64-bit limits).
    qint64 totalOpenCount() const;
    qint64 totalPlaySeconds() const;
    // The latest time of any device, or none.
    std::optional<QDateTime> latestOpened() const;

    QJsonObject toJson() const;
    static std::optional<GameCounters> fromJson(const QJsonObject& object, QString* error);

    friend bool operator==(const GameCounters&, const GameCounters&) = default;
};

// a + b, held at the 64-bit limits instead of wrapping.
qint64 saturatingAdd(qint64 a, qint64 b);

// The per-device launch counts and play seconds as the statistics documents hold them, under
// "openCounts" and "playSeconds".
QJsonObject deviceCountsJson(const QMap<QString, qint64>& openCounts,
                             const QMap<QString, qint64>& playSeconds);
// Reads them back; false, with `error` set, when either is missing or malformed.
bool readDeviceCounts(const QJsonObject& object, QMap<QString, qint64>& openCounts,
                      QMap<QString, qint64>& playSeconds, QString* error);
