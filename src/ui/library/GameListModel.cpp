/*
 * Offers the browser's displayed games to Qt views, keeping its own list of ids as the rows the
 * views have been told about. On each change it compares that list with the browser's new one and
 * announces an insertion, a removal or a reset, then refreshes the rows of changed games. Titles
 * and ROM paths are not kept here but read from the browser whenever a view asks.
 */
#include "ui/library/GameListModel.h"

#include "ui/library/BrowserModel.h"

#include <QSet>

#include <algorithm>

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
    // The browser's list may already be the next one while rows are inserted or removed.
    if (!index.isValid() || index.row() >= m_ids.size() || index.row() >= m_browser.displayedCount())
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

// From A, B, C, D to A, D the common start is 1 and the common end is 1, giving first 1, removed
// 2, inserted 0. The end may only use what the start left over, so no row of the shorter list is
// counted twice.
GameListModel::RowBlock GameListModel::changedBlock(const QList<QUuid>& before, const QList<QUuid>& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    return {head, before.size() - head - tail, after.size() - head - tail};
}

int GameListModel::rowOf(const QUuid& id) const
{
    return int(m_ids.indexOf(id));
}

void GameListModel::displayedGamesChanged(const GameListChange& libraryChange)
{
    QList<QUuid> ids = m_browser.displayedIDs();
    if (ids != m_ids) {
        const RowBlock block = changedBlock(m_ids, ids);
        // False when the old list was empty or none of its rows survive; both cases reset the
        // model.
        const bool rowsStay = block.removed < m_ids.size();
        if ((block.removed > 0 && block.inserted > 0) || !rowsStay) {
            beginResetModel();
            m_ids = std::move(ids);
            endResetModel();
            return;
        }
        // Rows added or taken away in one place beside rows that stay: those keep their rows,
        // selection and scroll.
        if (block.removed > 0) {
            // Qt expects the last row inclusive, hence the -1, and the ids may change only between
            // the begin and end calls, because rowCount reads them.
            beginRemoveRows({}, int(block.first), int(block.first + block.removed - 1));
            m_ids = std::move(ids);
            endRemoveRows();
        } else {
            beginInsertRows({}, int(block.first), int(block.first + block.inserted - 1));
            m_ids = std::move(ids);
            endInsertRows();
        }
    }
    if (libraryChange.changed.isEmpty())
        return;
    // One pass over the rows, however many games changed.
    const QSet<QUuid> changed(libraryChange.changed.cbegin(), libraryChange.changed.cend());
    // The ids are the new ones by now, so the row numbers fit what the views hold after an
    // insertion or removal.
    for (int row = 0; row < m_ids.size(); ++row)
        if (changed.contains(m_ids.at(row)))
            emit dataChanged(index(row), index(row));
}
