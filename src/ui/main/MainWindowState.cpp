/*
 * Keeps the values the main window shows and signals when they change, storing the new value
 * before the signal so a slot can read it back. Library and console-list changes flow in through
 * connections that appear() makes and endObservation() drops, so they act only while the window is
 * on screen. Observer installers and timers are registered beforehand and wait for appear(). The
 * AI search is a coroutine that can resume after the state has changed or gone, so it checks both
 * before writing.
 */
#include "ui/main/MainWindowState.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "library/GameLibraryManager.h"
#include "services/LibraryAISearch.h"
#include "ui/AppContext.h"
#include "ui/browser/LibraryIndexer.h"
#include "ui/main/FrontendState.h"
#include "ui/main/RetroArchWatch.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

// The indexer must be initialised before the frontend, which takes a reference to it; the
// declaration order in the class ensures that. An indexer from the context stays with its owner,
// while the fallback is a child of this object.
MainWindowState::MainWindowState(AppContext& context, QObject* parent)
    : QObject(parent), m_context(context),
      m_indexer(context.indexer ? context.indexer
                                : new LibraryIndexer(context.library, context.localization, this)),
      m_frontend(new FrontendState(context.library, *m_indexer, context.controller, this)),
      m_randomIndex(
          [](qsizetype count) { return qsizetype(QRandomGenerator::system()->bounded(quint64(count))); }),
      m_playServices(PlayServices::standard(context.launchEnvironment))
{
    connect(m_frontend, &FrontendState::selectedConsoleChanged, this,
            &MainWindowState::selectedConsoleChanged);
    // Stays connected while the window is off screen, unlike the connections held in
    // m_libraryConnections.
    connect(&m_context.library, &GameLibraryManager::isCacheWarmChanged, this,
            [this] { emit showsLoadingOverlayChanged(showsLoadingOverlay()); });
    // A RetroArch that vanished without its end being handled.
    addTimer(RetroArchWatch::windowInterval,
             [] { RetroArchWatch::check(RetroArchWatch::Session::real(), RetroArchWatch::Variant::window); });
}

// The frontend is a child object, deleted only in QObject's own destructor, so endObservation()
// can still call it here.
MainWindowState::~MainWindowState()
{
    endObservation();
}

const std::optional<ConsoleType>& MainWindowState::selectedConsole() const
{
    return m_frontend->selectedConsole();
}

void MainWindowState::setSelectedConsole(const std::optional<ConsoleType>& console)
{
    m_frontend->setSelectedConsole(console);
}

// The browser context and the frontend both get the text before the signal, so a listener finds
// all three in agreement. An unchanged text stops at the first check and reaches neither.
void MainWindowState::setSearchText(const QString& text)
{
    if (!SetAndEmit::assign(m_searchText, text))
        return;
    m_browserContext.setGlobalSearchQuery(text);
    m_frontend->setSearchText(text);
    emit searchTextChanged(text);
}

void MainWindowState::setShowingSearchPopover(bool showing)
{
    SetAndEmit::assign(m_showingSearchPopover, showing, this, &MainWindowState::searchPopoverChanged,
                       showing);
}

void MainWindowState::setAISearchQuery(const QString& query)
{
    SetAndEmit::assign(m_aiSearchQuery, query, this, &MainWindowState::aiSearchChanged);
}

void MainWindowState::setShowingAISearchPopover(bool showing)
{
    SetAndEmit::assign(m_showingAISearchPopover, showing, this, &MainWindowState::aiSearchChanged);
}

void MainWindowState::setAISearching(bool searching)
{
    SetAndEmit::assign(m_isAISearching, searching, this, &MainWindowState::aiSearchChanged);
}

// Passes the filter on to the browser before signalling. The signal is shared with the query,
// popover, busy flag and error and carries no value, so listeners must read back what they need.
void MainWindowState::setAISearchGameIDs(const BrowserContext::GameIDs& ids)
{
    if (!SetAndEmit::assign(m_aiSearchGameIDs, ids))
        return;
    m_browserContext.setAISearchGameIDs(ids);
    emit aiSearchChanged();
}

void MainWindowState::setAISearchError(const std::optional<QString>& error)
{
    SetAndEmit::assign(m_aiSearchError, error, this, &MainWindowState::aiSearchChanged);
}

void MainWindowState::clearAISearch()
{
    setAISearchGameIDs(std::nullopt);
    setAISearchQuery(QString());
    setAISearchError(std::nullopt);
}

// The empty check also upholds the random function's precondition of a count above 0. With 3 games
// the index must be 0, 1 or 2, because at() does no range check in release builds; a replacement
// set through setRandomIndex() must keep to that.
void MainWindowState::handleSurpriseMe()
{
    const QList<Game>& games = m_context.library.games();
    if (games.isEmpty())
        return;
    const Game& game = games.at(m_randomIndex(games.size()));
    // No system: the launch finds it from the ROM's folder.
    AppEventBus::post(AppEvent::launchGame, {
                                                {AppEventKey::rom, game.rom},
                                                {AppEventKey::core, game.core},
                                                {AppEventKey::gameID, QVariant::fromValue(game.id)},
                                            });
}

QCoro::Task<> MainWindowState::performAISearch()
{
    static const QString noKey =
        QStringLiteral("Nessuna chiave API Gemini configurata. Aggiungila nelle Impostazioni.");
    static const QString nothingMatched = QStringLiteral("Nessun gioco corrisponde nella libreria.");

    // A blank query returns before the generation is raised, so a search already running stays the
    // newest and may still deliver its answer.
    const QString query = m_aiSearchQuery.trimmed();
    if (query.isEmpty())
        co_return;
    // Each search remembers its own number. If A starts as 1 and B as 2 while A is waiting, A
    // resumes, finds 1 != 2 and leaves without touching the error, the ids or the busy flag, which
    // now belong to B.
    const quint64 generation = ++m_aiSearchGeneration;
    const QPointer<MainWindowState> self(this);
    LibraryAISearch* search = m_context.aiSearch;
    bool hasKey = false;
    if (search)
        hasKey = co_await search->hasKey();
    // The window may have been destroyed during the wait, so the pointer is tested first: reading
    // the generation member needs a living object. The same check follows the second wait.
    if (!self || generation != m_aiSearchGeneration)
        co_return;
    if (!hasKey) {
        setAISearchError(noKey);
        // A search this one replaced gives no answer any more.
        setAISearching(false);
        co_return;
    }
    setAISearching(true);
    setAISearchError(std::nullopt);
    // The search pointer cannot be null here, since hasKey becomes true only through it.
    const LibraryAISearch::Answer answer = co_await search->search(query, m_context.library.games());
    if (!self || generation != m_aiSearchGeneration)
        co_return;
    // A failed search leaves the earlier id filter in place and only sets the error. An answer
    // without matches does replace the filter, with an empty set rather than the nullopt that
    // clearAISearch() stores, and explains itself through the error text.
    if (answer.error) {
        setAISearchError(answer.error);
    } else {
        setAISearchGameIDs(answer.ids);
        setAISearchError(answer.ids.isEmpty() ? std::optional<QString>(nothingMatched) : std::nullopt);
    }
    setAISearching(false);
}

// A repeated request emits nothing, so listeners hear one signal per real change.
void MainWindowState::setShowing(Sheet sheet, bool showing)
{
    if (showing == isShowing(sheet))
        return;
    if (showing)
        m_sheets.insert(sheet);
    else
        m_sheets.remove(sheet);
    emit sheetChanged(sheet, showing);
}

void MainWindowState::setShowing(Dialog dialog, bool showing)
{
    if (showing == isShowing(dialog))
        return;
    if (showing)
        m_dialogs.insert(dialog);
    else
        m_dialogs.remove(dialog);
    emit dialogChanged(dialog, showing);
}

std::optional<QString> MainWindowState::message(Message message) const
{
    const auto found = m_messages.constFind(message);
    if (found == m_messages.cend())
        return std::nullopt;
    return *found;
}

// Only nullopt removes a message; an empty string is stored like other text. The signal names the
// message but not its text, so listeners call message() for it.
void MainWindowState::setMessage(Message message, const std::optional<QString>& text)
{
    if (text == this->message(message))
        return;
    if (text)
        m_messages.insert(message, *text);
    else
        m_messages.remove(message);
    emit messageChanged(message);
}

void MainWindowState::setCoreInstallRequest(const std::optional<CoreInstallRequest>& request)
{
    SetAndEmit::assign(m_coreInstallRequest, request, this, &MainWindowState::coreInstallRequestChanged);
}

void MainWindowState::setBIOSImportRequest(const std::optional<BIOSImportRequest>& request)
{
    SetAndEmit::assign(m_biosImportRequest, request, this, &MainWindowState::biosImportRequestChanged);
}

void MainWindowState::setScrapeProgressModel(const std::shared_ptr<ScreenScraperViewModel>& model)
{
    SetAndEmit::assign(m_scrapeProgressModel, model, this, &MainWindowState::scrapeProgressModelChanged);
}

// The preset is stored before the sheet is asked for, so whoever reacts to sheetChanged already
// finds it.
void MainWindowState::openScreenScraperDownload(const ScreenScraperMediaKinds& preset)
{
    setPendingScreenScraperMediaPreset(preset);
    setShowing(Sheet::screenScraperSettings, true);
}

void MainWindowState::setPendingScreenScraperMediaPreset(const std::optional<ScreenScraperMediaKinds>& preset)
{
    SetAndEmit::assign(m_pendingScreenScraperMediaPreset, preset, this,
                       &MainWindowState::pendingScreenScraperMediaPresetChanged);
}

bool MainWindowState::showsLoadingOverlay() const
{
    return !m_context.library.isCacheWarm();
}

QList<ConsoleType> MainWindowState::availableConsoles() const
{
    return m_frontend->availableConsoles();
}

// No selection stays none, and a selection still on offer is returned as it is. With A chosen and
// only B and C available, the result is nullopt; no replacement is picked.
std::optional<ConsoleType> MainWindowState::keptSelection(const std::optional<ConsoleType>& selected,
                                                          const QList<ConsoleType>& available)
{
    if (selected && !available.contains(*selected))
        return std::nullopt;
    return selected;
}

// Only stores the installer. One added while the window is on screen first runs at the next
// appear().
void MainWindowState::addObservers(ObserverInstaller installer)
{
    m_installers.push_back(std::move(installer));
}

// The timer is created stopped and has no parent, so m_timers is its sole owner. appear() starts
// it and endObservation() stops it.
void MainWindowState::addTimer(std::chrono::milliseconds interval, std::function<void()> tick)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(interval);
    connect(timer.get(), &QTimer::timeout, this, std::move(tick));
    m_timers.push_back(std::move(timer));
}

int MainWindowState::activeTimerCount() const
{
    return int(std::count_if(m_timers.cbegin(), m_timers.cend(),
                             [](const std::unique_ptr<QTimer>& timer) { return timer->isActive(); }));
}

// Ends the previous observation first, which also means the frontend's disappear() runs before its
// very first appear(). The order below matters: connections are made before the frontend appears,
// so console changes it reports from then on are heard.
void MainWindowState::appear()
{
    endObservation();
    m_onScreen = true;
    for (const ObserverInstaller& install : m_installers)
        for (ObservationToken& token : install())
            m_tokens.push_back(std::move(token));
    for (const std::unique_ptr<QTimer>& timer : m_timers)
        timer->start();

    // The trace lambdas outlive this function, so they capture this pointer by value.
    GameLibraryManager* library = &m_context.library;
    const auto traceGames = [library] {
        consoleLine(
            QStringLiteral("📡 ContentView: received games update → %1 games").arg(library->games().size()));
    };
    const auto traceWarm = [library] {
        consoleLine(QStringLiteral("📡 ContentView: received isCacheWarm update → ") +
                    (library->isCacheWarm() ? QStringLiteral("true") : QStringLiteral("false")));
    };
    const auto traceConsoles = [library] {
        consoleLine(QStringLiteral("📡 ContentView: received cachedAvailableConsoles update → %1 consoles")
                        .arg(library->cachedAvailableConsoles().size()));
    };
    // Logs the starting values once, since the signals report only later changes.
    traceGames();
    traceWarm();
    traceConsoles();
    m_libraryConnections = {
        connect(library, &GameLibraryManager::gamesChanged, this, traceGames),
        connect(library, &GameLibraryManager::isCacheWarmChanged, this, traceWarm),
        connect(library, &GameLibraryManager::cachedAvailableConsolesChanged, this, traceConsoles),
        connect(library, &GameLibraryManager::gamesChanged, this, &MainWindowState::libraryGamesChanged),
        connect(m_frontend, &FrontendState::availableConsolesChanged, this,
                &MainWindowState::consolesChanged),
        connect(library, &GameLibraryManager::libraryLoadNoticeChanged, this,
                &MainWindowState::showLibraryLoadNotice),
    };
    // A notice set before the connection existed would otherwise go unseen until the next change.
    showLibraryLoadNotice();
    m_frontend->appear();
}

void MainWindowState::disappear()
{
    endObservation();
}

// May run repeatedly, as from disappear() and then the destructor: stopped timers and emptied
// lists leave nothing more to undo. Installers and timers stay registered for the next appear().
void MainWindowState::endObservation()
{
    m_onScreen = false;
    m_frontend->disappear();
    m_tokens.clear();
    for (const std::unique_ptr<QTimer>& timer : m_timers)
        timer->stop();
    for (const QMetaObject::Connection& connection : std::as_const(m_libraryConnections))
        disconnect(connection);
    m_libraryConnections.clear();
}

// The text is copied into the message before the library's notice is cleared. If clearing signals
// a change, the nested call finds no notice and returns, leaving the message alone.
void MainWindowState::showLibraryLoadNotice()
{
    // Each notice is shown once: taking it clears it in the library.
    const std::optional<QString> notice = m_context.library.libraryLoadNotice();
    if (!notice)
        return;
    setMessage(Message::libraryLoadError, notice);
    m_context.library.setLibraryLoadNotice(std::nullopt);
}

// Checks against the consoles offered at this moment. A console whose last game just went may
// still be listed, and then the selection is dropped in consolesChanged().
void MainWindowState::libraryGamesChanged()
{
    setSelectedConsole(keptSelection(selectedConsole(), availableConsoles()));
    consoleLine(QStringLiteral("🔄 ContentView: libraryManager.games changed → %1 games")
                    .arg(m_context.library.games().size()));
}

void MainWindowState::consolesChanged()
{
    // The offered systems follow the games a moment later.
    setSelectedConsole(keptSelection(selectedConsole(), availableConsoles()));
}
