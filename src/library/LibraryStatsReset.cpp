/*
 * Takes the launch statistics recorded in a snapshot back out of games, keeping launches counted
 * after the snapshot was made. `applied` looks each game up by id among the snapshots and runs
 * `reset` on those found; the other games pass through unchanged. Counts are subtracted, not
 * simply zeroed, so the snapshot must be taken before the reset.
 */
#include "library/LibraryStatsReset.h"

#include <QHash>

#include <algorithm>

LibraryStatsReset::Chosen LibraryStatsReset::Chosen::of(const Game& game)
{
    Chosen chosen;
    chosen.id = game.id;
    chosen.openCount = game.openCount;
    chosen.totalPlayTimeSeconds = game.totalPlayTimeSeconds;
    chosen.lastOpened = game.lastOpened;
    chosen.system = game.system;
    chosen.titolo = game.titolo;
    chosen.canonicalTitle = game.canonicalTitle;
    chosen.rom = game.rom;
    return chosen;
}

// Fields the snapshot does not hold keep their defaults, so the result is no full copy of the
// game.
Game LibraryStatsReset::Chosen::keyed() const
{
    Game game;
    game.id = id;
    game.system = system;
    game.titolo = titolo;
    game.canonicalTitle = canonicalTitle;
    game.rom = rom;
    game.openCount = openCount;
    game.totalPlayTimeSeconds = totalPlayTimeSeconds;
    game.lastOpened = lastOpened;
    return game;
}

QHash<QUuid, qsizetype> LibraryStatsReset::positions(const QList<Chosen>& chosen)
{
    QHash<QUuid, qsizetype> found;
    found.reserve(chosen.size());
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        // `insert` would replace the earlier position; with this check the first snapshot of a
        // repeated id wins.
        if (!found.contains(chosen.at(i).id))
            found.insert(chosen.at(i).id, i);
    }
    return found;
}

// Returns false when nothing had to change. A missing count reads as zero but is still written as
// 0, which counts as a change.
bool LibraryStatsReset::reset(Game& game, const Chosen& chosen)
{
    const qint64 opens = game.openCount.value_or(0);
    const qint64 seconds = game.totalPlayTimeSeconds.value_or(0);
    // A launch since the choice was counted by the shared statistics on top of the chosen
    // launches when it came before the clear, or alone when the clear had taken them already:
    // then its count is no more than the chosen one, and is kept whole.
    const bool launchedSince = game.lastOpened && game.lastOpened != chosen.lastOpened;
    const qint64 opensSince = opens - chosen.openCount.value_or(0);
    // With 5 opens chosen, 7 now keeps 2; 1 now keeps 1 if the date differs, else 0.
    const qint64 keptOpens = launchedSince && opensSince < 1 ? opens : std::max<qint64>(0, opensSince);
    const qint64 keptSeconds = std::max<qint64>(0, seconds - chosen.totalPlayTimeSeconds.value_or(0));
    const bool keepsDate = launchedSince;
    if (game.openCount == keptOpens && game.totalPlayTimeSeconds == keptSeconds &&
        (keepsDate || !game.lastOpened))
        return false;
    game.openCount = keptOpens;
    game.totalPlayTimeSeconds = keptSeconds;
    if (!keepsDate)
        game.lastOpened.reset();
    return true;
}

QList<Game> LibraryStatsReset::applied(QList<Game> current, const QList<Chosen>& chosen)
{
    const QHash<QUuid, qsizetype> found = positions(chosen);
    for (qsizetype i = 0; i < current.size(); ++i) {
        const auto at = found.constFind(current.at(i).id);
        // Only a match uses the non-const `[]`, which detaches a shared list, so the caller's copy
        // stays as it was.
        if (at != found.constEnd())
            reset(current[i], chosen.at(*at));
    }
    return current;
}
