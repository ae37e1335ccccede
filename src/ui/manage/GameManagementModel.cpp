/*
 * Turns the state's filtered games into list rows. The base class holds the row ids, while title,
 * core and badge are read from the state whenever a view asks, so nothing about a game is cached
 * here.
 */
#include "ui/manage/GameManagementModel.h"

#include "ui/manage/GameItemRowState.h"
#include "ui/manage/GameManagementState.h"

GameManagementModel::GameManagementModel(GameManagementState& state, QObject* parent)
    : GameRowsModel(state.listedIDs(), parent), m_state(state)
{
    connect(&m_state, &GameManagementState::listedChanged, this, &GameManagementModel::listedChanged);
}

QVariant GameManagementModel::data(const QModelIndex& index, int role) const
{
    // The state's list may already be the next one while rows are inserted or removed.
    if (!index.isValid() || index.row() >= ids().size() || index.row() >= m_state.listedCount())
        return {};
    const Game& game = m_state.listedGame(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return game.titolo;
    case gameIDRole:
        return ids().at(index.row());
    case coreRole:
        return game.core;
    case cdGameRole:
        return GameItemRowState::showsCDBadge(game);
    case badgeRole:
        return GameItemRowState::badgeText(game);
    default:
        return {};
    }
}

void GameManagementModel::listedChanged(const GameListChange& change)
{
    // The state has already replaced its list when this runs, so listedIDs() gives the new order
    // and change tells how it came about.
    follow(m_state.listedIDs(), change);
}
