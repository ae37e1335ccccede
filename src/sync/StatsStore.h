#pragma once

#include "sync/GameCounters.h"
#include "sync/StatsClaim.h"
#include "sync/StatsClear.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <optional>

// A statistics document: counters per game sync key, the ids of the latest launch and play-time
// operations already counted (so a replay counts nothing twice), the clears recorded per key and
// the device's claims not yet settled. Each device writes its own; the view of all of them is
// built by StatsMerge. A clear is kept only for a key it saw counters of.
struct StatsStore {
    static constexpr qsizetype appliedLimit = 512;

    QMap<QString, GameCounters> games;
    std::optional<QStringList> applied; // absent until the first launch or play time
    QMap<QString, StatsClear> clears;   // written only when there are any
    QMap<QString, StatsClaim> claims;   // written only when there are any

    // Appends the id and keeps only the last `appliedLimit` ids.
    void markApplied(const QString& id);
    bool hasApplied(const QString& id) const;

    QJsonObject toJson() const;
    static std::optional<StatsStore> fromJson(const QJsonObject& object, QString* error);

    friend bool operator==(const StatsStore&, const StatsStore&) = default;
};
