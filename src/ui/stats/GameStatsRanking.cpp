/*
 * Keeps a short list of the most played games and offers it as a flat list model. A change of the
 * library's games or of the sort mode rebuilds the whole list inside a model reset, so data() only
 * reads stored rows.
 */
#include "ui/stats/GameStatsRanking.h"

#include "library/GameLibraryManager.h"

#include <algorithm>
#include <vector>

GameStatsRanking::GameStatsRanking(GameLibraryManager& library, QObject* parent)
    : QAbstractListModel(parent), m_library(library)
{
    connect(&m_library, &GameLibraryManager::gamesChanged, this, &GameStatsRanking::rerank);
    rerank();
}

void GameStatsRanking::setSortMode(SortMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    rerank();
}

qint64 GameStatsRanking::valueOf(const Game& game, SortMode mode)
{
    return (mode == SortMode::mostPlayed ? game.openCount : game.totalPlayTimeSeconds).value_or(0);
}

QList<Game> GameStatsRanking::rank(const QList<Game>& games, SortMode mode, int limit)
{
    struct Entry {
        qint64 value;
        qsizetype index;
    };
    // The best so far, best first; a game joins after those of equal value, which came before it.
    std::vector<Entry> best;
    // One place more than the limit, because a game is inserted before the last one is dropped.
    best.reserve(std::size_t(limit) + 1);
    for (qsizetype i = 0; i < games.size(); ++i) {
        const qint64 value = valueOf(games[i], mode);
        // With a limit of 2 and values 5, 7, 5, 9, the list goes from 5 to 7, 5; the second 5 is
        // skipped as it does not beat the last; 9 then pushes the first 5 out.
        if (value <= 0 || (int(best.size()) == limit && value <= best.back().value))
            continue;
        const auto at = std::upper_bound(best.begin(), best.end(), value,
                                         [](qint64 v, const Entry& entry) { return v > entry.value; });
        best.insert(at, Entry{value, i});
        if (int(best.size()) > limit)
            best.pop_back();
    }
    QList<Game> ranked;
    ranked.reserve(qsizetype(best.size()));
    // Games are copied only now, so those that dropped out of the list cost no copy.
    for (const Entry& entry : best)
        ranked.append(games[entry.index]);
    return ranked;
}

void GameStatsRanking::rerank()
{
    beginResetModel();
    m_ranked = rank(m_library.games(), m_mode);
    endResetModel();
}

int GameStatsRanking::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_ranked.size());
}

QVariant GameStatsRanking::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_ranked.size())
        return {};
    const Game& game = m_ranked[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return game.titolo;
    case systemRole:
        return game.system;
    case idRole:
        return QVariant::fromValue(game.id);
    case valueRole:
        return valueOf(game, m_mode);
    default:
        return {};
    }
}
