#pragma once

#include "core/Game.h"

#include <QAbstractListModel>
#include <QList>

class GameLibraryManager;

// The ten games played most, by launches or by time, ranked again at each change of the library
// (never when drawn). Equal values keep the library's order; games never played are left out.
class GameStatsRanking : public QAbstractListModel {
    Q_OBJECT
  public:
    enum class SortMode { mostPlayed, mostTime };
    Q_ENUM(SortMode)
    enum Role { systemRole = Qt::UserRole + 1, idRole, valueRole };

    static constexpr int shownGames = 10;

    explicit GameStatsRanking(GameLibraryManager& library, QObject* parent = nullptr);

    SortMode sortMode() const { return m_mode; }
    void setSortMode(SortMode mode);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const QList<Game>& games() const { return m_ranked; }

    // The value a game is ranked by: launches or seconds played, 0 when absent.
    static qint64 valueOf(const Game& game, SortMode mode);
    // The first `limit` games of a stable descending order of their values above 0, found in one
    // pass that keeps only the best so far.
    static QList<Game> rank(const QList<Game>& games, SortMode mode, int limit = shownGames);

  private:
    void rerank();

    GameLibraryManager& m_library;
    SortMode m_mode = SortMode::mostPlayed;
    QList<Game> m_ranked;
};
