#pragma once

#include "library/GameListChange.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

// Rows of games, one per id, that follow a list of ids as it changes. When a change leaves the
// ids and their order as they were, only the rows of changed games are refreshed; rows added or
// taken away in one place beside rows that stay are inserted or removed there, keeping the other
// rows' selection, scroll and open editors; anything else resets the rows.
class GameRowsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The row of a game, or -1.
    int rowOf(const QUuid& id) const;

    // Where two row lists differ: past their common start (`first` rows) and common end,
    // `removed` rows of the first stand where `inserted` rows of the second do.
    struct RowBlock {
        qsizetype first = 0;
        qsizetype removed = 0;
        qsizetype inserted = 0;
        bool operator==(const RowBlock&) const = default;
    };
    static RowBlock changedBlock(const QList<QUuid>& before, const QList<QUuid>& after);

  protected:
    GameRowsModel(QList<QUuid> ids, QObject* parent);

    // Moves the rows to `ids` and refreshes the rows of the games `change` names.
    void follow(QList<QUuid> ids, const GameListChange& change);
    const QList<QUuid>& ids() const { return m_ids; }

  private:
    QList<QUuid> m_ids;
};
