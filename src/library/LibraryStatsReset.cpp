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

QList<Game> LibraryStatsReset::applied(QList<Game> current, const QList<Chosen>& chosen)
{
    QHash<QUuid, qsizetype> positions;
    positions.reserve(chosen.size());
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        if (!positions.contains(chosen.at(i).id))
            positions.insert(chosen.at(i).id, i);
    }
    for (qsizetype i = 0; i < current.size(); ++i) {
        const auto found = positions.constFind(current.at(i).id);
        if (found == positions.constEnd())
            continue;
        const Chosen& before = chosen.at(*found);
        Game& g = current[i];
        g.openCount = std::max<qint64>(0, g.openCount.value_or(0) - before.openCount.value_or(0));
        g.totalPlayTimeSeconds =
            std::max<qint64>(0, g.totalPlayTimeSeconds.value_or(0) - before.totalPlayTimeSeconds.value_or(0));
        if (g.lastOpened == before.lastOpened)
            g.lastOpened.reset();
    }
    return current;
}
