/*
 * Holds the application's pages in a stack and switches between them, telling each page when it
 * appears and disappears. The frontend's state, observers, dialogs and sheets are created on first
 * use by frontendState(). prepareFrontend() and preparePage() do costly text and layout work ahead
 * of display. The window also hides instead of closing during a game and reports changes between
 * light and dark.
 */
#include "ui/main/MainWindow.h"

#include "library/GameLibraryManager.h"
#include "ui/AppContext.h"
#include "ui/Appearance.h"
#include "ui/RoutedPage.h"
#include "ui/WindowPresenter.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/browser/ConsoleLogoButton.h"
#include "ui/browser/TileNameFits.h"
#include "ui/main/MainWindowDialogs.h"
#include "ui/main/MainWindowObservers.h"
#include "ui/main/MainWindowSheets.h"
#include "ui/main/MainWindowState.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QStackedWidget>

MainWindow::MainWindow(std::function<bool()> gameIsRunning, QWidget* parent)
    : QMainWindow(parent), m_gameIsRunning(std::move(gameIsRunning)), m_pages(new QStackedWidget),
      m_presenter(new WindowPresenter(this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Zorvane"));
    setMinimumSize(1100, 700);
    resize(1280, 800);
    setCentralWidget(m_pages);
    // Keeps the menu bar inside the window on platforms that would otherwise move it to a global
    // one.
    menuBar()->setNativeMenuBar(false);
    m_darkMode = Appearance::isDark(palette());
}

MainWindow::~MainWindow() = default;

MainWindowState& MainWindow::frontendState(AppContext& context)
{
    // Built once: later calls return the same state and ignore the context they are given. The
    // state comes first because the observers, dialogs and sheets all take a reference to it.
    if (!m_frontendState) {
        m_frontendState = new MainWindowState(context, this);
        m_frontendObservers = std::make_unique<MainWindowObservers>(*m_frontendState, context);
        m_frontendDialogs = std::make_unique<MainWindowDialogs>(context, *m_frontendState, *m_presenter);
        MainWindowSheets::bind(*m_frontendState, *m_presenter, MainWindowSheets::rows(context));
    }
    return *m_frontendState;
}

void MainWindow::prepareFrontend(AppContext& context)
{
    GameLibraryManager& library = context.library;
    // The column shows its scroll bar or not depending on the window's height: both are prepared.
    const auto prepare = [this, &library] {
        for (ConsoleType console : library.cachedAvailableConsoles())
            for (const int width : ConsoleListSidebar::tileWidths(*style()))
                ConsoleLogoButton::prepareName(console, TileNameFits::shared(), width);
    };
    // Once for the consoles known now, then again whenever the list changes.
    prepare();
    connect(&library, &GameLibraryManager::cachedAvailableConsolesChanged, this, prepare);
}

void MainWindow::addPage(RoutedPage* page)
{
    m_pages->addWidget(page);
}

void MainWindow::preparePage(RoutedPage* page)
{
    // The page joins the stack but m_current is left alone, so a later showPage() still calls its
    // appear().
    if (m_pages->indexOf(page) < 0)
        addPage(page);
    // Polishing applies the style and its fonts, and resizing gives the page the stack's size;
    // both must precede the layouts' calculation to make it match what is shown later.
    page->ensurePolished();
    page->resize(m_pages->size());
    // Computing the sizes loads the fonts the page's texts need.
    for (QLayout* layout : page->findChildren<QLayout*>())
        layout->activate();
}

void MainWindow::showPage(RoutedPage* page)
{
    // Showing the current page again does nothing, so appear() is not repeated.
    if (page == m_current)
        return;
    if (m_pages->indexOf(page) < 0)
        addPage(page);
    // The old page is told before the switch, the new one only once it is the current page.
    if (m_current)
        m_current->disappear();
    m_current = page;
    m_pages->setCurrentWidget(page);
    page->appear();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing would end the process and with it the game's RetroArch.
    if (m_gameIsRunning && m_gameIsRunning()) {
        m_closedDuringGame = true;
        // Ignoring the event keeps the window alive, while hiding it still gives the user the
        // effect of closing.
        event->ignore();
        hide();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        const bool dark = Appearance::isDark(palette());
        // Palettes also change without crossing between light and dark, so the signal is limited
        // to real switches. The field is updated before emitting, so a slot that triggers another
        // palette change does not cause a repeat.
        if (dark != m_darkMode) {
            m_darkMode = dark;
            emit darkModeChanged(dark);
        }
    }
    QMainWindow::changeEvent(event);
}
