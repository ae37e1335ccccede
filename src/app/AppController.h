#pragma once

#include "app/AppSheets.h"
#include "app/RouterState.h"
#include "core/AppEventBus.h"
#include "launching/RetroArchLauncher.h"
#include "library/GameLibraryManager.h"
#include "platform/AudioPlayer.h"
#include "platform/ControllerInput.h"
#include "platform/ModalPrompts.h"
#include "services/UpdateService.h"
#include "services/UrlOpener.h"
#include "ui/main/RetroArchWatch.h"
#include "ui/setup/FirstRunScreens.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AccentTint;
class FocusRing;
class AppMenuBar;
class GameControllerManager;
class MainWindow;
class RetroArchMonitor;
class Preferences;
class RoutedPage;
class WikidataEnrichPresenter;
struct AppContext;
class LibraryAISearch;
class LibraryIndexer;
class LocalizationManager;

// The composition root: creates the long-lived objects and the windows, routes the main window
// through the start-up, and keeps the first-run disclaimer over it until it is accepted.
class AppController : public QObject {
    Q_OBJECT
  public:
    inline static const QString& disclaimerSheet = AppSheets::disclaimer;
    inline static const QString& settingsWindow = AppSheets::settingsWindow;
    inline static const QString& padGuideWindow = AppSheets::padGuideWindow;
    inline static const QString& aboutSheet = AppSheets::about;

    // What the application talks to; tests replace parts. Empty members get the standard ones.
    struct Environment {
        GameLibraryManager::Environment library;
        std::unique_ptr<UpdateService> updates;
        // Writes the missing overlay configurations in the background; nobody waits for it.
        std::function<void()> startOverlayPass;
        // Warms the file-system cache of the ROM root in the background.
        std::function<void()> preloadPathCache;
        // Connects to the desktop's session bus; called before any worker of the start runs.
        std::function<void()> joinSessionBus;
        std::unique_ptr<ModalPrompts> prompts;
        // Opens web pages and folders on the desktop.
        std::unique_ptr<UrlOpener> urlOpener;
        std::unique_ptr<AudioPlayer> audio;
        std::unique_ptr<FirstRunScreens> firstRun;
        std::function<void()> quit;
        std::function<bool()> gameIsRunning;
        // Whether Zorvane is the active application; controller input is dropped while it is not.
        std::function<bool()> applicationIsActive;
        // The game controllers' input: SDL when empty; a factory giving none opens no device.
        std::function<std::unique_ptr<ControllerInput>()> controllerInput;
        // The environment of each RetroArch launch; the machine as it is when empty.
        std::function<RetroArchLauncher::LaunchEnvironment()> launchEnvironment;
        // What the application's RetroArch watch reads and forces; the launcher's when empty.
        RetroArchWatch::Session retroArchWatch;

        static Environment standard();
    };

    explicit AppController(Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~AppController() override;

    // Shows the main window and runs the start-up once. The library and the cache check started
    // loading when the controller was made; the start-up waits for them.
    void start();

    AppContext& context() { return *m_context; }
    MainWindow& mainWindow() { return *m_window; }
    RouterState& router() { return m_router; }
    // The page of a route, once it has been shown.
    RoutedPage* page(RouterState::Route route) const { return m_pages.value(route); }
    AppMenuBar& menus() { return *m_menus; }

    // Opens the window with that id ("settings", "padguide"), or brings the open one forward.
    QWidget* openWindow(const QString& id);

  signals:
    // Everything the start-up started has ended (the background rescan included).
    void startupFinished();

  private:
    // The standard quit, overlay pass, path cache warm-up, session bus, game check and launch
    // environment where the environment gives none.
    void fillMissingHooks();
    // The game controllers, their input gated to when Zorvane is active and no game runs.
    void attachControllers();
    void makeContext(LocalizationManager& localization);
    // The menu bar and what its actions do.
    void makeMenus();
    // The router follows the preferences and the library, and the main window follows the router.
    void followRouter();
    // The language, the application coming forward, and a game's end after the window closed.
    void followApplication(LocalizationManager& localization);
    // The Help menu's pages on the screens before the frontend, which answers them itself.
    void answerHelpItems();
    void beginLoading();
    QCoro::Task<> runStartup(std::optional<QCoro::Task<>> loading);
    // The rescan of a start whose check found the ROM folders changed, started as soon as the
    // check ends, beside the rest of the load (`loaded`).
    QCoro::Task<> rescanIfFoldersChanged(QFuture<bool> checking, QFuture<void> loaded);
    // Ends once the load has put games in the library, or once it ended without any.
    QFuture<void> gamesIn(const QFuture<void>& loaded);
    void showRoute(RouterState::Route route);
    RoutedPage* pageFor(RouterState::Route route);
    RoutedPage* makePage(RouterState::Route route);
    void applyLocale();
    void applicationBecameActive();
    std::optional<AppSheets::Window> windowRow(const QString& id) const;

    Environment m_env;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<GameLibraryManager> m_library;
    std::unique_ptr<GameControllerManager> m_controller;
    // Follows the library from the start, so the frontend finds its index built.
    std::unique_ptr<LibraryIndexer> m_indexer;
    std::unique_ptr<LibraryAISearch> m_aiSearch;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<AccentTint> m_accent;
    std::unique_ptr<FocusRing> m_focusRing;
    std::unique_ptr<RetroArchMonitor> m_monitor;
    RouterState m_router;
    std::unique_ptr<MainWindow> m_window;
    // Goes before the window, whose presenter it uses.
    std::unique_ptr<WikidataEnrichPresenter> m_wikidataEnrich;
    AppMenuBar* m_menus = nullptr;
    QHash<RouterState::Route, RoutedPage*> m_pages;
    QHash<QString, QPointer<QWidget>> m_windows;
    ObservationToken m_retroArchEnded;
    std::vector<ObservationToken> m_helpItems;
    bool m_showDisclaimer = false;
    bool m_started = false;
    bool m_hasRoot = false;
    // Started with the controller, so workers read while the windows are built.
    std::optional<QCoro::Task<>> m_loading;
    QFuture<bool> m_cacheCheck;
    // The walks of a start's check that found the folders changed, for the rescan that follows.
    std::shared_ptr<std::optional<CacheManifest::Check>> m_changedCheck =
        std::make_shared<std::optional<CacheManifest::Check>>();
    // Whether the root holds ROMs, looked at while the library loads.
    QFuture<bool> m_romCheck;
};
