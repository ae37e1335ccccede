#pragma once

#include "library/GameListChange.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

class BrowserModel;

// The browser's displayed games as list rows. When a change leaves the listed games and their
// order as they were, only the rows of changed games are refreshed.
class GameListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { gameIDRole = Qt::UserRole + 1, romPathRole };

    explicit GameListModel(BrowserModel& browser, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The row of a game, or -1.
    int rowOf(const QUuid& id) const;

  private:
    void displayedGamesChanged(const GameListChange& libraryChange);

    BrowserModel& m_browser;
    QList<QUuid> m_ids;
};
