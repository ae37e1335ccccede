#pragma once

#include "core/Game.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace LibraryStatsReset {

// A game chosen for a reset: its statistics as they were when chosen, then what its shared key
// is made of. Small, so a whole library is chosen on the GUI thread without sharing its list.
struct Chosen {
    QUuid id;
    std::optional<qint64> openCount;
    std::optional<qint64> totalPlayTimeSeconds;
    std::optional<QDateTime> lastOpened;
    QString system;
    QString titolo;
    std::optional<QString> canonicalTitle;
    QString rom;

    // The game's id, statistics and what its shared key is made of.
    static Chosen of(const Game& game);
    // A game holding what its shared statistics key is made of and its statistics.
    Game keyed() const;
};

// Where each chosen game stands in `chosen`, by id (the first of an id). Any thread.
QHash<QUuid, qsizetype> positions(const QList<Chosen>& chosen);

// `game`, as `chosen` was chosen from, at no launches, no play time and no last-opened date; a
// launch or play time recorded since it was chosen counts after the reset, as it does in the
// shared statistics. Other fields stay. False when it was so already. Pure.
bool reset(Game& game, const Chosen& chosen);

// `current` with the `chosen` games (matched by id) `reset`; other games stay as they are. Pure;
// any thread.
QList<Game> applied(QList<Game> current, const QList<Chosen>& chosen);

} // namespace LibraryStatsReset
