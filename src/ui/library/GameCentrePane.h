#pragma once

#include <QWidget>

#include <memory>

class CoverCarouselView;
class FolderListings;
class GamePaneState;
class LocalizationManager;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The browser's centre: a prompt without a selection; otherwise the cover, Play, the manual when
// there is one, and the description with its editor.
class GameCentrePane : public QWidget {
    Q_OBJECT
  public:
    GameCentrePane(GamePaneState& state, LocalizationManager& localization,
                   std::shared_ptr<FolderListings> listings, QWidget* parent = nullptr);

    CoverCarouselView* cover() const { return m_cover; }
    // Shows the state's selected game (after a selection or library change).
    void refresh();

  private:
    void retranslate();
    void showDescription();
    void openManual();

    GamePaneState& m_state;
    LocalizationManager& m_localization;
    QStackedWidget* m_stack;
    QLabel* m_prompt;
    CoverCarouselView* m_cover;
    QPushButton* m_play;
    QPushButton* m_manual;
    QLabel* m_descriptionTitle;
    QToolButton* m_edit;
    QToolButton* m_save;
    QToolButton* m_cancel;
    QStackedWidget* m_descriptionBody;
    QLabel* m_descriptionText;
    QPlainTextEdit* m_editor;
    QString m_coverROM;
    QString m_coverSystem;
};
