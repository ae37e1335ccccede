/*
 * Gives list views two roles above Qt's own, a game's id and its ROM path; GameRowDelegate reads
 * the latter to fetch a row's picture.
 */
#pragma once

#include "ui/GameRowsModel.h"

class BrowserModel;

// The browser's displayed games as list rows.
class GameListModel : public GameRowsModel {
    Q_OBJECT
  public:
    enum Role { gameIDRole = Qt::UserRole + 1, romPathRole };

    explicit GameListModel(BrowserModel& browser, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    void displayedGamesChanged(const GameListChange& libraryChange);

    BrowserModel& m_browser;
};
