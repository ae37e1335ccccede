/*
 * Keeps a scan's games as a list of pointers, some into the library's list and some into a shared
 * deque of games made by the scan. A parallel list of flags tells the two apart, so both must
 * change together.
 */
#include "scanning/ScannedGames.h"

ScannedGames::ScannedGames(QList<Game> games)
{
    m_games.reserve(std::size_t(games.size()));
    m_made.reserve(std::size_t(games.size()));
    for (Game& game : games)
        appendMade(std::move(game));
}

void ScannedGames::appendKnown(const Game& game)
{
    m_games.push_back(&game);
    m_made.push_back(false);
}

void ScannedGames::appendMade(Game game)
{
    // A deque keeps its elements in place as it grows.
    m_games.push_back(&m_madeGames->emplace_back(std::move(game)));
    m_made.push_back(true);
}

void ScannedGames::reorder(const std::vector<qsizetype>& positions)
{
    // Only pointers and flags are rearranged. A made game left out of the positions stays in the
    // deque.
    std::vector<const Game*> games;
    std::vector<bool> made;
    games.reserve(positions.size());
    made.reserve(positions.size());
    for (const qsizetype at : positions) {
        games.push_back(m_games[std::size_t(at)]);
        made.push_back(m_made[std::size_t(at)]);
    }
    m_games = std::move(games);
    m_made = std::move(made);
}

Game ScannedGames::take(qsizetype i)
{
    const std::size_t at = std::size_t(i);
    // A library game is never moved from, as it belongs to the caller's list; a use count above 1
    // means a copy still reads the deque.
    if (m_made[at] && m_madeGames.use_count() == 1)
        return std::move(*const_cast<Game*>(m_games[at]));
    return *m_games[at];
}

QList<Game> ScannedGames::toList() const
{
    QList<Game> games;
    games.reserve(size());
    for (const Game* game : m_games)
        games.append(*game);
    return games;
}
