#pragma once

#include "library/GameListChange.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

class GameManagementState;

// The game management window's listed games as list rows. Like the browser's list it refreshes
// only the rows of changed games, inserts or removes the rows of games that came or went in one
// place, and resets the rows for anything wider, so a row being edited keeps its editor through
// an edit elsewhere.
class GameManagementModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { gameIDRole = Qt::UserRole + 1, coreRole, cdGameRole };

    explicit GameManagementModel(GameManagementState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The row of a game, or -1.
    int rowOf(const QUuid& id) const;

  private:
    void listedChanged(const GameListChange& change);

    GameManagementState& m_state;
    QList<QUuid> m_ids;
};
