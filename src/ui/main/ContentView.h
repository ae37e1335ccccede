#pragma once

#include "ui/RoutedPage.h"
#include "ui/library/GameBrowserView.h"

#include <QPointer>

struct AppContext;
class ConsoleListSidebar;
class LoadingLibraryOverlay;
class MainWindowState;
class WindowPresenter;

// The frontend page of the main window: the top bar's place, a divider and the content (the
// system sidebar, a divider and the game browser of the chosen system), with the loading
// overlay over the content while the library loads. Presents its sheets through the window's
// presenter.
class ContentView : public RoutedPage {
    Q_OBJECT
  public:
    inline static const QString manualScanSheet = QStringLiteral("manualScan");
    static constexpr int sidebarFrameWidth = 250;

    ContentView(AppContext& context, WindowPresenter& presenter, QWidget* parent = nullptr);

    MainWindowState& state() { return *m_state; }
    // Where the top bar goes.
    QWidget* topBarSlot() const { return m_topBarSlot; }
    ConsoleListSidebar* sidebar() const { return m_sidebar; }
    // The browser of the chosen system; none while no system is chosen.
    GameBrowserView* browser() const { return m_browser; }

    void appear() override;
    void disappear() override;

  private:
    void showSelectedConsole();

    AppContext& m_context;
    WindowPresenter& m_presenter;
    MainWindowState* m_state;
    QWidget* m_topBarSlot;
    LoadingLibraryOverlay* m_loadingOverlay;
    ConsoleListSidebar* m_sidebar;
    QWidget* m_browserSlot;
    QPointer<GameBrowserView> m_browser;
};
