#pragma once

#include "ui/RoutedPage.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class MainWindowDialogs;
class MainWindowObservers;
class MainWindowState;
class QStackedWidget;
class WindowPresenter;
struct AppContext;

// The main window: the menu bar in every routing state, the router's pages in a stack, the
// presenter of the sheets that hang on the window, and the state of its frontend, whose sheets
// the presenter shows from the sheet table.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `gameIsRunning` decides whether closing the window only hides it.
    explicit MainWindow(std::function<bool()> gameIsRunning, QWidget* parent = nullptr);
    ~MainWindow() override;

    WindowPresenter& presenter() { return *m_presenter; }
    // The frontend's state with its observers, made over `context` when first asked for.
    MainWindowState& frontendState(AppContext& context);
    // What entering the frontend over `context` needs first, made in the turns before it while
    // another page shows: the names of the library's systems fitted to their tiles, one a turn.
    void prepareFrontend(AppContext& context);
    // The alerts and library file panels of the frontend's state; none before that state.
    MainWindowDialogs* frontendDialogs() const { return m_frontendDialogs.get(); }

    void addPage(RoutedPage* page);
    // Adds the page without showing it and works out its style and layout at the window's size
    // now, so showing it later costs little.
    void preparePage(RoutedPage* page);
    // Makes the page the shown one; the page it replaces disappears first, then it appears.
    void showPage(RoutedPage* page);
    RoutedPage* currentPage() const { return m_current; }

    bool isDarkMode() const { return m_darkMode; }
    // Closed by the user while a game ran: the window was only hidden.
    bool wasClosedDuringGame() const { return m_closedDuringGame; }

  signals:
    void darkModeChanged(bool dark);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::function<bool()> m_gameIsRunning;
    QStackedWidget* m_pages;
    WindowPresenter* m_presenter;
    MainWindowState* m_frontendState = nullptr;
    std::unique_ptr<MainWindowObservers> m_frontendObservers;
    std::unique_ptr<MainWindowDialogs> m_frontendDialogs;
    QPointer<RoutedPage> m_current;
    bool m_darkMode = false;
    bool m_closedDuringGame = false;
};
