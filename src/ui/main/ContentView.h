#pragma once

#include "ui/RoutedPage.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/input/GameControllerManager.h"
#include "ui/main/MainWindowSheets.h"

#include <QPointer>
#include <QTimer>

struct AppContext;
class ConsoleListSidebar;
class CustomTopBar;
class LoadingLibraryOverlay;
class MainWindowState;
class WindowPresenter;

// The frontend page of the main window: the top bar's place, a divider and the content (the
// system sidebar, a divider and the game browser of the chosen system), with the loading
// overlay over the content while the library loads. Shows the state the window made for it.
class ContentView : public RoutedPage {
    Q_OBJECT
  public:
    inline static const QString& manualScanSheet = MainWindowSheets::manualScanSheet;
    static constexpr int sidebarFrameWidth = 250;

    // `presenter` is the window's, for the sheets its game browsers open.
    ContentView(AppContext& context, MainWindowState& state, WindowPresenter& presenter,
                QWidget* parent = nullptr);

    MainWindowState& state() { return *m_state; }
    // Where the top bar goes.
    QWidget* topBarSlot() const { return m_topBarSlot; }
    ConsoleListSidebar* sidebar() const { return m_sidebar; }
    // The browser of the chosen system once it is on show; none while no system is chosen or
    // while the chosen system's browser is being made. Its detail panel may still be coming.
    GameBrowserView* browser() const { return m_browserShown ? m_browser : nullptr; }

    void appear() override;
    void disappear() override;

  protected:
    // Tab and Shift+Tab go through the top bar, the systems and the browser in the order they
    // stand, whichever of them was made last.
    bool focusNextPrevChild(bool next) override;

  private:
    // A browser is made over event-loop turns, one step each: built hidden, its list and
    // selection computed, its fonts loaded, then shown, so its painting has a turn of its own;
    // its detail panel follows once the games are on screen, then the panel's video preview. A
    // step waits for a turn in which no tile name is fitted; the sidebar's first tiles take the
    // first turn.
    enum class BrowserStep {
        none,
        make,
        appear,
        loadFonts,
        show,
        makeDetails,
        prepareDetails,
        details,
        video
    };

    void fillSidebar();
    void showSelectedConsole();
    void takeBrowserStep();
    // The keyboard follows the controller from one list to the other when it is in one of them.
    void followFocusZone(GameControllerManager::FocusZone zone);
    QList<QWidget*> tabStops();

    AppContext& m_context;
    MainWindowState* m_state;
    WindowPresenter& m_presenter;
    QWidget* m_topBarSlot;
    CustomTopBar* m_topBar;
    LoadingLibraryOverlay* m_loadingOverlay;
    ConsoleListSidebar* m_sidebar;
    QWidget* m_browserSlot;
    // The browser of the chosen system, shown or still being made.
    QPointer<GameBrowserView> m_browser;
    bool m_browserShown = false;
    BrowserStep m_browserStep = BrowserStep::none;
    bool m_sidebarFilled = false;
    bool m_tilesWereFitting = false;
    // The keyboard left the systems for a browser still being made.
    bool m_keyboardAwaitsGames = false;
    QTimer m_browserTurn;
};
