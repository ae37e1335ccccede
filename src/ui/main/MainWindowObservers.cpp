/*
 * Connects the program-wide event bus to the main window's state. Most handlers just raise a flag
 * or set a message, and the sheet table's bindings then open the matching sheet. Launches go to
 * the router and ended sessions to the play counting, both working on the library. Payloads are
 * read through EventPayloads, and one that cannot be read is dropped, except for a launch, which
 * is answered with an alert. The handlers work on the state and context given at construction, so
 * both must outlive them.
 */
#include "ui/main/MainWindowObservers.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "scanning/ScanRootStatus.h"
#include "ui/AppContext.h"
#include "ui/ShownText.h"
#include "ui/main/EventPayloads.h"
#include "ui/main/LaunchRouter.h"
#include "ui/main/MainWindowState.h"
#include "ui/main/PlayCounting.h"

#include <QCoroTask>
#include <QPointer>

// The installers are handed over as functions and not run here, so the state decides when the
// observing begins. The router is made first and is therefore ready for the first launch event.
MainWindowObservers::MainWindowObservers(MainWindowState& state, AppContext& context)
    : m_state(state), m_context(context),
      m_router(std::make_unique<LaunchRouter>(state, context.library, state.playServices()))
{
    m_state.addObservers([this] { return install(); });
    m_state.addObservers([this] { return subscribe(); });
}

MainWindowObservers::~MainWindowObservers() = default;

// Builds the table of events and handlers, then observes them in the table's order. The tokens go
// to the caller; this class keeps none of them.
std::vector<ObservationToken> MainWindowObservers::install()
{
    using Sheet = MainWindowState::Sheet;
    using Dialog = MainWindowState::Dialog;
    // A local pointer for the handlers to copy. They run long after this method has returned, so
    // they must not refer to its local variables.
    MainWindowState* state = &m_state;
    // Makes a handler that ignores its payload and raises one flag. The sheet is copied into the
    // inner function, as the outer one's parameter ends with the call.
    const auto sheet = [state](Sheet sheet) {
        return [state, sheet](const QVariantMap&) { state->setShowing(sheet, true); };
    };
    const auto dialog = [state](Dialog dialog) {
        return [state, dialog](const QVariantMap&) { state->setShowing(dialog, true); };
    };
    // Opens the download with one kind of media preset, so the command for covers starts with
    // covers alone.
    const auto preset = [state](ScreenScraperMediaKind kind) {
        return [state, kind](const QVariantMap&) { state->openScreenScraperDownload({kind}); };
    };
    const std::pair<QString, AppEventBus::Handler> observers[] = {
        {AppEvent::showGameManager, sheet(Sheet::gameManagement)},
        {AppEvent::showGameStats, sheet(Sheet::gameStats)},
        {AppEvent::exportLibrary, dialog(Dialog::backupExporter)},
        {AppEvent::importLibrary, dialog(Dialog::backupImporter)},
        {AppEvent::resetAllStats, dialog(Dialog::resetAllStatsConfirmation)},
        {AppEvent::resetStatsUnderTenMinutes, dialog(Dialog::resetStatsUnderTenMinutesConfirmation)},
        {AppEvent::showSetupGuide, sheet(Sheet::setupGuide)},
        {AppEvent::showLibraryStructureGuide, sheet(Sheet::libraryStructureGuide)},
        {AppEvent::showSupportPrivacy, sheet(Sheet::supportPrivacy)},
        {AppEvent::launchGame, [this](const QVariantMap& payload) { launchGame(payload); }},
        {AppEvent::showRetroArchCrashAlert, [this](const QVariantMap& payload) { crashAlert(payload); }},
        {AppEvent::retroArchContentLoadFailed,
         [this](const QVariantMap& payload) { contentLoadFailed(payload); }},
        {AppEvent::gameSessionEnded, [this](const QVariantMap& payload) { gameSessionEnded(payload); }},
        {AppEvent::updateCoversOnline, preset(ScreenScraperMediaKind::covers)},
        {AppEvent::updateThumbsOnline, preset(ScreenScraperMediaKind::thumbs)},
        {AppEvent::updateVideosOnline, preset(ScreenScraperMediaKind::videos)},
    };
    std::vector<ObservationToken> tokens;
    for (const auto& [name, handler] : observers)
        tokens.push_back(AppEventBus::observe(name, handler));
    return tokens;
}

// Kept apart from install() and added to the state as a second installer. The scan is not a plain
// flag here, since the ROM folder has to be checked before its sheet may open.
std::vector<ObservationToken> MainWindowObservers::subscribe()
{
    MainWindowState* state = &m_state;
    std::vector<ObservationToken> tokens;
    tokens.push_back(AppEventBus::observe(AppEvent::requestManualScan, [this](const QVariantMap&) {
        QCoro::Task<> request = manualScanRequested();
        Q_UNUSED(request); // runs to its end on its own
    }));
    tokens.push_back(AppEventBus::observe(AppEvent::showWikidataEnrich, [state](const QVariantMap&) {
        state->setShowing(MainWindowState::Sheet::wikidataEnrich, true);
    }));
    tokens.push_back(AppEventBus::observe(AppEvent::romsCleanedUp,
                                          [this](const QVariantMap& payload) { romsCleanedUp(payload); }));
    return tokens;
}

// Checks the ROM folder without blocking the window, then opens the scan sheet or explains why
// not. This class is no QObject and cannot be guarded itself, so the state is guarded instead, and
// no member is used after the wait.
QCoro::Task<> MainWindowObservers::manualScanRequested()
{
    QPointer<MainWindowState> state(&m_state);
    const LocalizationManager& texts = m_context.localization;
    QCoro::Task<ScanRootStatus> checking = m_context.library.romRootStatusAsync();
    const ScanRootStatus root = co_await std::move(checking);
    if (!state)
        co_return;
    // The folder's path is read from the preferences for the message; without a stored path the
    // text names an empty one.
    if (isRootAway(root)) {
        // The scan would read nothing and keep the library as it is: the user is told why.
        const QString folder = AppPrefs::romRootPath().value_or(QString());
        consoleLine(QStringLiteral("⚠️ Manual scan refused - ROM folder away: ") + folder);
        state->setMessage(MainWindowState::Message::romRootAway,
                          texts.localized(QStringLiteral("rom_root_away_scan"), {folder}));
        co_return;
    }
    state->setShowing(MainWindowState::Sheet::manualScan, true);
}

// An unreadable request still gets an answer, because the user has just asked for a game and would
// otherwise see nothing happen.
void MainWindowObservers::launchGame(const QVariantMap& payload)
{
    const std::optional<LaunchRouter::Request> request = EventPayloads::launchRequest(payload);
    if (!request) {
        m_state.setShowing(MainWindowState::Dialog::launchUnavailable, true);
        return;
    }
    QCoro::Task<> routing = m_router->handleLaunchGame(*request);
    Q_UNUSED(routing); // runs to its end on its own
}

// Without an exit code there is nothing to put into the text, so no alert is shown. The code is
// widened to 64 bits to fit the text's arguments.
void MainWindowObservers::crashAlert(const QVariantMap& payload)
{
    const std::optional<qint32> exitCode = EventPayloads::crashExitCode(payload);
    if (!exitCode)
        return;
    m_state.setMessage(
        MainWindowState::Message::retroArchCrash,
        m_context.localization.localized(QStringLiteral("retroarch_crash_message"), {qint64(*exitCode)}));
}

// A missing title does not stop the report: an absent or empty one is replaced by the word for
// unknown. A present one passes through ShownText before it goes into the message.
void MainWindowObservers::contentLoadFailed(const QVariantMap& payload)
{
    const std::optional<QString> title = EventPayloads::loadFailureTitle(payload);
    const QString shown = title && !title->isEmpty()
                              ? ShownText::of(*title)
                              : m_context.localization.localized(QStringLiteral("unknown"));
    m_state.setMessage(
        MainWindowState::Message::contentLoadFailed,
        m_context.localization.localized(QStringLiteral("retroarch_content_load_failed_message"), {shown}));
}

// Two things can end this early: a payload without a readable session, or a game that the library
// no longer has when its session ends. In both cases no time is counted.
void MainWindowObservers::gameSessionEnded(const QVariantMap& payload)
{
    const std::optional<EventPayloads::SessionEnd> end = EventPayloads::sessionEnd(payload);
    if (!end)
        return;
    const std::optional<Game> game = m_context.library.game(end->gameID);
    if (!game)
        return;
    PlayCounting::countPlaytime(m_state.playServices(), end->elapsedSeconds, *game, &m_context.library);
}

// The count serves both to choose the text and to fill it in. An absent count shows nothing, while
// a count of zero would still be reported.
void MainWindowObservers::romsCleanedUp(const QVariantMap& payload)
{
    const std::optional<qint64> count = EventPayloads::removedCount(payload);
    if (!count)
        return;
    m_state.setMessage(
        MainWindowState::Message::romsCleanup,
        m_context.localization.localizedCount(QStringLiteral("library_cleanup_message"), *count, {*count}));
}
