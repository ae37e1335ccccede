#pragma once

#include "ui/GameRowsModel.h"

class GameManagementState;

// The game management window's listed games as list rows; a row being edited keeps its editor
// through an edit elsewhere.
class GameManagementModel : public GameRowsModel {
    Q_OBJECT
  public:
    enum Role { gameIDRole = Qt::UserRole + 1, coreRole, cdGameRole, badgeRole };

    explicit GameManagementModel(GameManagementState& state, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    void listedChanged(const GameListChange& change);

    GameManagementState& m_state;
};
