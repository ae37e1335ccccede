#pragma once

#include "sync/GameCounters.h"
#include "sync/StatsStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QStringList>

#include <optional>
#include <variant>

// One change to the shared statistics. Launches and play times carry a unique id that the
// store remembers; clears and seeds can be replayed freely.
struct StatsOperation {
    using Store = StatsStore;

    struct Launch {
        QString id;
        QString key;
        QString device;
        QDateTime at;
        friend bool operator==(const Launch&, const Launch&) = default;
    };
    struct Playtime {
        QString id;
        QString key;
        QString device;
        qint64 seconds = 0;
        friend bool operator==(const Playtime&, const Playtime&) = default;
    };
    // Clears these games on every device: records, per key, its time and the per-device
    // counters it saw (`seen`, whose `lastOpened` stays empty). A key the clear saw nothing of
    // is not kept. A claim of the keys stays: the clear hides what it saw of it. A clear without
    // a time comes from an older journal and only forgets this device's own counters and claims.
    struct Clear {
        QStringList keys;
        std::optional<QDateTime> at = std::nullopt;
        QMap<QString, GameCounters> seen = {};
        friend bool operator==(const Clear&, const Clear&) = default;
    };
    // Counters one machine contributes; per device the larger value wins. It may also make
    // claims of this device (`claims`) and drop claims it settled (`settled`), which readers that
    // know only `counters` pass over.
    struct Seed {
        QMap<QString, GameCounters> counters;
        QMap<QString, StatsClaim> claims = {};
        QStringList settled = {};
        bool isEmpty() const { return counters.isEmpty() && claims.isEmpty() && settled.isEmpty(); }
        friend bool operator==(const Seed&, const Seed&) = default;
    };

    std::variant<Launch, Playtime, Clear, Seed> value;

    void apply(StatsStore& store) const;

    // {"launch": {...}}: exactly one member named after the case.
    QJsonObject toJson() const;
    static std::optional<StatsOperation> fromJson(const QJsonValue& value, QString* error);

    friend bool operator==(const StatsOperation&, const StatsOperation&) = default;
};
