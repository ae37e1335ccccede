#pragma once

#include "ui/stats/GameStatsRanking.h"

#include <QObject>
#include <QString>

#include <array>

class GameLibraryManager;
class LocalizationManager;

// The play statistics window: which ranking it shows, its ten games and the texts of its rows.
// Starts with the most launched games. GUI thread.
class GameStatsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(GameStatsRanking::SortMode sortMode READ sortMode WRITE setSortMode NOTIFY sortModeChanged)
  public:
    using SortMode = GameStatsRanking::SortMode;
    static constexpr std::array<SortMode, 2> sortModes{SortMode::mostPlayed, SortMode::mostTime};

    GameStatsState(GameLibraryManager& library, LocalizationManager& localization, QObject* parent = nullptr);

    GameLibraryManager& library() { return m_library; }
    const LocalizationManager& localization() const { return m_localization; }
    GameStatsRanking& ranking() { return m_ranking; }
    SortMode sortMode() const { return m_sortMode; }
    void setSortMode(SortMode mode);

    QString title(SortMode mode) const;
    // "3 launches", or the time played ("1 h 5 min"; "—" for none).
    QString statValue(const Game& game) const;
    // The table's text for the key, else its built-in English text.
    QString text(const QString& key) const;

  signals:
    void sortModeChanged(GameStatsRanking::SortMode mode);
    void textsChanged();

  private:
    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    SortMode m_sortMode = SortMode::mostPlayed;
    GameStatsRanking m_ranking;
};
