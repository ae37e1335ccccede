#pragma once

#include "core/AppEventBus.h"

#include <QCoroTask>

#include <memory>
#include <vector>

class LaunchRouter;
class MainWindowState;
struct AppContext;

// The main window's reactions to the program's events: the menu commands that open its sheets
// and dialogs, launch requests, session ends, crashes, failed content loads, removed ROMs and
// the online media updates. Installed when the window comes on screen, gone when it goes.
// Made by the state's owner after the state: it adds its installers to the state and routes the
// window's launches; it goes before the state.
class MainWindowObservers {
  public:
    MainWindowObservers(MainWindowState& state, AppContext& context);
    ~MainWindowObservers();

    LaunchRouter& router() { return *m_router; }

    // The sixteen observers of the window, in their order.
    std::vector<ObservationToken> install();
    // What the window's content follows while it is shown: the manual scan (refused with a word
    // while the ROM folder is away), the Wikidata
    // enrichment and the removed-ROMs report.
    std::vector<ObservationToken> subscribe();

  private:
    void launchGame(const QVariantMap& payload);
    void crashAlert(const QVariantMap& payload);
    void contentLoadFailed(const QVariantMap& payload);
    void gameSessionEnded(const QVariantMap& payload);
    void romsCleanedUp(const QVariantMap& payload);
    // The scan screen, or the word that the ROM folder cannot be found.
    QCoro::Task<> manualScanRequested();

    MainWindowState& m_state;
    AppContext& m_context;
    std::unique_ptr<LaunchRouter> m_router;
};
