/*
 * Holds the ids behind a list model and turns each new id list into one notice that views can
 * follow, an insertion, a removal or a full reset, with refreshes for changed games where no reset
 * was needed.
 */
#include "ui/GameRowsModel.h"

#include <QSet>

#include <algorithm>

GameRowsModel::GameRowsModel(QList<QUuid> ids, QObject* parent)
    : QAbstractListModel(parent), m_ids(std::move(ids))
{
}

int GameRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int GameRowsModel::rowOf(const QUuid& id) const
{
    return int(m_ids.indexOf(id));
}

GameRowsModel::RowBlock GameRowsModel::changedBlock(const QList<QUuid>& before, const QList<QUuid>& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    // The bound keeps the tail from counting rows the head already took: from {A, A} to {A} the
    // head is 1 and the tail 0, so one row is removed; unbounded, the inserted count would be -1.
    qsizetype tail = 0;
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    return {head, before.size() - head - tail, after.size() - head - tail};
}

void GameRowsModel::follow(QList<QUuid> ids, const GameListChange& change)
{
    if (ids != m_ids) {
        const RowBlock block = changedBlock(m_ids, ids);
        // False also for an empty model, since 0 < 0 fails, so the first rows arrive by a reset.
        const bool rowsStay = block.removed < m_ids.size();
        if ((block.removed > 0 && block.inserted > 0) || !rowsStay) {
            beginResetModel();
            m_ids = std::move(ids);
            endResetModel();
            return;
        }
        if (block.removed > 0) {
            // The last row is inclusive, and views must hear of the removal before the ids change.
            beginRemoveRows({}, int(block.first), int(block.first + block.removed - 1));
            m_ids = std::move(ids);
            endRemoveRows();
        } else {
            beginInsertRows({}, int(block.first), int(block.first + block.inserted - 1));
            m_ids = std::move(ids);
            endInsertRows();
        }
    }
    if (change.changed.isEmpty())
        return;
    // One pass over the rows, however many games changed.
    const QSet<QUuid> changed(change.changed.cbegin(), change.changed.cend());
    for (int row = 0; row < m_ids.size(); ++row)
        if (changed.contains(m_ids.at(row)))
            emit dataChanged(index(row), index(row));
}
