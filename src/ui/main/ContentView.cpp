/*
 * Lays out the main page, with the top bar above the system sidebar and the game browser, and
 * passes selection and keyboard focus between them. A choice in the sidebar goes to
 * MainWindowState, and its signal back replaces the browser. The new browser is made in small
 * steps, one per run of a zero timer, so that painting and input get their turn in between. Focus
 * is kept in line both ways: the controller's zone moves the keyboard, and Tab sets the
 * controller's zone.
 */
#include "ui/main/ContentView.h"

#include "installing/RetroArchInstallTarget.h"
#include "ui/AppContext.h"
#include "ui/ColumnFocusRing.h"
#include "ui/TabChain.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/browser/TileNameFits.h"
#include "ui/detail/GameInfoPanel.h"
#include "ui/install/RetroArchInstallSheet.h"
#include "ui/main/CustomTopBar.h"
#include "ui/main/FrontendState.h"
#include "ui/main/LoadingLibraryOverlay.h"
#include "ui/main/MainWindowState.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QVBoxLayout>

#include <utility>

ContentView::ContentView(AppContext& context, MainWindowState& state, WindowPresenter& presenter,
                         QWidget* parent)
    : RoutedPage(parent), m_context(context), m_state(&state), m_presenter(presenter)
{
    setObjectName(QStringLiteral("frontendPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBarSlot = new QWidget;
    m_topBarSlot->setObjectName(QStringLiteral("topBarSlot"));
    auto* slotLayout = new QVBoxLayout(m_topBarSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_topBar = new CustomTopBar(state, context.preferences, context.localization);
    slotLayout->addWidget(m_topBar);
    layout->addWidget(m_topBarSlot);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("topBarDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("contentArea"));
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* sidebarFrame = new QWidget;
    sidebarFrame->setFixedWidth(sidebarFrameWidth);
    auto* sidebarLayout = new QHBoxLayout(sidebarFrame);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    m_sidebar = new ConsoleListSidebar;
    sidebarLayout->addWidget(m_sidebar, 0, Qt::AlignHCenter);
    new ColumnFocusRing(*m_sidebar);
    contentLayout->addWidget(sidebarFrame);
    auto* sidebarDivider = new QFrame;
    sidebarDivider->setObjectName(QStringLiteral("sidebarDivider"));
    sidebarDivider->setFrameShape(QFrame::VLine);
    sidebarDivider->setFrameShadow(QFrame::Plain);
    contentLayout->addWidget(sidebarDivider);
    m_browserSlot = new QWidget;
    m_browserSlot->setObjectName(QStringLiteral("browserSlot"));
    auto* browserLayout = new QHBoxLayout(m_browserSlot);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_browserSlot, 1);
    layout->addWidget(content, 1);

    FrontendState& frontend = m_state->frontend();
    connect(&frontend, &FrontendState::availableConsolesChanged, this, &ContentView::fillSidebar);
    // The choice only goes to the state; showSelectedConsole runs when the state reports the
    // change, so a selection made elsewhere takes the same path.
    connect(m_sidebar, &ConsoleListSidebar::consoleChosen, this,
            [this](ConsoleType console) { m_state->setSelectedConsole(console); });
    connect(m_state, &MainWindowState::selectedConsoleChanged, this, &ContentView::showSelectedConsole);
    // Keys pressed in the sidebar are sent on as moves of the controller's consoles zone, so both
    // kinds of input share one way of moving.
    connect(m_sidebar, &ConsoleListSidebar::keyMoved, this, [this](const NavigationKeys::Move& move) {
        NavigationKeys::send(move, m_context.controller, GameControllerManager::FocusZone::consoles);
    });
    connect(&m_context.controller, &GameControllerManager::focusZoneChanged, this,
            &ContentView::followFocusZone);
    // A timer of zero runs in the timer pass after the turn's painting.
    m_browserTurn.setObjectName(QStringLiteral("browserTurn"));
    // Single-shot, so a step runs only if the one before it or a new selection has started the
    // timer again.
    m_browserTurn.setSingleShot(true);
    m_browserTurn.setInterval(0);
    connect(&m_browserTurn, &QTimer::timeout, this, &ContentView::takeBrowserStep);
    // The tiles come in the first of those turns, after the page's first frame with only the bars.
    m_browserTurn.start();

    // A child of the content area, so the top bar lies outside it. It is raised when shown because
    // its siblings share the same area.
    m_loadingOverlay = new LoadingLibraryOverlay(context.localization, content);
    m_loadingOverlay->setVisible(m_state->showsLoadingOverlay());
    connect(m_state, &MainWindowState::showsLoadingOverlayChanged, m_loadingOverlay, [this](bool shows) {
        m_loadingOverlay->setVisible(shows);
        if (shows)
            m_loadingOverlay->raise();
    });
}

void ContentView::appear()
{
    m_state->appear();
    // The keyboard comes to the systems, not to the first button of the page (the top bar's).
    const QWidget* focused = window()->focusWidget();
    const QWidget* list = browser() ? browser()->gameList() : nullptr;
    // The keyboard stays where it is if it is already in the sidebar or in the games list.
    if (!m_sidebar->hasKeyboard() && !(list && focused == list))
        m_sidebar->takeKeyboard();
}

void ContentView::fillSidebar()
{
    // Set here because the consoles signal can fill the sidebar before the timer does; the timer
    // then goes straight on to the browser's steps.
    m_sidebarFilled = true;
    m_sidebar->setConsoles(m_state->frontend().availableConsoles());
}

void ContentView::showSelectedConsole()
{
    m_sidebar->setSelectedConsole(m_state->selectedConsole());
    // Each system gets a browser of its own, with fresh filters and selection; one still being
    // made for another system is dropped. The keyboard in it (the controller chose another
    // system) goes to the systems rather than nowhere.
    const bool keyboardInBrowser = m_browser && m_browser->isAncestorOf(window()->focusWidget());
    // Whether the keyboard was inside is read before this, since deleting the browser takes its
    // focused widget along.
    delete m_browser;
    m_browser = nullptr;
    m_browserShown = false;
    // Starts the steps over for the new system, whichever one the old browser had reached. Without
    // a selected console there is nothing to make.
    m_browserStep = m_state->selectedConsole() ? BrowserStep::make : BrowserStep::none;
    m_browserTurn.stop();
    // The stop above may have cancelled the turn that was to fill the sidebar, so the timer also
    // starts again while that is still to be done.
    if (m_browserStep != BrowserStep::none || !m_sidebarFilled)
        m_browserTurn.start();
    if (keyboardInBrowser)
        m_sidebar->takeKeyboard();
}

// Does at most one piece of work and starts the timer for the next. The order matters: the browser
// is made, appears and loads its fonts while hidden, is then shown, and only after that come its
// detail panel and video preview.
void ContentView::takeBrowserStep()
{
    // The tiles go before the browser's steps, in a turn of their own.
    if (!m_sidebarFilled) {
        fillSidebar();
        if (m_browserStep != BrowserStep::none)
            m_browserTurn.start();
        return;
    }
    // The tiles' names are fitted one per turn too; a step waits for a turn that fits none.
    const bool fitting = TileNameFits::shared().waitingCount() > 0;
    // If the count reads 2, then 0, then 0, the first turn sets the flag, the second clears it but
    // still waits, and the third takes a step. The turn in which the last name was fitted thus
    // gets no further work.
    if (fitting || m_tilesWereFitting) {
        m_tilesWereFitting = fitting;
        m_browserTurn.start();
        return;
    }
    switch (m_browserStep) {
    case BrowserStep::none:
        return;
    case BrowserStep::make:
        // The optional holds a value here, because this step is set only when a console is
        // selected and a change of selection sets the step anew.
        m_browser = new GameBrowserView(*m_state->selectedConsole(), m_context, m_state->browserContext(),
                                        m_state->indexer(), m_presenter, m_browserSlot);
        // The detail panel's core picker installs a missing core in its own sheet.
        m_browser->setInstallCore([this](const QString& fileName, std::function<void()> closed) {
            auto* sheet = RetroArchInstallSheet::openOver(window(), RetroArchInstallTarget::core(fileName),
                                                          m_context.localization);
            // finished comes for an accepted and for a dismissed sheet alike, so the caller hears
            // of the closing in both cases. The callback may be empty.
            connect(sheet, &QDialog::finished, sheet, [closed = std::move(closed)] {
                if (closed)
                    closed();
            });
        });
        // Hidden before it joins the layout, which would otherwise show it in the next turn.
        m_browser->hide();
        m_browserSlot->layout()->addWidget(m_browser);
        m_browserStep = BrowserStep::appear;
        break;
    case BrowserStep::appear:
        m_browser->appear();
        m_browserStep = BrowserStep::loadFonts;
        break;
    case BrowserStep::loadFonts:
        m_browser->loadFonts();
        m_browserStep = BrowserStep::show;
        break;
    case BrowserStep::show:
        m_browser->show();
        m_browserShown = true;
        // The controller may have moved to the games before there was a list to focus. The wish is
        // cleared in any case, but honoured only if the sidebar still has the keyboard, so focus
        // moved elsewhere since then isn't pulled away.
        if (std::exchange(m_keyboardAwaitsGames, false) && m_sidebar->hasKeyboard())
            m_browser->gameList()->setFocus(Qt::OtherFocusReason);
        m_browserStep = BrowserStep::makeDetails;
        break;
    case BrowserStep::makeDetails:
        m_browser->makeInfoPanel();
        m_browserStep = BrowserStep::prepareDetails;
        break;
    case BrowserStep::prepareDetails:
        m_browser->prepareInfoPanel();
        m_browserStep = BrowserStep::details;
        break;
    case BrowserStep::details:
        // Called for its effect; the result isn't needed here. The same goes for videoPreview in
        // the next step.
        m_browser->infoPanel();
        m_browserStep = BrowserStep::video;
        break;
    case BrowserStep::video:
        m_browser->videoPreview();
        m_browserStep = BrowserStep::none;
        // The last step leaves without starting the timer, so the turns end until another
        // selection.
        return;
    }
    m_browserTurn.start();
}

void ContentView::followFocusZone(GameControllerManager::FocusZone zone)
{
    // A new zone replaces an earlier wish, so going to the games and back to the consoles before
    // the browser shows leaves the keyboard in the sidebar.
    m_keyboardAwaitsGames = false;
    QWidget* list = browser() ? browser()->gameList() : nullptr;
    if (zone == GameControllerManager::FocusZone::consoles) {
        // The keyboard is taken only from the games list. Focus in another place, such as the top
        // bar, isn't disturbed by the controller.
        if (list && window()->focusWidget() == list)
            m_sidebar->takeKeyboard();
    } else if (m_sidebar->hasKeyboard()) {
        // A zone other than the consoles leads to the games list. If there is none yet, the wish
        // is kept for the step that shows the browser.
        if (list)
            list->setFocus(Qt::OtherFocusReason);
        else
            m_keyboardAwaitsGames = true;
    }
}

// Put together anew on each call, because the browser is replaced with the selection and adds its
// stops only when there is one.
QList<QWidget*> ContentView::tabStops()
{
    QList<QWidget*> stops = m_topBar->tabStops();
    stops.append(m_sidebar->keyboardStop());
    if (GameBrowserView* shown = browser())
        stops.append(shown->tabStops());
    return stops;
}

bool ContentView::focusNextPrevChild(bool next)
{
    QWidget* stop = TabChain::next(tabStops(), QApplication::focusWidget(), next);
    // With no stop to go to, Qt's own focus order decides.
    if (!stop)
        return RoutedPage::focusNextPrevChild(next);
    // The focus moves before the zone is set. When followFocusZone hears of the new zone, the
    // keyboard is already there and it has nothing to move.
    TabChain::enter(stop, next);
    // The controller drives the list the keyboard went to.
    if (stop == m_sidebar->keyboardStop())
        m_context.controller.setFocusZone(GameControllerManager::FocusZone::consoles);
    else if (browser() && stop == browser()->gameList())
        m_context.controller.setFocusZone(GameControllerManager::FocusZone::games);
    return true;
}

// Only the state is told. The browser and the steps still waiting for it stay as they are.
void ContentView::disappear()
{
    m_state->disappear();
}
