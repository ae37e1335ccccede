#include "app/AppController.h"

#include "app/AppMenuBar.h"
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "core/LocalizationManager.h"
#include "launching/RetroArchSession.h"
#include "platform/MemoryTuning.h"
#include "platform/QtAudioPlayer.h"
#include "platform/SdlControllerInput.h"
#include "platform/SessionBus.h"
#include "scanning/MetadataCatalog.h"
#include "scanning/WalkedFiles.h"
#include "services/GeminiLibraryAISearch.h"
#include "services/UpdateManager.h"
#include "services/UpdateService.h"
#include "ui/AccentTint.h"
#include "ui/AppContext.h"
#include "ui/FocusRing.h"
#include "ui/Preferences.h"
#include "ui/SpinnerPage.h"
#include "ui/WindowFit.h"
#include "ui/WindowPresenter.h"
#include "ui/browser/LibraryIndexer.h"
#include "ui/enrich/WikidataEnrichPresenter.h"
#include "ui/help/HelpPages.h"
#include "ui/input/GameControllerManager.h"
#include "ui/main/ContentView.h"
#include "ui/main/DesktopUrlOpener.h"
#include "ui/main/FrontendState.h"
#include "ui/main/MainWindow.h"
#include "ui/main/QtUpdateAlerts.h"
#include "ui/main/RetroArchMonitor.h"
#include "ui/setup/QtModalPrompts.h"
#include "ui/setup/RomFolderChoice.h"
#include "ui/setup/SetupScreens.h"
#include "ui/setup/WelcomeScreen.h"
#include "ui/setup/WelcomeState.h"

#include <QAction>
#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QFutureWatcher>
#include <QPromise>
#include <QScreen>
#include <QThreadPool>

#include <utility>

namespace {

// The end (and answer) of `task` for more than one reader.
template <typename T> QFuture<T> shared(QCoro::Task<T> task)
{
    auto answer = std::make_shared<QPromise<T>>();
    answer->start();
    QFuture<T> future = answer->future();
    QCoro::Task<> forwarding = [](QCoro::Task<T> running,
                                  std::shared_ptr<QPromise<T>> result) -> QCoro::Task<> {
        if constexpr (std::is_void_v<T>)
            co_await std::move(running);
        else
            result->addResult(co_await std::move(running));
        result->finish();
    }(std::move(task), answer);
    Q_UNUSED(forwarding); // runs to its end on its own
    return future;
}

} // namespace

AppController::Environment AppController::Environment::standard()
{
    Environment env;
    env.library = GameLibraryManager::Environment::standard();
    return env;
}

AppController::AppController(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    fillMissingHooks();
    // Before any worker runs: the menu bar would otherwise join the session bus while the
    // workers below run, and SDL joins it on its own (see SessionBus).
    m_env.joinSessionBus();
    attachControllers();
    // The catalogue's files are decoded on workers while the window is made; the library's load
    // waits for it.
    m_env.library.metadataCatalog().loadIfNeeded();

    m_preferences = std::make_unique<Preferences>();
    m_showDisclaimer = !m_preferences->boolean(Preferences::disclaimerAcceptedKey, false);
    m_library = std::make_unique<GameLibraryManager>(m_env.library);
    LocalizationManager& localization = LocalizationManager::shared();
    m_indexer = std::make_unique<LibraryIndexer>(*m_library, localization);
    // Workers read the library, the catalogue and the ROM folders while the windows are built.
    beginLoading();

    m_window = std::make_unique<MainWindow>(m_env.gameIsRunning);
    if (!m_env.updates)
        m_env.updates = std::make_unique<UpdateManager>(std::make_unique<QtUpdateAlerts>(m_window.get()),
                                                        std::make_unique<DesktopUrlOpener>());
    makeContext(localization);
    m_monitor = std::make_unique<RetroArchMonitor>(
        m_env.retroArchWatch.trackedProcess ? m_env.retroArchWatch : RetroArchWatch::Session::real());
    m_accent = std::make_unique<AccentTint>(*m_preferences);
    m_focusRing = std::make_unique<FocusRing>();

    if (!m_env.urlOpener)
        m_env.urlOpener = std::make_unique<DesktopUrlOpener>();
    if (!m_env.prompts)
        m_env.prompts = std::make_unique<QtModalPrompts>(m_window.get());
    makeMenus();
    if (!m_env.audio)
        m_env.audio = std::make_unique<QtAudioPlayer>();
    if (!m_env.firstRun)
        m_env.firstRun = std::make_unique<SetupScreens>(*m_env.prompts, *m_env.audio);

    m_window->presenter().registerSheets(AppSheets::rows(AppSheets::Sources{
        *m_context, *m_env.firstRun, *m_env.urlOpener, m_env.quit,
        [this] { m_showDisclaimer = !m_preferences->boolean(Preferences::disclaimerAcceptedKey, false); },
        [this] { return qobject_cast<WelcomeScreen*>(m_pages.value(RouterState::Route::welcome)); }}));
    m_wikidataEnrich = std::make_unique<WikidataEnrichPresenter>(*m_context, m_window->presenter());

    followRouter();
    followApplication(localization);
    applyLocale();
}

void AppController::fillMissingHooks()
{
    if (!m_env.startOverlayPass)
        m_env.startOverlayPass = [] { GameLibraryManager::refreshOverlaysInBackground(); };
    if (!m_env.preloadPathCache)
        m_env.preloadPathCache = [] {
            QThreadPool::globalInstance()->start([] { FileSystemActor::shared().preloadCanonicalCache(); },
                                                 QThread::LowPriority);
        };
    if (!m_env.joinSessionBus)
        m_env.joinSessionBus = [] { SessionBus::join(); };
    if (!m_env.quit)
        m_env.quit = [] { QCoreApplication::quit(); };
    if (!m_env.gameIsRunning)
        m_env.gameIsRunning = [] { return RetroArchSession::isRetroArchRunning(); };
    if (!m_env.launchEnvironment)
        m_env.launchEnvironment = RetroArchLauncher::LaunchEnvironment::current;
}

void AppController::attachControllers()
{
    m_controller = std::make_unique<GameControllerManager>();
    if (!m_env.applicationIsActive)
        m_env.applicationIsActive = [] {
            return QGuiApplication::applicationState() == Qt::ApplicationActive;
        };
    if (!m_env.controllerInput)
        m_env.controllerInput = [] {
            return std::make_unique<SdlControllerInput>([](const QString& line) { consoleLine(line); });
        };
    // Without an SDL window pad input arrives in the background too: A pressed inside a game
    // would start another launch here.
    m_controller->setInputGate([this] { return m_env.applicationIsActive() && !m_env.gameIsRunning(); });
    m_controller->attach(m_env.controllerInput());
}

void AppController::makeContext(LocalizationManager& localization)
{
    m_context = std::unique_ptr<AppContext>(new AppContext{*m_library, localization, *m_preferences,
                                                           *m_env.updates, *m_controller, m_env.gameIsRunning,
                                                           m_env.launchEnvironment});
    m_context->indexer = m_indexer.get();
    m_aiSearch = std::make_unique<GeminiLibraryAISearch>();
    m_context->aiSearch = m_aiSearch.get();
}

void AppController::makeMenus()
{
    m_menus = new AppMenuBar(*m_window, *m_context, m_window->presenter(), *m_env.prompts, *m_env.urlOpener);
    connect(&m_menus->checkForUpdates(), &QAction::triggered, this, [this] {
        QCoro::Task<> checking = m_env.updates->checkNow();
        Q_UNUSED(checking); // ends in an alert of its own
    });
    connect(&m_menus->settings(), &QAction::triggered, this, [this] { openWindow(settingsWindow); });
    connect(&m_menus->quit(), &QAction::triggered, this, [this] {
        // During a game the window only hides, and the quit follows when the game ends: ending
        // the process now would end the game's RetroArch with it.
        if (m_env.gameIsRunning())
            m_window->close();
        else
            m_env.quit();
    });
    connect(&m_menus->changeRomFolder(), &QAction::triggered, this, [this] {
        QCoro::Task<> changing = RomFolderChoice::change(*this, *m_library, *m_env.prompts);
        Q_UNUSED(changing); // runs to its end on its own
    });
    connect(&m_menus->padGuide(), &QAction::triggered, this, [this] { openWindow(padGuideWindow); });
    connect(&m_menus->about(), &QAction::triggered, this,
            [this] { m_window->presenter().present(aboutSheet); });
}

void AppController::followRouter()
{
    m_router.setInFrontend(m_preferences->boolean(Preferences::isInFrontendKey, false));
    connect(m_preferences.get(), &Preferences::changed, this, [this](const QString& key) {
        if (key == Preferences::isInFrontendKey)
            m_router.setInFrontend(m_preferences->boolean(Preferences::isInFrontendKey, false));
    });
    const auto listSystems = [this] {
        m_router.setFrontendHasSystems(
            FrontendState::hasAvailableConsoles(m_library->cachedAvailableConsoles(), m_library->games()));
    };
    listSystems();
    connect(m_library.get(), &GameLibraryManager::gamesChanged, this, listSystems);
    connect(m_library.get(), &GameLibraryManager::cachedAvailableConsolesChanged, this, listSystems);
    connect(&m_router, &RouterState::routeChanged, this, &AppController::showRoute);
    connect(&m_router, &RouterState::configurationClosed, this, [this] {
        if (!m_library->games().isEmpty())
            consoleLine(
                QStringLiteral("✅ Configuration successful - %1 games found").arg(m_library->games().size()));
        else
            consoleLine(QStringLiteral("⚠️ User closed configuration modal without adding games"));
    });
}

void AppController::followApplication(LocalizationManager& localization)
{
    connect(&localization, &LocalizationManager::currentLanguageChanged, this, &AppController::applyLocale);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationBecameActive();
    });
    m_retroArchEnded = AppEventBus::observe(AppEvent::retroArchDidTerminate, [this](const QVariantMap&) {
        // The window was closed while the game ran: the game has ended, so the quit goes ahead.
        if (m_window->wasClosedDuringGame() && m_window->isHidden())
            m_env.quit();
    });
    answerHelpItems();
}

void AppController::answerHelpItems()
{
    // The first screens are where a new user looks for help: there the application shows the page.
    const std::pair<QString, QString> pages[] = {
        {AppEvent::showSetupGuide, HelpPages::setupGuide},
        {AppEvent::showLibraryStructureGuide, HelpPages::libraryStructureGuide},
        {AppEvent::showSupportPrivacy, HelpPages::supportPrivacy},
    };
    for (const auto& [event, page] : pages)
        m_helpItems.push_back(AppEventBus::observe(event, [this, id = page](const QVariantMap&) {
            if (m_router.route() != RouterState::Route::frontend)
                m_window->presenter().present(id);
        }));
}

AppController::~AppController()
{
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        delete window.data();
}

void AppController::beginLoading()
{
    m_hasRoot = AppPrefs::romRootPath().has_value();
    // The files the check's walk lists spare the load's prune a look at each, when the walk ends first.
    auto walked = std::make_shared<WalkedFiles>();
    // The library's workers are few: the load and the look at the root, which the screens wait
    // for, go before the cache check.
    if (m_hasRoot) {
        consoleLine(QStringLiteral("📥 ROM path configured - attempting to load Library.json"));
        m_loading = m_library->loadUnifiedLibraryAsync(walked);
        // The welcome screen shows its joypad once it knows the root holds ROMs: it knows it as it
        // comes on screen.
        m_romCheck = shared(m_library->hasConfiguredROMsAsync());
    }
    // One walk of the ROM folders answers the start-up and the welcome screen it shows. It walks
    // while the library loads; only the rescan decision after the library shows waits for it,
    // and a walk that found the folders changed is kept for that rescan.
    auto checked = std::make_shared<QPromise<bool>>();
    checked->start();
    m_cacheCheck = checked->future();
    QCoro::Task<> forwarding =
        [](QCoro::Task<CacheManifest::Check> checking, std::shared_ptr<QPromise<bool>> result,
           std::shared_ptr<std::optional<CacheManifest::Check>> changed) -> QCoro::Task<> {
        CacheManifest::Check check = co_await std::move(checking);
        result->addResult(check.valid);
        if (!check.valid)
            *changed = std::move(check);
        result->finish();
    }(m_library->checkCacheKeepingWalksAsync(std::move(walked)), checked, m_changedCheck);
    Q_UNUSED(forwarding); // runs to its end on its own
}

void AppController::start()
{
    if (m_started)
        return;
    m_started = true;
    m_env.preloadPathCache();
    showRoute(m_router.route());
    m_window->show();
    // Every start lands on the welcome screen (or the configuration), never straight in the frontend.
    m_preferences->setValue(Preferences::isInFrontendKey, false);
    if (m_showDisclaimer)
        m_window->presenter().present(disclaimerSheet);
    if (m_hasRoot) {
        // What a start with games shows, made ready while the library loads. Drawn once off
        // screen, the welcome screen has its backdrop, fonts and glyphs ready for its first frame.
        RoutedPage* welcome = pageFor(RouterState::Route::welcome);
        m_window->preparePage(welcome);
        welcome->grab();
        m_window->prepareFrontend(*m_context);
        m_env.audio->prepare();
    }
    QCoro::Task<> startup = runStartup(std::exchange(m_loading, std::nullopt));
    Q_UNUSED(startup); // runs to its end on its own
}

QCoro::Task<> AppController::runStartup(std::optional<QCoro::Task<>> loading)
{
    QPointer<AppController> self(this);
    const QFuture<bool> checking = m_cacheCheck;
    if (!loading) {
        co_await checking;
        if (!self)
            co_return;
        consoleLine(QStringLiteral("⚙️ No ROM path configured - showing InitialConfigurationModal"));
        m_router.needConfiguration();
        emit startupFinished();
        co_return;
    }
    // The screen is chosen once the games are in: the systems and the disk state the load notes
    // after that come while it shows. What follows the start waits for the load's end.
    const QFuture<void> loaded = shared(std::move(*loading));
    co_await gamesIn(loaded);
    if (!self)
        co_return;
    if (m_library->games().isEmpty()) {
        co_await loaded;
        if (!self)
            co_return;
        co_await checking;
        if (!self)
            co_return;
        consoleLine(QStringLiteral("⚙️ No saved games found - showing InitialConfigurationModal"));
        m_router.needConfiguration();
        emit startupFinished();
        co_return;
    }
    consoleLine(QStringLiteral("✅ Loaded %1 games from Library.json").arg(m_library->games().size()));
    // The welcome screen this start shows takes the start's checks as its own.
    auto* welcome = qobject_cast<WelcomeScreen*>(m_pages.value(RouterState::Route::welcome));
    if (welcome)
        welcome->state().shareChecks(WelcomeState::SharedChecks{m_romCheck, checking});
    m_router.libraryReady();
    if (welcome)
        welcome->state().shareChecks(std::nullopt);
    AppLog::general().info(QStringLiteral("Library loaded: %1 games").arg(m_library->games().size()));
    // The check walked the folders while the library loaded; the rescan, when they changed, does
    // not wait for the rest of the load, nor that for the check.
    QCoro::Task<> rescanning = rescanIfFoldersChanged(checking, loaded);
    co_await loaded;
    if (!self)
        co_return;
    m_env.updates->checkOnLaunch();
    m_env.startOverlayPass();
    co_await std::move(rescanning);
    if (!self)
        co_return;
    m_changedCheck->reset();
    QThreadPool::globalInstance()->start([] { MemoryTuning::releaseFreeRoom(); });
    emit startupFinished();
}

QCoro::Task<> AppController::rescanIfFoldersChanged(QFuture<bool> checking, QFuture<void> loaded)
{
    QPointer<AppController> self(this);
    const bool cacheValid = co_await checking;
    if (!self || cacheValid)
        co_return;
    consoleLine(QStringLiteral("🔄 Cache invalid - scheduling background rescan"));
    // The start's own look at the root, made with the check.
    const QFuture<bool> romCheck = m_romCheck;
    const bool configured = co_await romCheck;
    if (!self || !configured)
        co_return;
    consoleLine(QStringLiteral("🔍 Starting background ROM rescan..."));
    // The folders as the start's check walked them a moment ago; the scan's list is installed
    // after the load's end.
    QCoro::Task<> scanning = m_library->scanROMsAsync(std::exchange(*m_changedCheck, std::nullopt), loaded);
    co_await std::move(scanning);
    if (self)
        consoleLine(QStringLiteral("✅ Background rescan completed"));
}

QFuture<void> AppController::gamesIn(const QFuture<void>& loaded)
{
    auto in = std::make_shared<QPromise<void>>();
    in->start();
    auto* watch = new QObject(this);
    const auto settle = [in, watch] {
        if (!in->future().isFinished())
            in->finish();
        watch->deleteLater();
    };
    connect(m_library.get(), &GameLibraryManager::gamesChanged, watch, [this, settle] {
        if (!m_library->games().isEmpty())
            settle();
    });
    // A watcher that goes with `watch`: once the games are in, the load's end has nothing to tell.
    auto* watcher = new QFutureWatcher<void>(watch);
    connect(watcher, &QFutureWatcher<void>::finished, watch, settle);
    watcher->setFuture(loaded);
    return in->future();
}

void AppController::showRoute(RouterState::Route route)
{
    m_window->showPage(pageFor(route));
}

RoutedPage* AppController::pageFor(RouterState::Route route)
{
    RoutedPage* page = m_pages.value(route);
    if (!page) {
        page = makePage(route);
        m_pages.insert(route, page);
        m_window->addPage(page);
    }
    return page;
}

RoutedPage* AppController::makePage(RouterState::Route route)
{
    WindowPresenter& presenter = m_window->presenter();
    switch (route) {
    case RouterState::Route::deciding:
        return new SpinnerPage;
    case RouterState::Route::configuration:
        return m_env.firstRun->makeConfiguration(*m_context, presenter,
                                                 [this] { m_router.setShowingInitialConfiguration(false); });
    case RouterState::Route::welcome:
        return m_env.firstRun->makeWelcome(*m_context, presenter);
    case RouterState::Route::frontend:
        return new ContentView(*m_context, m_window->frontendState(*m_context), presenter);
    }
    return new SpinnerPage;
}

QWidget* AppController::openWindow(const QString& id)
{
    if (QWidget* open = m_windows.value(id)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    const std::optional<AppSheets::Window> row = windowRow(id);
    if (!row)
        return nullptr;
    QWidget* window = row->make();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(id);
    m_windows.insert(id, window);
    applyLocale();
    // On the main window's screen, within what that screen has room for.
    WindowFit::show(*window, row->size, m_window->screen()->availableGeometry());
    return window;
}

std::optional<AppSheets::Window> AppController::windowRow(const QString& id) const
{
    for (const AppSheets::Window& row : AppSheets::windows(*m_context, *m_env.prompts))
        if (row.id == id)
            return row;
    return std::nullopt;
}

void AppController::applyLocale()
{
    const LocalizationManager& localization = m_context->localization;
    const QLocale locale(Language::rawValue(localization.currentLanguage()));
    m_window->setLocale(locale);
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (!it.value())
            continue;
        it.value()->setLocale(locale);
        if (const std::optional<AppSheets::Window> row = windowRow(it.key()))
            it.value()->setWindowTitle(localization.localized(row->titleKey));
    }
}

void AppController::applicationBecameActive()
{
    // A game that vanished while the application was in the background ends first, so the
    // statistics brought in next include its play time.
    m_monitor->checkNow();
    m_library->reconcileStatsFromCloud();
}
