#pragma once

#include <QWidget>

class AISearchPopover;
class LibrarySearchPopover;
class LocalizationManager;
class MainWindowState;
class Preferences;
class QLabel;
class QToolButton;
class TopBarState;

// The bar across the top of the frontend: back to the welcome screen, the logo, and in frontend
// mode the random game, the search and the natural-language search with their popovers.
class CustomTopBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int barHeight = 36;
    static constexpr int logoHeight = 24;

    CustomTopBar(MainWindowState& window, Preferences& preferences, LocalizationManager& localization,
                 QWidget* parent = nullptr);

    TopBarState& state() { return *m_state; }
    // The popovers, made the first time they are asked for (opening one asks).
    LibrarySearchPopover* searchPopover();
    AISearchPopover* aiSearchPopover();
    // Its buttons in the order they stand, for the page's Tab stops.
    QList<QWidget*> tabStops() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void showLogo();

    TopBarState* m_state;
    QToolButton* m_back = nullptr;
    QLabel* m_logo = nullptr;
    QWidget* m_frontendButtons = nullptr;
    QToolButton* m_surprise = nullptr;
    QToolButton* m_search = nullptr;
    QToolButton* m_aiSearch = nullptr;
    LibrarySearchPopover* m_searchPopover = nullptr;
    AISearchPopover* m_aiSearchPopover = nullptr;
};
