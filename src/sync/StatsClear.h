#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// A clear of one game's statistics: when it happened and, per device, the launches and seconds
// it saw. Those are subtracted from the device's counters and the launch times up to `at` are
// hidden, so launches made after the clear still count wherever they were recorded.
struct StatsClear {
    QDateTime at;
    QMap<QString, qint64> openCounts;
    QMap<QString, qint64> playSeconds;

    // The later time and, per device, the larger count of the two clears.
    void join(const StatsClear& other);
    // Whether it saw any launch or second: a clear that saw nothing hides nothing and is not kept.
    bool seesAnything() const;

    QJsonObject toJson() const;
    static std::optional<StatsClear> fromJson(const QJsonObject& object, QString* error);

    friend bool operator==(const StatsClear&, const StatsClear&) = default;
};
