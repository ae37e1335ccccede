#include "ui/library/GameListModel.h"

#include "ui/library/BrowserModel.h"

#include <QSet>

GameListModel::GameListModel(BrowserModel& browser, QObject* parent)
    : QAbstractListModel(parent), m_browser(browser), m_ids(browser.displayedIDs())
{
    connect(&m_browser, &BrowserModel::displayedGamesChanged, this, &GameListModel::displayedGamesChanged);
}

int GameListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant GameListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_browser.displayedGame(index.row()).titolo;
    case gameIDRole:
        return m_ids.at(index.row());
    case romPathRole:
        return m_browser.displayedGame(index.row()).rom;
    default:
        return {};
    }
}

int GameListModel::rowOf(const QUuid& id) const
{
    return int(m_ids.indexOf(id));
}

void GameListModel::displayedGamesChanged(const GameListChange& libraryChange)
{
    QList<QUuid> ids = m_browser.displayedIDs();
    if (ids != m_ids) {
        beginResetModel();
        m_ids = std::move(ids);
        endResetModel();
        return;
    }
    if (libraryChange.changed.isEmpty())
        return;
    // One pass over the rows, however many games changed.
    const QSet<QUuid> changed(libraryChange.changed.cbegin(), libraryChange.changed.cend());
    for (int row = 0; row < m_ids.size(); ++row)
        if (changed.contains(m_ids.at(row)))
            emit dataChanged(index(row), index(row));
}
