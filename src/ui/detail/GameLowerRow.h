#pragma once

#include "ui/detail/GameLowerRowState.h"

#include <QWidget>

#include <array>

class GameInfoPanelState;
class NoteEditor;
class PanelCard;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class WindowPresenter;
class WrappingLabel;
struct AppContext;

// The detail panel's lower row: the statistics card on the left; on the right the badges and the
// actions box with the reset control and the note. Asks the window's presenter to confirm a reset.
class GameLowerRow : public QWidget {
    Q_OBJECT
  public:
    GameLowerRow(AppContext& context, WindowPresenter& presenter, GameInfoPanelState& panel,
                 GameLowerRowState::Clock now = {}, QWidget* parent = nullptr);

    GameLowerRowState& state() { return *m_state; }
    // The reset button and the note's buttons and editor, in the order they stand.
    QList<QWidget*> tabStops() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    static constexpr int cardEntryCount = 5;

    PanelCard* makeStatsCard();
    PanelCard* makeBadgeBox();
    PanelCard* makeActionsBox();
    QWidget* makeBadge(const GameBadges::Badge& badge) const;
    void refresh();
    void showNoteEditing();
    void retranslate();

    GameLowerRowState* m_state;
    WindowPresenter& m_presenter;
    QLabel* m_statsTitle = nullptr;
    std::array<QLabel*, cardEntryCount> m_entryLabels{};
    std::array<QLabel*, cardEntryCount> m_entryValues{};
    QLabel* m_badgeTitle = nullptr;
    QHBoxLayout* m_badgeRow = nullptr;
    QList<GameBadges::Badge> m_shownBadges;
    QLabel* m_actionsTitle = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_nothingToReset = nullptr;
    QLabel* m_noteTitle = nullptr;
    QToolButton* m_noteEdit = nullptr;
    QToolButton* m_noteSave = nullptr;
    QToolButton* m_noteCancel = nullptr;
    NoteEditor* m_noteEditor = nullptr;
    WrappingLabel* m_noteText = nullptr;
};
