#pragma once

#include "ui/stats/GameStatsState.h"
#include "ui/stats/ResetStatsConfirmation.h"

#include <QDialog>
#include <QPointer>

class GameLibraryManager;
class LocalizationManager;
class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The play statistics window: the ten games launched most or played longest, each with a reset
// that asks first, over the window itself.
class GameStatsView : public QDialog {
    Q_OBJECT
  public:
    inline static const QString sheetId = QStringLiteral("gameStats");
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 480;

    GameStatsView(GameLibraryManager& library, LocalizationManager& localization, QWidget* parent = nullptr);

    GameStatsState& state() { return m_state; }
    // The open confirmation of a row's reset, if any.
    ResetStatsConfirmation* confirmation() const { return m_confirmation; }

  private:
    QWidget* makeRow(int rank, const Game& game);
    void showRanking();
    void showSortMode();
    void retranslate();
    void confirmReset(const QUuid& id);

    GameStatsState m_state;
    QLabel* m_title = nullptr;
    QPushButton* m_close = nullptr;
    QButtonGroup* m_modes = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QPointer<ResetStatsConfirmation> m_confirmation;
};
