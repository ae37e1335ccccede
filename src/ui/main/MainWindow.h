#pragma once

#include "ui/RoutedPage.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QStackedWidget;
class WindowPresenter;

// The main window: the menu bar in every routing state, the router's pages in a stack, and the
// presenter of the sheets that hang on the window.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `gameIsRunning` decides whether closing the window only hides it.
    explicit MainWindow(std::function<bool()> gameIsRunning, QWidget* parent = nullptr);

    WindowPresenter& presenter() { return *m_presenter; }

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
    QPointer<RoutedPage> m_current;
    bool m_darkMode = false;
    bool m_closedDuringGame = false;
};
