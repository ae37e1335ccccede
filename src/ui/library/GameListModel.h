#pragma once

#include "library/GameListChange.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

class BrowserModel;

// The browser's displayed games as list rows. When a change leaves the listed games and their
// order as they were, only the rows of changed games are refreshed; rows added or taken away in
// one place beside rows that stay are inserted or removed there; anything else resets the rows.
class GameListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { gameIDRole = Qt::UserRole + 1, romPathRole };

    explicit GameListModel(BrowserModel& browser, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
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

  private:
    void displayedGamesChanged(const GameListChange& libraryChange);

    BrowserModel& m_browser;
    QList<QUuid> m_ids;
};
