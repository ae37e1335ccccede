#pragma once

#include <QFutureWatcher>
#include <QWidget>

#include <memory>
#include <optional>

class CoverCarouselView;
class FolderListings;
class GamePaneState;
class LocalizationManager;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class WrappingLabel;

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
    // New media were installed for the ROM: its cover is searched again when it is on show.
    void mediaInstalled(const QString& romPath);
    // Whether the shown game's manual is still being looked for (the button shows once found).
    bool isSearchingManual() const { return m_manualSearching; }
    // Play, the manual, and the description's buttons and editor, in the order they stand.
    QList<QWidget*> tabStops() const;

  private:
    QWidget* makeContent();
    QLayout* makePlayButtons();
    QWidget* makeDescriptionBox();
    QWidget* makeDescriptionBody();
    void retranslate();
    void showDescription();
    void openManual();
    void searchManual(const QString& romPath);
    void manualSearched();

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
    WrappingLabel* m_descriptionText;
    QPlainTextEdit* m_editor;
    QString m_coverROM;
    QString m_coverSystem;
    // The manual is looked for off the GUI thread, one search at a time; the newest ROM wins.
    // A search counts as under way until its result has been taken.
    QString m_manualROM;
    bool m_manualSearching = false;
    bool m_manualAgain = false;
    QFutureWatcher<std::optional<QString>> m_manualSearch;
};
