// The longest the GUI thread goes without running its event loop while the library manager
// of a 50,000-game library is created and loads "Library.json", and while it rescans the ROM
// root (one new ROM, then nothing changed), each up to the save that follows; with `frontend`
// the main window shows the frontend meanwhile (index, system list and browser follow every
// change). Also timed: the frontend page entered over the loaded library in the window already
// on screen (as a start that goes straight to it does) until its browser shows, another system
// chosen in its sidebar until that system's browser shows, one game edited in place, and the
// scrape options opened over the library (its system list and count made), another system chosen
// and a media toggle changed there; the statistics window opened, its mode changed and a
// launch recorded while it is open; the menu bar over the frontend, each menu opened and
// an accent colour and RetroArch's logging chosen from it; and the scrape progress sheet open on
// a 50,000-game batch (the first report with every row, reports of 100 changed rows, the list
// scrolled); and in the top bar, a letter typed into the search, the random game pressed, and a
// natural-language search answered at once; and the library exported and imported through the
// main window's dialogs (each also against 1.5 s end to end), and both statistics resets; the
// game management window with its filter, delete, add and save; and the overlay diagnostics sheet
// opened over the library until its sections show, every group expanded; and a game whose title,
// description and note are 10 MB each (an import can bring such a record) saved while the frontend
// shows it selected, the window resized, then listed by the game management window and ranked by
// the statistics window. A 1 ms
// timer on the GUI thread records the largest gap between its ticks, and the most processor time
// the thread spent between two ticks (the gap without other processes' time, for a busy
// machine). Target: no gap above 16 ms. Figures are the worst of the rounds.
// GUI_STALL_GAMES sets the library's size; GUI_STALL_TRACE=<ms> lists the events that took longer.

#include "RomTreeFixture.h"
#include "app/AppMenuBar.h"
#include "app/MetadataCommands.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "library/LibraryDiskWriter.h"
#include "platform/LocalFileSystem.h"
#include "platform/ModalPrompts.h"
#include "platform/ParallelPool.h"
#include "platform/SecretStore.h"
#include "scraper/ScreenScraperViewModel.h"
#include "services/LibraryAISearch.h"
#include "services/UpdateService.h"
#include "services/UrlOpener.h"
#include "sync/GameStatsSyncManager.h"
#include "sync/SyncFolderLayout.h"
#include "sync/SyncStoreIO.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/RoutedPage.h"
#include "ui/browser/BrowserModel.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/browser/LibraryIndexer.h"
#include "ui/input/GameControllerManager.h"
#include "ui/main/ContentView.h"
#include "ui/main/CustomTopBar.h"
#include "ui/main/LibrarySearchPopover.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowAlert.h"
#include "ui/main/MainWindowDialogs.h"
#include "ui/main/MainWindowState.h"
#include "ui/main/PlayCounting.h"
#include "ui/main/PlayServices.h"
#include "ui/main/TopBarState.h"
#include "ui/manage/AddGameFormState.h"
#include "ui/manage/GameManagementState.h"
#include "ui/manage/SimpleGameManagementView.h"
#include "ui/scraper/ScrapeOptionsDialog.h"
#include "ui/scraper/ScrapeOptionsState.h"
#include "ui/scraper/ScrapeProgressDialog.h"
#include "ui/settings/OverlayDiagnosticsSheet.h"
#include "ui/settings/OverlayDiagnosticsState.h"
#include "ui/stats/GameStatsView.h"

#include <QListView>
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

#include <sys/resource.h>
#include <time.h>

namespace {

// GUI_STALL_GAMES sets the library's size (50,000 by default).
const int kFiles = [] {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("GUI_STALL_GAMES", &ok);
    return ok && wanted > 0 ? wanted : 50000;
}();
constexpr double kTargetMilliseconds = 16.0;

qint64 threadNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The GUI thread's page faults (major: read from disk) and context switches (voluntary: it
// waited for a lock or a read; involuntary: another thread took the processor).
struct ThreadWaits {
    long minorFaults = 0;
    long majorFaults = 0;
    long voluntary = 0;
    long involuntary = 0;

    static ThreadWaits now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return {usage.ru_minflt, usage.ru_majflt, usage.ru_nvcsw, usage.ru_nivcsw};
    }
    ThreadWaits since(const ThreadWaits& before) const
    {
        return {minorFaults - before.minorFaults, majorFaults - before.majorFaults,
                voluntary - before.voluntary, involuntary - before.involuntary};
    }
};

// With GUI_STALL_TRACE=<ms>, every event the GUI thread takes longer than that to deliver while a
// probe measures is written to standard error as it ends (time on the clock, then processor time
// of the thread, then the thread's page faults minor/major and its voluntary/involuntary context
// switches), indented by how deep it is nested in another delivery: which widget, which event and
// which timer make a turn long, and whether its wait was a read, a lock or other processes.
class TracingApplication : public QApplication {
  public:
    using QApplication::QApplication;

    static void setTracing(bool on, const char* what)
    {
        auto* app = static_cast<TracingApplication*>(qApp);
        if (app->m_thresholdNs <= 0)
            return;
        app->m_tracing = on;
        if (on)
            std::fprintf(stderr, "-- %s\n", what);
    }

    // With tracing on, a gap between the probe's ticks above 8 ms is marked after the events
    // that made it.
    static void noteGap(qint64 gapNs, qint64 busyNs, const ThreadWaits& waits)
    {
        auto* app = static_cast<TracingApplication*>(qApp);
        if (app->m_tracing && gapNs > 8'000'000)
            std::fprintf(stderr, "== turn %.1f ms (%.1f busy) [pf %ld/%ld cs %ld/%ld]\n", gapNs / 1e6,
                         busyNs / 1e6, waits.minorFaults, waits.majorFaults, waits.voluntary,
                         waits.involuntary);
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_tracing || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        const QString name = describe(receiver);
        QElapsedTimer timer;
        timer.start();
        const qint64 busy = threadNanoseconds();
        const ThreadWaits waits = ThreadWaits::now();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (const qint64 took = timer.nsecsElapsed(); took > m_thresholdNs) {
            const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            const ThreadWaits spent = ThreadWaits::now().since(waits);
            std::fprintf(stderr, "%*s%.1f ms (%.1f) [pf %ld/%ld cs %ld/%ld] %s %s\n", m_depth * 2, "",
                         took / 1e6, (threadNanoseconds() - busy) / 1e6, spent.minorFaults, spent.majorFaults,
                         spent.voluntary, spent.involuntary,
                         key ? key : qPrintable(QString::number(int(type))), qPrintable(name));
        }
        return handled;
    }

  private:
    static QString describe(QObject* receiver)
    {
        QString name = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            name += u' ' + receiver->objectName();
        return name;
    }

    const qint64 m_thresholdNs = qint64(qEnvironmentVariable("GUI_STALL_TRACE").toDouble() * 1e6);
    bool m_tracing = false;
    int m_depth = 0;
};

// Records the largest gap between the ticks of a 1 ms timer while it lives, and the most
// processor time the GUI thread spent between two ticks: on a busy machine the gap also holds
// the time other processes ran, the processor time only the thread's own work.
class StallProbe {
  public:
    StallProbe()
    {
        TracingApplication::setTracing(true, "probe");
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_lastBusy = threadNanoseconds();
        m_lastWaits = ThreadWaits::now();
        m_timer.start();
    }
    ~StallProbe() { TracingApplication::setTracing(false, nullptr); }
    double longestMilliseconds()
    {
        tick();
        return m_longest / 1e6;
    }
    double longestBusyMilliseconds() const { return m_longestBusy / 1e6; }

  private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 busy = threadNanoseconds();
        const ThreadWaits waits = ThreadWaits::now();
        TracingApplication::noteGap(now - m_last, busy - m_lastBusy, waits.since(m_lastWaits));
        m_lastWaits = waits;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        m_longestBusy = std::max(m_longestBusy, busy - m_lastBusy);
        m_lastBusy = busy;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastBusy = 0;
    ThreadWaits m_lastWaits;
    qint64 m_longestBusy = 0;
};

GameLibraryManager::Environment environment()
{
    GameLibraryManager::Environment env = GameLibraryManager::Environment::standard();
    env.saveDelay = std::chrono::milliseconds(10);
    env.startOverlayRefresh = [] {};
    return env;
}

// The main window showing the frontend page over a library, with the program's index that
// follows the library from its creation. Without `entered` the window shows a page standing for
// the welcome screen until `enter`.
class Frontend {
  public:
    Frontend(GameLibraryManager& library, LibraryIndexer& indexer, bool entered = true)
        : m_context{library,      LocalizationManager::shared(), m_preferences, m_updates,
                    m_controller, [] { return false; }},
          m_window([] { return false; })
    {
        m_context.indexer = &indexer;
        m_window.resize(1280, 800);
        m_before = new RoutedPage;
        m_window.addPage(m_before);
        if (entered) {
            enter();
        } else {
            // As the program does at start, while its welcome screen shows.
            m_window.prepareFrontend(m_context);
            m_window.showPage(m_before);
        }
        m_window.show();
    }
    // The frontend page made and shown in the window, as entering it from the welcome screen does.
    void enter()
    {
        m_page = new ContentView(m_context, m_window.frontendState(m_context), m_window.presenter());
        m_window.showPage(m_page);
    }
    AppContext& context() { return m_context; }
    MainWindow& window() { return m_window; }
    // Whether the frontend page shows its browser.
    bool showsBrowser() const { return m_page && m_page->browser(); }
    // Chooses the system after the chosen one in the sidebar, the first after the last.
    void chooseNextSystem()
    {
        MainWindowState& state = m_page->state();
        const QList<ConsoleType>& systems = state.availableConsoles();
        const qsizetype next = (systems.indexOf(*state.selectedConsole()) + 1) % systems.size();
        state.setSelectedConsole(systems.at(next));
    }
    MainWindowState& state() { return m_page->state(); }
    GameBrowserView* browser() const { return m_page ? m_page->browser() : nullptr; }
    CustomTopBar& topBar() { return *m_page->topBarSlot()->findChild<CustomTopBar*>(); }
    // Back to the page before, as the back button leaves (no system chosen); the frontend page is
    // deleted.
    void leave()
    {
        if (m_page)
            m_page->state().setSelectedConsole(std::nullopt);
        m_window.showPage(m_before);
        delete m_page;
        m_page = nullptr;
    }

  private:
    Preferences m_preferences;
    NoUpdateService m_updates;
    GameControllerManager m_controller;
    AppContext m_context;
    MainWindow m_window;
    RoutedPage* m_before = nullptr;
    ContentView* m_page = nullptr;
};

// Runs the event loop until the debounced save is on disk and the index, if any, holds the
// newest list.
void settle(GameLibraryManager& manager, const LibraryIndexer* indexer = nullptr)
{
    const QDeadlineTimer deadline(60000);
    while ((manager.saveIsPending() || (indexer && !indexer->isCurrent())) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Fixture {
    QString root;
    std::unique_ptr<GameLibraryManager> manager;
    std::unique_ptr<LibraryIndexer> indexer;
    std::unique_ptr<Frontend> frontend;

    void makeManager()
    {
        frontend.reset();
        indexer.reset();
        manager = std::make_unique<GameLibraryManager>(environment());
        indexer = std::make_unique<LibraryIndexer>(*manager, LocalizationManager::shared());
    }
    void showFrontend() { frontend = std::make_unique<Frontend>(*manager, *indexer); }
    int nextRom = kFiles;
};

std::unique_ptr<Fixture> sharedFixture;

// The tree and a library, hash cache and manifest left by a first scan.
Fixture& fixture()
{
    if (sharedFixture)
        return *sharedFixture;
    sharedFixture = std::make_unique<Fixture>();
    Fixture& f = *sharedFixture;
    f.root = qEnvironmentVariable("HOME") + QStringLiteral("/roms");
    RomTreeFixture::writeTree(f.root, kFiles);
    AppPrefs::setValue(AppPrefs::romRootKey, f.root);
    QCoreApplication::processEvents();
    const RomTreeFixture::QuietStdout quiet;
    f.makeManager();
    QCoro::Task<> first = f.manager->scanROMsAsync();
    QCoro::waitFor(std::move(first));
    settle(*f.manager, f.indexer.get());
    return f;
}

void report(benchmark::State& state, double longest, double longestBusy, qsizetype games)
{
    {
        // Work a case set off in the background (a manual looked for) may still write to the log.
        const RomTreeFixture::QuietStdout quiet;
        QThreadPool::globalInstance()->waitForDone();
    }
    state.counters["games"] = static_cast<double>(games);
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_busy_ms"] = longestBusy;
    state.counters["target_ms"] = kTargetMilliseconds;
    state.counters["within_target"] = longest <= kTargetMilliseconds ? 1 : 0;
}

// The frontend over the fixture's manager, or none.
void showFrontend(Fixture& f, bool shown)
{
    if (!shown) {
        f.frontend.reset();
        return;
    }
    if (!f.frontend)
        f.showFrontend();
    settle(*f.manager, f.indexer.get());
}

// Runs the event loop until the frontend page shows its browser, then until the library settles.
void settleShown(Fixture& f)
{
    const QDeadlineTimer deadline(60000);
    while (!f.frontend->showsBrowser() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle(*f.manager, f.indexer.get());
}

void BM_StallDuringLoad(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool withFrontend = state.range(0) != 0;
    double longest = 0;
    double longestBusy = 0;
    qsizetype games = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        f.frontend.reset();
        f.indexer.reset();
        f.manager.reset();
        // The window is on screen before the load, as in the program.
        if (withFrontend) {
            f.makeManager();
            f.showFrontend();
            settle(*f.manager, f.indexer.get());
        }
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        QCoreApplication::processEvents();
        if (!withFrontend)
            f.makeManager();
        QCoro::Task<> load = f.manager->loadUnifiedLibraryAsync();
        QCoro::waitFor(std::move(load));
        settle(*f.manager, f.indexer.get());
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        games = f.manager->games().size();
    }
    report(state, longest, longestBusy, games);
}

// The frontend page made and shown over the loaded library in the window already on screen, as a
// start that goes straight to it, or entering it from the welcome screen, does.
void BM_StallShowingFrontend(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.frontend)
        f.frontend = std::make_unique<Frontend>(*f.manager, *f.indexer, false);
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        f.frontend->leave();
        settle(*f.manager, f.indexer.get());
        // The welcome screen shows at least for the pause the program makes after its press.
        const QDeadlineTimer welcome(300);
        while (!welcome.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        // From the event loop, as the welcome screen's press enters it.
        QTimer::singleShot(0, &f.frontend->window(), [&f] { f.frontend->enter(); });
        settleShown(f);
        // The panel, the preview and the rows' pictures follow in later turns.
        const QDeadlineTimer later(500);
        while (!later.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double round = probe.longestMilliseconds();
        std::fprintf(stderr, "entering: longest turn %.1f ms (%.1f ms busy)\n", round,
                     probe.longestBusyMilliseconds());
        longest = std::max(longest, round);
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, longestBusy, f.manager->games().size());
}

// Another system chosen in the sidebar of the frontend page on screen: its browser replaces the
// one shown.
void BM_StallSwitchingSystem(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.frontend)
        f.showFrontend();
    settleShown(f);
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        f.frontend->chooseNextSystem();
        settleShown(f);
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, longestBusy, f.manager->games().size());
}

void BM_StallDuringRescan(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool newRom = state.range(0) != 0;
    showFrontend(f, state.range(1) != 0);
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        if (newRom)
            RomTreeFixture::writeRom(f.root, f.nextRom++);
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        QCoro::Task<> rescan = f.manager->scanROMsAsync();
        QCoro::waitFor(std::move(rescan));
        settle(*f.manager, f.indexer.get());
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, longestBusy, f.manager->games().size());
}

// One game's record edited in place over the loaded library (a launch counted), at rest or as a
// save of edits begins (the list's copy made aside for the next edit has only begun), with the
// program's index holding the list, up to the save that follows.
void BM_StallEditingGame(benchmark::State& state)
{
    const bool asASaveBegins = state.range(0) == 1;
    Fixture& f = fixture();
    f.frontend.reset();
    // The edits are timed over a library at rest: background work left by the case before (an
    // index made for a rescan being dropped, a list being freed) ends first.
    const QDeadlineTimer rest(500);
    while (!rest.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    QThreadPool::globalInstance()->waitForDone();
    ParallelPool::shared().waitForDone();
    settle(*f.manager, f.indexer.get());
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        // The previous round's save is done with the list, its portable copy too.
        LibraryDiskWriter::finishPortableCopy();
        Game game = f.manager->games().at(f.manager->games().size() / 2);
        game.openCount = game.openCount.value_or(0) + 1;
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        QCoreApplication::processEvents();
        // As a save of edits begins, the list's copy made aside for the next edit has only begun.
        const std::optional<QCoro::Task<>> saving =
            asASaveBegins ? std::optional<QCoro::Task<>>(f.manager->saveGamesAsync()) : std::nullopt;
        f.manager->update(game);
        while (saving && !saving->isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(*f.manager, f.indexer.get());
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, longestBusy, f.manager->games().size());
}

// A keyring that is not there: the scrape options find no stored account at once.
class NoKeyring : public SecretStore {
  public:
    QCoro::Task<ReadResult> read(QString, QString) override
    {
        co_return ReadResult{Outcome::noKeyring(), {}};
    }
    QCoro::Task<Outcome> write(QString, QString, QString) override { co_return Outcome::noKeyring(); }
    QCoro::Task<Outcome> remove(QString, QString) override { co_return Outcome::noKeyring(); }
};

// Runs the event loop until `done` holds.
template <typename F> void processUntil(F done)
{
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The scrape options opened over the loaded library until its systems and count are made, then
// another system chosen and a media toggle changed, each until the count follows.
void BM_StallScrapeOptions(benchmark::State& state)
{
    Fixture& f = fixture();
    f.frontend.reset();
    settle(*f.manager, f.indexer.get());
    NoKeyring keyring;
    SecretStore::useForTesting(&keyring);
    // What a process pays once, at its first sheet (the flag glyphs' font, the network stack),
    // is paid before the rounds.
    {
        ScrapeOptionsDialog first(*f.manager, LocalizationManager::shared(), std::nullopt);
        first.show();
        processUntil([&first] { return first.page().state().hasAppeared() && first.page().hasOptions(); });
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        auto* sheet = new ScrapeOptionsDialog(*f.manager, LocalizationManager::shared(),
                                              ScreenScraperMediaKinds{ScreenScraperMediaKind::covers});
        sheet->show();
        QCoreApplication::processEvents();
        ScrapeOptionsState& options = sheet->page().state();
        processUntil([sheet, &options] { return options.hasAppeared() && sheet->page().hasOptions(); });
        const QList<ConsoleType> systems = options.availableConsoles();
        if (!systems.isEmpty()) {
            options.model().setSelectedConsole(systems.at(systems.size() / 2));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
        options.model().setDownloadVideos(!options.model().downloadVideos());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        delete sheet;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    SecretStore::useForTesting(nullptr);
    report(state, longest, longestBusy, f.manager->games().size());
}

// The statistics window opened over the loaded library until it shows its ten, its other mode
// chosen, and a launch recorded while it is open, each until the window follows.
void BM_StallGameStats(benchmark::State& state)
{
    Fixture& f = fixture();
    f.frontend.reset();
    settle(*f.manager, f.indexer.get());
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        LibraryDiskWriter::finishPortableCopy();
        Game launched = f.manager->games().at(f.manager->games().size() / 3);
        launched.openCount = launched.openCount.value_or(0) + 1;
        launched.totalPlayTimeSeconds = launched.totalPlayTimeSeconds.value_or(0) + 60;
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        auto* window = new GameStatsView(*f.manager, LocalizationManager::shared());
        window->show();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        window->state().setSortMode(GameStatsRanking::SortMode::mostTime);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        f.manager->update(launched);
        settle(*f.manager, f.indexer.get());
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, longestBusy, f.manager->games().size());
}

// Prompts nobody answers and a desktop that opens nothing, for the menus.
class SilentPrompts : public ModalPrompts {
  public:
    std::optional<QString> chooseFolder(const FolderRequest&) override { return std::nullopt; }
    int showAlert(const AlertRequest&) override { return -1; }
};
class NoDesktop : public UrlOpener {
  public:
    bool open(const QUrl&) override { return false; }
};

// The menu bar over the frontend on screen: every menu opened (the diagnostics menu works out
// from the whole library whether short plays can be reset), then an accent colour chosen and
// RetroArch's logging flipped, each with the turns that follow.
void BM_StallMenus(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.frontend)
        f.showFrontend();
    settleShown(f);
    SilentPrompts prompts;
    NoDesktop desktop;
    AppMenuBar menus(f.frontend->window(), f.frontend->context(), f.frontend->window().presenter(), prompts,
                     desktop);
    const QList<QMenu*> all = f.frontend->window().menuBar()->findChildren<QMenu*>();
    const QList<QString> accents = {QStringLiteral("accent_green"), QStringLiteral("accent_cyan")};
    double longest = 0;
    double longestBusy = 0;
    int round = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        for (QMenu* menu : all) {
            emit menu->aboutToShow();
            QCoreApplication::processEvents();
        }
        f.frontend->window().menuBar()->findChild<QAction*>(accents.at(round++ % 2))->trigger();
        QCoreApplication::processEvents();
        menus.metadata().debugLogging().trigger();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, longestBusy, f.manager->games().size());
}

// The progress sheet open on a 50,000-game batch: the first report brings every row, then reports
// of 100 changed rows each come in, then the list is scrolled a page at a time.
void BM_StallScrapeProgress(benchmark::State& state)
{
    constexpr int changedPerReport = 100;
    NoKeyring keyring;
    SecretStore::useForTesting(&keyring);
    ScreenScraperProgressReport first;
    first.overall.totalGames = kFiles;
    for (int i = 0; i < kFiles; ++i) {
        GameDownloadProgress entry;
        entry.game.id = QUuid::createUuid();
        entry.game.titolo = QStringLiteral("Game %1").arg(i);
        first.changed.append({i, entry});
    }
    QList<ScreenScraperProgressReport> reports;
    for (int r = 0; r < 20; ++r) {
        ScreenScraperProgressReport report;
        report.overall = OverallProgress::fromCounts(kFiles, r * changedPerReport, 0, 0);
        for (int j = 0; j < changedPerReport; ++j) {
            // The rows on screen first, the rest spread over the list.
            const qsizetype row =
                j < 10 ? j : (qsizetype(r) * 37 + qsizetype(j) * (kFiles / changedPerReport)) % kFiles;
            GameDownloadProgress entry = first.changed.at(row).entry;
            entry.status =
                j % 3 ? DownloadStatus::completed() : DownloadStatus::downloading(SSMediaType::wheel);
            entry.mediaDownloaded = {SSMediaType::boxFront, SSMediaType::wheel};
            report.changed.append({row, entry});
        }
        std::sort(report.changed.begin(), report.changed.end(),
                  [](const auto& a, const auto& b) { return a.index < b.index; });
        reports.append(report);
    }
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        ScreenScraperViewModel model(nullptr);
        processUntil([&model] { return model.isAccountChecked(); });
        ScrapeProgressDialog sheet(model, LocalizationManager::shared());
        sheet.resize(ScrapeProgressDialog::minimumWidth, ScrapeProgressDialog::minimumHeight);
        sheet.show();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        QElapsedTimer part;
        part.start();
        model.applyProgressReport(first);
        const double applied = part.nsecsElapsed() / 1e6;
        // The rows are put together off the GUI thread, then listed.
        processUntil([&sheet] { return sheet.list()->model()->rowCount() == kFiles; });
        state.counters["first_apply_ms"] = applied;
        state.counters["first_shown_ms"] = part.nsecsElapsed() / 1e6;
        for (const ScreenScraperProgressReport& report : reports) {
            model.applyProgressReport(report);
            QCoreApplication::processEvents();
        }
        QScrollBar* bar = sheet.list()->verticalScrollBar();
        for (int step = 0; step < 40; ++step) {
            bar->setValue(bar->value() + bar->pageStep() * (step + 1));
            QCoreApplication::processEvents();
        }
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    SecretStore::useForTesting(nullptr);
    report(state, longest, longestBusy, kFiles);
}

// Answers every natural-language search at once with a few hundred of the library's games.
class InstantAISearch : public LibraryAISearch {
  public:
    QCoro::Task<bool> hasKey() override { co_return true; }
    QCoro::Task<Answer> search(QString, QList<Game> games) override
    {
        QList<QUuid> ids;
        for (qsizetype i = 0; i < games.size(); i += 97)
            ids.append(games.at(i).id);
        co_return Answer::found(ids);
    }
};

// The top bar of the frontend on screen: a letter typed into the search popover's field (and
// taken away again in the next round), the random game pressed (the launch goes no further than
// the launcher), or a natural-language search answered at once (and its filter cleared in the
// next round), each until the browser follows.
void BM_StallTopBar(benchmark::State& state)
{
    enum Action { typing, surpriseMe, aiSearch };
    const auto action = Action(state.range(0));
    Fixture& f = fixture();
    if (!f.frontend)
        f.showFrontend();
    settleShown(f);
    MainWindowState& window = f.frontend->state();
    CustomTopBar& bar = f.frontend->topBar();
    f.frontend->context().preferences.setValue(Preferences::isInFrontendKey, true);
    InstantAISearch search;
    f.frontend->context().aiSearch = &search;
    window.playServices().launchRetroArch =
        [](RetroArchLauncher::LaunchRequest) -> QCoro::Task<std::optional<RetroArchLauncher::LaunchError>> {
        co_return std::nullopt;
    };
    window.setAISearchQuery(QStringLiteral("a fast shooter for two players"));
    if (action == typing)
        bar.state().toggleSearchPopover();
    auto* field = bar.searchPopover()->findChild<QLineEdit*>(QStringLiteral("searchField"));
    const auto settleTurns = [&f] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        settle(*f.manager, f.indexer.get());
    };
    settleTurns();
    double longest = 0;
    double longestBusy = 0;
    int round = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        switch (action) {
        case typing: {
            const bool adding = round % 2 == 0;
            QKeyEvent press(QEvent::KeyPress, adding ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                            adding ? QStringLiteral("a") : QString());
            QCoreApplication::sendEvent(field, &press);
            break;
        }
        case surpriseMe:
            bar.findChild<QToolButton*>(QStringLiteral("topBarSurpriseMe"))->click();
            break;
        case aiSearch:
            if (round % 2 == 0)
                bar.state().submitAISearch();
            else
                window.clearAISearch();
            break;
        }
        processUntil([&window] { return !window.isAISearching(); });
        // The launch is counted on a worker, then in the library.
        if (action == surpriseMe)
            processUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
        settleTurns();
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        ++round;
    }
    window.clearAISearch();
    window.setSearchText(QString());
    bar.state().searchPopoverClosed();
    f.frontend->context().aiSearch = nullptr;
    settleTurns();
    report(state, longest, longestBusy, f.manager->games().size());
}

// Every how many games of the library one is played in the statistics file.
qsizetype playedStep(const QList<Game>& games)
{
    return std::max<qsizetype>(1, games.size() / 2500);
}

// This device's statistics file in the shared folder.
QString ownStatisticsFile()
{
    const SyncEnvironment env = SyncEnvironment::standard();
    return SyncFolderLayout::deviceFile(env.sharedFolder().path, env.deviceID(),
                                        GameStatsSyncManager::storeFileName);
}

// This device's statistics file with 2,500 of the library's games played, and no journal or
// statistics state left from an earlier round.
void putPlayedStatistics(const QList<Game>& games)
{
    const SyncEnvironment env = SyncEnvironment::standard();
    const QString device = env.deviceID();
    StatsStore own;
    const QDateTime opened = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const qsizetype step = playedStep(games);
    for (qsizetype i = 0; i < games.size(); i += step) {
        GameCounters& counters = own.games[games.at(i).statsSyncKey()];
        counters.openCounts.insert(device, 1 + i % 7);
        counters.playSeconds.insert(device, 60 * (1 + i % 50));
        counters.lastOpened.insert(device, opened.addSecs(i));
    }
    GameStatsSyncManager::useEnvironment(std::nullopt);
    QFile::remove(env.journalPath(GameStatsSyncManager::journalFileName));
    QFile::remove(
        SyncFolderLayout::copyFile(env.copiesFolder(), device, GameStatsSyncManager::storeFileName));
    SyncStoreIO::write(own.toJson(), ownStatisticsFile(), LocalFileSystem::shared());
    // The journal taken over, as the library's load does at start.
    GameStatsSyncManager::flush();
}

// The library exported through the main window's dialogs, imported back from that file, or one
// of the two statistics resets, each up to the save that follows; or a launch recorded (as the
// main window records it) while the whole library's statistics are being reset, 2,500 games of it
// played, up to the save that follows both: as the reset begins, or as its clear reaches this
// device's statistics file (a played game, so the launch counts after the clear).
void BM_StallLibraryTransfer(benchmark::State& state)
{
    enum Kind {
        exportLibrary,
        importLibrary,
        resetAll,
        resetUnderTenMinutes,
        launchDuringResetAll,
        launchAsTheClearIsWritten
    };
    const auto kind = Kind(state.range(0));
    Fixture& f = fixture();
    f.frontend.reset();
    settle(*f.manager, f.indexer.get());
    Preferences preferences;
    NoUpdateService updates;
    GameControllerManager controller;
    AppContext context{*f.manager, LocalizationManager::shared(), preferences, updates,
                       controller, [] { return false; }};
    context.indexer = f.indexer.get();
    MainWindow window([] { return false; });
    window.frontendState(context);
    MainWindowDialogs& dialogs = *window.frontendDialogs();
    const QString path = qEnvironmentVariable("HOME") + QStringLiteral("/export.json");
    if (kind == importLibrary) {
        QCoro::Task<> first = dialogs.exportLibrary(f.manager->games(), path);
        processUntil([&dialogs] { return dialogs.transfersRunning() == 0; });
    }
    PlayServices play = PlayServices::standard([] { return RetroArchLauncher::LaunchEnvironment{}; });
    double longest = 0;
    double longestBusy = 0;
    double slowest = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        LibraryDiskWriter::finishPortableCopy();
        if (kind == launchDuringResetAll || kind == launchAsTheClearIsWritten)
            putPlayedStatistics(f.manager->games());
        if (kind == resetUnderTenMinutes) {
            // Games opened briefly, so the reset has work to do.
            QList<Game> games = f.manager->games();
            for (qsizetype i = 0; i < games.size(); i += 2) {
                games[i].openCount = 1;
                games[i].totalPlayTimeSeconds = 60;
            }
            f.manager->setGames(games);
            settle(*f.manager, f.indexer.get());
        }
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        QCoreApplication::processEvents();
        switch (kind) {
        case exportLibrary: {
            QCoro::Task<> running = dialogs.exportLibrary(f.manager->games(), path);
            processUntil([&dialogs] { return dialogs.transfersRunning() == 0; });
            break;
        }
        case importLibrary: {
            QCoro::Task<> running = dialogs.importLibrary(path);
            processUntil([&dialogs] { return dialogs.transfersRunning() == 0; });
            break;
        }
        case resetAll: {
            QCoro::Task<> resetting = f.manager->resetAllStats();
            QCoro::waitFor(std::move(resetting));
            break;
        }
        case resetUnderTenMinutes: {
            QCoro::Task<qint64> resetting = f.manager->resetStats(MainWindowAlert::tenMinutes);
            QCoro::waitFor(std::move(resetting));
            break;
        }
        case launchDuringResetAll: {
            const Game picked = f.manager->games().at(f.manager->games().size() / 3);
            QCoro::Task<> resetting = f.manager->resetAllStats();
            // Counted on a worker and taken into the library, as the main window counts a launch.
            const QPointer<GameLibraryManager> library(f.manager.get());
            QCoro::Task<> counting = PlayCounting::countLaunch(play, picked, library);
            QCoro::waitFor(std::move(counting));
            QCoro::waitFor(std::move(resetting));
            break;
        }
        case launchAsTheClearIsWritten: {
            // Found once: finding it reads the mount table.
            const QString file = ownStatisticsFile();
            const QFileInfo before(file);
            const QList<Game>& games = f.manager->games();
            const qsizetype step = playedStep(games);
            const Game picked = games.at(games.size() / 3 / step * step);
            QCoro::Task<> resetting = f.manager->resetAllStats();
            processUntil([&before, &file] {
                const QFileInfo now(file);
                return now.lastModified() != before.lastModified() || now.size() != before.size();
            });
            // Counted on a worker and taken into the library, as the main window counts a launch.
            const QPointer<GameLibraryManager> library(f.manager.get());
            QCoro::Task<> counting = PlayCounting::countLaunch(play, picked, library);
            QCoro::waitFor(std::move(counting));
            QCoro::waitFor(std::move(resetting));
            break;
        }
        }
        const double ended = timer.nsecsElapsed() / 1e6;
        settle(*f.manager, f.indexer.get());
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        slowest = std::max(slowest, ended);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, longestBusy, f.manager->games().size());
    state.counters["slowest_transfer_ms"] = slowest;
    state.counters["transfer_target_ms"] = 1500;
}

// The game management window opened over the loaded library until its list is on screen (also
// reported alone: target 300 ms), then a filter keystroke, a delete, an add and "save all", each
// until the list and the library follow.
void BM_StallGameManagement(benchmark::State& state)
{
    Fixture& f = fixture();
    f.frontend.reset();
    settle(*f.manager, f.indexer.get());
    double longest = 0;
    double longestBusy = 0;
    double listShown = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        LibraryDiskWriter::finishPortableCopy();
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        auto* sheet = new SimpleGameManagementView(*f.manager, LocalizationManager::shared(),
                                                   LocalFileSystem::shared());
        sheet->show();
        processUntil(
            [sheet] { return sheet->isVisible() && sheet->list().indexAt(QPoint(1, 20)).isValid(); });
        QCoreApplication::processEvents();
        listShown = std::max(listShown, timer.nsecsElapsed() / 1e6);
        GameManagementState& management = sheet->state();
        management.setSearchText(QStringLiteral("a"));
        QCoreApplication::processEvents();
        management.setSearchText({});
        QCoreApplication::processEvents();
        const qsizetype before = f.manager->games().size();
        management.requestDelete(f.manager->games().at(before / 2).id);
        management.confirmDelete();
        processUntil([&f, before] { return f.manager->games().size() == before - 1; });
        AddGameFormState form(*f.manager);
        form.setTitolo(QStringLiteral("Added by hand"));
        // A new file each round: the library keeps one game per ROM.
        form.setRom(f.root + QStringLiteral("/NeoGeoAES/added%1.zip").arg(f.nextRom++));
        form.saveGame();
        processUntil([&f, before] { return f.manager->games().size() == before; });
        management.saveAll();
        settle(*f.manager, f.indexer.get());
        delete sheet;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["list_shown_ms"] = listShown;
    state.counters["list_target_ms"] = 300;
    report(state, longest, longestBusy, f.manager->games().size());
}

// The overlay diagnostics sheet opened over the loaded library until its reports are grouped
// and shown, then every group expanded (its rows made).
void BM_StallOverlayDiagnostics(benchmark::State& state)
{
    Fixture& f = fixture();
    f.frontend.reset();
    settle(*f.manager, f.indexer.get());
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        auto* sheet = new OverlayDiagnosticsSheet(*f.manager, LocalizationManager::shared());
        sheet->show();
        processUntil([sheet] { return !sheet->state().isLoading(); });
        auto* tree = sheet->findChild<QTreeWidget*>();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* section = tree->topLevelItem(i);
            for (int j = 0; j < section->childCount(); ++j) {
                section->child(j)->setExpanded(true);
                QCoreApplication::processEvents();
            }
        }
        processUntil([sheet] { return !sheet->isFilling(); });
        delete sheet;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, longestBusy, f.manager->games().size());
}

// A text of about `bytes` characters: words and blanks, a line break now and then.
QString hugeText(const QString& start, qsizetype bytes)
{
    QString text = start;
    text.reserve(bytes + 16);
    const QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur ");
    for (qsizetype i = 0; text.size() < bytes; ++i)
        text += i % 200 == 199 ? QStringLiteral("\n") : words;
    return text;
}

// The first game of the browser on screen saved with a 10 MB title, description and note (as a
// note saved in its detail panel is, with the game selected), the window resized twice, then the
// game management window opened and filtered to it, and the statistics window opened with it
// ranked first; each until the window follows. The game gets its own texts back between rounds.
void BM_StallHugeTexts(benchmark::State& state)
{
    constexpr qsizetype kBytes = 10 * 1024 * 1024;
    Fixture& f = fixture();
    if (!f.frontend)
        f.showFrontend();
    settleShown(f);
    GameBrowserView* browser = f.frontend->browser();
    const Game plain = browser->model().displayedGame(0);
    Game huge = plain;
    const QString token = QStringLiteral("Zzhugetitle");
    huge.titolo = hugeText(token + u' ', kBytes);
    huge.descrizione = hugeText(QStringLiteral("Description "), kBytes);
    huge.note = hugeText(QStringLiteral("Note "), kBytes);
    huge.openCount = 1'000'000;
    huge.totalPlayTimeSeconds = 1'000'000'000;
    MainWindow& window = f.frontend->window();
    const QSize size = window.size();
    double longest = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        LibraryDiskWriter::finishPortableCopy();
        browser->model().selectGame(plain.id);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        f.manager->update(huge);
        settle(*f.manager, f.indexer.get());
        browser->model().selectGame(plain.id);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        for (const QSize other : {size - QSize(120, 60), size}) {
            window.resize(other);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
        auto* sheet = new SimpleGameManagementView(*f.manager, LocalizationManager::shared(),
                                                   LocalFileSystem::shared());
        sheet->show();
        processUntil(
            [sheet] { return sheet->isVisible() && sheet->list().indexAt(QPoint(1, 20)).isValid(); });
        sheet->state().setSearchText(token);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        delete sheet;
        auto* stats = new GameStatsView(*f.manager, LocalizationManager::shared());
        stats->show();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        stats->state().setSortMode(GameStatsRanking::SortMode::mostTime);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        delete stats;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        f.manager->update(plain);
        settle(*f.manager, f.indexer.get());
    }
    report(state, longest, longestBusy, f.manager->games().size());
}

} // namespace

BENCHMARK(BM_StallDuringLoad)
    ->ArgName("frontend")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StallShowingFrontend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallSwitchingSystem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallDuringRescan)
    ->ArgNames({"new_rom", "frontend"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StallEditingGame)
    ->ArgName("atrest_asasavebegins")
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StallScrapeOptions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallGameManagement)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallLibraryTransfer)
    ->ArgName("export_import_resetall_resetunder10_launchduringresetall_launchasclearwritten")
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StallTopBar)
    ->ArgName("typing_surprise_aisearch")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_StallGameStats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallMenus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallScrapeProgress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallOverlayDiagnostics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallHugeTexts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    RomTreeFixture::useThrowAwayHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    {
        // Fonts and style load with the program's first window, before any library: that
        // window's texts fill the font database.
        MainWindow first([] { return false; });
        first.show();
        QFontMetrics(first.font()).height();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (sharedFixture) {
        sharedFixture->frontend.reset();
        sharedFixture->indexer.reset();
    }
    sharedFixture.reset();
    return 0;
}
