#pragma once

#include "ui/detail/GameEditForm.h"
#include "ui/detail/GameInfoPanelState.h"

#include <QWidget>

#include <array>

class ArcadeCorePicker;
class ElidedLabel;
class GameOnlineActions;
class GameLowerRow;
class GameOnlineMenu;
class PanelCard;
class QHBoxLayout;
class QLabel;
class QComboBox;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class StarRatingView;
class VideoPreviewView;
class WindowPresenter;
struct AppContext;

// The game browser's detail panel: the information card of the game its state names (action row,
// metadata rows or the edit form, the completed label), then the video section and the lower row
// of statistics and note; "Game not found" when the library has no such game.
class GameInfoPanel : public QWidget {
    Q_OBJECT
  public:
    // `presenter` is the main window's, for the panel's confirmations.
    GameInfoPanel(AppContext& context, WindowPresenter& presenter, QWidget* parent = nullptr);

    GameInfoPanelState& state() { return *m_state; }
    WindowPresenter& presenter() { return m_presenter; }
    GameOnlineActions& onlineActions() { return *m_online; }
    ArcadeCorePicker& corePicker() { return *m_corePicker; }

    // Places for the panel's other sections: the action row (its buttons end with the online
    // actions), the video section, and the row of the statistics card and the note.
    QHBoxLayout* actionRow() const { return m_actionRow; }
    QWidget* videoSection() const { return m_videoSection; }
    QWidget* lowerRow() const { return m_lowerRow; }
    // The video preview in the video section, made the first time it is asked for, so the panel
    // can come on screen a turn before it.
    VideoPreviewView* videoPreview();
    bool hasVideoPreview() const { return m_videoPreview != nullptr; }
    // Its controls in the order they stand: the action row, the edit form, the video's and the
    // lower row's.
    QList<QWidget*> tabStops() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QWidget* makeMissingView();
    QWidget* makeContent();
    QWidget* makeInfoCard();
    QHBoxLayout* makeActionRow();
    QWidget* makeCompletedRow();
    QWidget* makeVideoSection();
    QWidget* makeLowerRow();
    QWidget* makeInfoRows();
    QWidget* makeEditForm();
    QLabel* makeRowLabel();
    QLineEdit* makeField(GameEditForm::Field field);
    // Shows the library's game now.
    void refresh();
    void showForm();
    void retranslate();
    void showCorePicker();

    AppContext& m_context;
    WindowPresenter& m_presenter;
    GameInfoPanelState* m_state;
    GameOnlineActions* m_online;
    ArcadeCorePicker* m_corePicker;
    GameOnlineMenu* m_onlineMenu = nullptr;
    QComboBox* m_coreBox = nullptr;
    bool m_coreBoxShown = false;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_missingText = nullptr;
    PanelCard* m_infoCard = nullptr;
    QLabel* m_cardTitle = nullptr;
    QHBoxLayout* m_actionRow = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_favorite = nullptr;
    QToolButton* m_completed = nullptr;
    QWidget* m_infoRows = nullptr;
    std::array<QLabel*, GameInfoPanelState::infoRowCount> m_infoLabels{};
    std::array<ElidedLabel*, GameInfoPanelState::infoRowCount> m_infoValues{};
    StarRatingView* m_ratingStars = nullptr;
    QWidget* m_editForm = nullptr;
    std::array<QLineEdit*, GameEditForm::fieldCount> m_fields{};
    QLabel* m_ratingEditorLabel = nullptr;
    StarRatingView* m_ratingEditor = nullptr;
    QLabel* m_pressLabel = nullptr;
    QWidget* m_completedRow = nullptr;
    QLabel* m_completedText = nullptr;
    QWidget* m_videoSection = nullptr;
    VideoPreviewView* m_videoPreview = nullptr;
    GameLowerRow* m_lowerRowView = nullptr;
    QWidget* m_lowerRow = nullptr;
};
