#pragma once

#include "core/Game.h"

#include <QDateTime>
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

// `current` with the `chosen` games (matched by id) at no launches, no play time and no
// last-opened date. A launch or play time recorded since they were chosen counts after the
// reset, as it does in the shared statistics. Other games and fields stay as they are. Pure; any
// thread.
QList<Game> applied(QList<Game> current, const QList<Chosen>& chosen);

} // namespace LibraryStatsReset
