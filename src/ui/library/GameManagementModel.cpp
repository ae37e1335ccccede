/*
 * Offers the listed games of a GameManagementState to Qt views, with its own list of ids standing
 * for the rows already announced. Each listedChanged signal, after a search edit or a library
 * change, is turned into an insertion, a removal, a reset or no row change at all, using the
 * comparison from GameListModel. Rows of changed games are refreshed afterwards.
 */
#include "ui/library/GameManagementModel.h"

#include "ui/library/GameItemRowState.h"
#include "ui/library/GameListModel.h"
#include "ui/library/GameManagementState.h"

#include <QSet>

GameManagementModel::GameManagementModel(GameManagementState& state, QObject* parent)
    : QAbstractListModel(parent), m_state(state), m_ids(state.listedIDs())
{
    connect(&m_state, &GameManagementState::listedChanged, this, &GameManagementModel::listedChanged);
}

int GameManagementModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant GameManagementModel::data(const QModelIndex& index, int role) const
{
    // The state's list may already be the next one while rows are inserted or removed.
    if (!index.isValid() || index.row() >= m_ids.size() || index.row() >= m_state.listedCount())
        return {};
    // The row counts within the filtered list; listedGame translates it into the game's place in
    // the library.
    const Game& game = m_state.listedGame(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return game.titolo;
    case gameIDRole:
        return m_ids.at(index.row());
    case coreRole:
        return game.core;
    case cdGameRole:
        return GameItemRowState::isCDGame(game);
    default:
        return {};
    }
}

int GameManagementModel::rowOf(const QUuid& id) const
{
    return int(m_ids.indexOf(id));
}

void GameManagementModel::listedChanged(const GameListChange& change)
{
    QList<QUuid> ids = m_state.listedIDs();
    if (ids != m_ids) {
        const GameListModel::RowBlock block = GameListModel::changedBlock(m_ids, ids);
        // The second test also catches a list that was empty before, as 0 >= 0 holds, so the first
        // games to appear come as a reset.
        if ((block.removed > 0 && block.inserted > 0) || block.removed >= m_ids.size()) {
            beginResetModel();
            m_ids = std::move(ids);
            endResetModel();
            return;
        }
        // From A, B, C to A, C the block is first 1, removed 1, so rows 1 to 1 go. The ids are
        // swapped between begin and end, where Qt allows the row count to change.
        if (block.removed > 0) {
            beginRemoveRows({}, int(block.first), int(block.first + block.removed - 1));
            m_ids = std::move(ids);
            endRemoveRows();
        } else {
            beginInsertRows({}, int(block.first), int(block.first + block.inserted - 1));
            m_ids = std::move(ids);
            endInsertRows();
        }
    }
    // A search edit sends an empty change and ends here, since it alters which games are listed
    // but not the games.
    if (change.changed.isEmpty())
        return;
    const QSet<QUuid> changed(change.changed.cbegin(), change.changed.cend());
    for (int row = 0; row < m_ids.size(); ++row)
        if (changed.contains(m_ids.at(row)))
            emit dataChanged(index(row), index(row));
}
