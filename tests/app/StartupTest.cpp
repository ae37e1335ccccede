#include "AppShellFixture.h"

#include "core/FileSystemActor.h"
#include "support/FaultyFileSystem.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"
#include "ui/Preferences.h"
#include "ui/setup/WelcomeScreen.h"
#include "ui/setup/WelcomeState.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <atomic>

namespace {

struct StartupCase {
    const char* name;
    bool root;
    enum class Library { firstLaunch, empty, games } library;
    QStringList roms; // ROM files in the root, "System/file"
    bool validManifest;
    bool frontendStored;
    RouterState::Route route;
    int updateChecks;
    int rescans;
};

class StartupTest : public AppShellFixture, public ::testing::WithParamInterface<StartupCase> {};

const StartupCase startupCases[] = {
    {"NoRoot",
     false,
     StartupCase::Library::firstLaunch,
     {},
     false,
     false,
     RouterState::Route::configuration,
     0,
     0},
    {"RootWithAnEmptyLibrary",
     true,
     StartupCase::Library::empty,
     {"SNES/Mario.sfc"},
     false,
     false,
     RouterState::Route::configuration,
     0,
     0},
    {"GamesAndAValidManifest",
     true,
     StartupCase::Library::games,
     {"SNES/Mario.sfc"},
     true,
     false,
     RouterState::Route::welcome,
     1,
     0},
    {"GamesAndAnInvalidManifest",
     true,
     StartupCase::Library::games,
     {"SNES/Mario.sfc", "Megadrive/Sonic.md"},
     false,
     false,
     RouterState::Route::welcome,
     1,
     1},
    // The rescan needs one of the main system folders with content.
    {"InvalidManifestWithoutAMainSystemFolder",
     true,
     StartupCase::Library::games,
     {"NES/Zelda.nes"},
     false,
     false,
     RouterState::Route::welcome,
     1,
     0},
    {"FrontendStoredByAnEarlierRun",
     true,
     StartupCase::Library::games,
     {"SNES/Mario.sfc"},
     true,
     true,
     RouterState::Route::welcome,
     1,
     0},
};

} // namespace

TEST_P(StartupTest, RoutesAndStartsTheFollowUpWork)
{
    const StartupCase& c = GetParam();
    if (c.root)
        configureRoot();
    QList<QPair<QString, QString>> roms;
    for (const QString& rom : c.roms)
        roms.append({rom, rom.section(QLatin1Char('/'), 0, 0)});
    if (c.library == StartupCase::Library::empty) {
        for (const auto& rom : roms)
            addROM(rom.first);
        writeLibrary({});
    } else if (c.library == StartupCase::Library::games) {
        writeGames(roms);
    }
    if (c.validManifest)
        scanOnce();
    if (c.frontendStored)
        AppPrefs::setValue(Preferences::isInFrontendKey, true);
    scansFinished = 0;

    makeController();
    startAndSettle();
    EXPECT_EQ(route(), c.route);
    EXPECT_EQ(window().currentPage(), controller->page(c.route));
    EXPECT_EQ(updates->launchChecks, c.updateChecks);
    EXPECT_EQ(overlayPasses, c.updateChecks);
    EXPECT_EQ(scansFinished, c.rescans);
    EXPECT_FALSE(AppPrefs::boolean(Preferences::isInFrontendKey, true));
    if (c.route == RouterState::Route::welcome) {
        EXPECT_EQ(library().games().size(), c.roms.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StartupTest, ::testing::ValuesIn(startupCases),
                         [](const ::testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

TEST_F(AppShellFixture, TheWelcomeScreenComesBeforeTheBackgroundRescanEnds)
{
    configureRoot();
    writeGames({{QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES")}});
    gate->closed = true;
    makeController();
    QSignalSpy finished(controller.get(), &AppController::startupFinished);
    controller->start();
    EXPECT_EQ(route(), RouterState::Route::deciding);
    EXPECT_EQ(window().currentPage()->objectName(), "spinnerPage");
    EXPECT_TRUE(window().isVisible());
    // The welcome screen made ready meanwhile stays silent until it shows.
    EXPECT_TRUE(audio->loopsStarted.isEmpty());

    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }, 30000));
    EXPECT_EQ(route(), RouterState::Route::welcome);
    EXPECT_EQ(audio->loopsStarted.size(), 1);
    EXPECT_EQ(finished.count(), 0);
    gate->open();
    EXPECT_TRUE(processEventsUntil([&] { return finished.count() > 0; }, 30000));
    controller->start(); // once only
    drainEvents();
    EXPECT_EQ(updates->launchChecks, 1);
}

TEST_F(AppShellFixture, TheLibraryShowsWhileTheCacheCheckStillWalksTheROMFolders)
{
    configureRoot();
    writeGames({{QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES")}});
    scanOnce();
    addROM(QStringLiteral("SNES/Zelda.sfc")); // the manifest no longer matches the folder
    // The folder's listing waits at the gate while it is closed.
    auto listingGate = std::make_shared<ScanGate>();
    listingGate->closed = true;
    const QString snes = roms() + QStringLiteral("/SNES");
    auto snesListings = std::make_shared<std::atomic<int>>(0);
    FaultyFileSystem files(
        [listingGate, snes, snesListings](FaultyFileSystem::Op op, const QString& path, const QString&) {
            if (op == FaultyFileSystem::Op::list && path == snes) {
                ++*snesListings;
                listingGate->pass();
            }
            return std::optional<int>();
        });
    const auto opened = qScopeGuard([listingGate] { listingGate->open(); });
    scanFiles = &files;
    makeController();
    QSignalSpy finished(controller.get(), &AppController::startupFinished);
    controller->start();

    ASSERT_TRUE(processEventsUntil([this] { return route() == RouterState::Route::welcome; }, 30000));
    EXPECT_GT(listingGate->waiting, 0);
    EXPECT_EQ(library().games().size(), 1);
    // The update check follows the load's end, not the walk's.
    EXPECT_TRUE(processEventsUntil([this] { return updates->launchChecks == 1; }, 30000));
    EXPECT_GT(listingGate->waiting, 0);
    EXPECT_EQ(finished.count(), 0);

    // The check then finds the new ROM, and the rescan that follows adds it, taking the check's
    // walk of the folder as its own.
    scansFinished = 0;
    listingGate->open();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }, 30000));
    drainEvents();
    EXPECT_EQ(scansFinished, 1);
    EXPECT_EQ(library().games().size(), 2);
    EXPECT_EQ(*snesListings, 1);
}

TEST_F(AppShellFixture, TheConfigurationScreenLeadsToTheWelcomeScreenWithOrWithoutGames)
{
    addROM(QStringLiteral("SNES/Mario.sfc"));
    makeController();
    startAndSettle();
    ASSERT_EQ(route(), RouterState::Route::configuration);
    RoutedPage* configuration = controller->page(RouterState::Route::configuration);

    // Closed without adding games.
    QTest::mouseClick(configuration->findChild<QPushButton*>(QStringLiteral("configurationCloseButton")),
                      Qt::LeftButton);
    EXPECT_EQ(route(), RouterState::Route::welcome);
    EXPECT_TRUE(library().games().isEmpty());

    // A folder chosen and scanned.
    controller.reset();
    makeController();
    startAndSettle();
    ASSERT_EQ(route(), RouterState::Route::configuration);
    prompts->folderReply = roms();
    prompts->alertReply = 0;
    QTest::mouseClick(controller->page(RouterState::Route::configuration)
                          ->findChild<QPushButton*>(QStringLiteral("configurationChooseButton")),
                      Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([this] { return route() == RouterState::Route::welcome; }, 30000));
    EXPECT_EQ(library().games().size(), 1);
    EXPECT_EQ(AppPrefs::romRootPath(), roms());
}

// The library starts loading when the application object is made; the start-up that follows
// routes the same whether that load is still running or has already ended, and the welcome
// screen it shows answers its ROM check from the start's own walk of the ROM folders.
TEST_F(AppShellFixture, TheStartRoutesTheSameWhenTheLoadEndsBeforeOrAfterIt)
{
    configureRoot();
    writeGames({{QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES")}});
    scanOnce();
    const QString snes = roms() + QStringLiteral("/SNES");
    std::atomic<int> snesListings = 0;
    FaultyFileSystem files(
        [&snesListings, snes](FaultyFileSystem::Op op, const QString& path, const QString&) {
            if (op == FaultyFileSystem::Op::list && path == snes)
                ++snesListings;
            return std::optional<int>();
        });
    scanFiles = &files;
    for (const bool loadEndsFirst : {false, true}) {
        SCOPED_TRACE(loadEndsFirst ? "load ends before the start" : "start while the load runs");
        snesListings = 0;
        makeController();
        if (loadEndsFirst) {
            ASSERT_TRUE(
                processEventsUntil([&] { return library().isCacheWarm() && snesListings > 0; }, 30000));
        }
        startAndSettle();
        EXPECT_EQ(route(), RouterState::Route::welcome);
        EXPECT_EQ(window().currentPage(), controller->page(RouterState::Route::welcome));
        EXPECT_EQ(library().games().size(), 1);
        EXPECT_EQ(updates->launchChecks, 1);
        auto* welcome = qobject_cast<WelcomeScreen*>(controller->page(RouterState::Route::welcome));
        ASSERT_TRUE(welcome);
        EXPECT_TRUE(processEventsUntil([&] { return welcome->state().cacheValid(); }, 30000));
        EXPECT_EQ(snesListings, 1);
        controller.reset();
    }
}

// The welcome screen shows the joypad only once it knows the root holds ROMs; the start looks
// at the root while the library loads, so the screen knows it as it comes. The cache check's walk
// of the ROM folders, which only the rescan decision waits for, takes no worker before them.
TEST_F(AppShellFixture, TheStartLooksAtTheRootWhileTheLibraryLoadsAndTheFoldersAreWalked)
{
    configureRoot();
    writeGames({{QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES")}});
    scanOnce(); // no rescan, which would look at the root again
    const QString snes = roms() + QStringLiteral("/SNES");
    std::atomic<int> snesLooks = 0;
    FileSystemActor folders([](std::chrono::milliseconds, std::function<void()> task) { task(); },
                            [&snesLooks, snes](const QString& folder) {
                                if (folder == snes)
                                    ++snesLooks;
                                return FileSystemActor::readFolder(folder);
                            });
    auto loadGate = std::make_shared<ScanGate>();
    loadGate->closed = true;
    const QString library = libraryPath();
    FaultyFileSystem files([loadGate, library](FaultyFileSystem::Op op, const QString& path, const QString&) {
        if (op == FaultyFileSystem::Op::read && path == library)
            loadGate->pass();
        return std::optional<int>();
    });
    auto walkGate = std::make_shared<ScanGate>();
    walkGate->closed = true;
    FaultyFileSystem walked([walkGate, snes](FaultyFileSystem::Op op, const QString& path, const QString&) {
        if (op == FaultyFileSystem::Op::list && path == snes)
            walkGate->pass();
        return std::optional<int>();
    });
    scanFiles = &walked;
    // The application goes before the file systems it reads through.
    const auto ended = qScopeGuard([this] { controller.reset(); });
    const auto opened = qScopeGuard([loadGate, walkGate] {
        loadGate->open();
        walkGate->open();
    });
    adjustEnvironment = [&](AppController::Environment& env) {
        env.library.files = &files;
        env.library.fileSystem = &folders;
    };
    makeController();
    controller->start();

    ASSERT_TRUE(processEventsUntil(
        [&] { return loadGate->waiting > 0 && snesLooks > 0 && walkGate->waiting > 0; }, 30000));
    EXPECT_EQ(route(), RouterState::Route::deciding);
    loadGate->open();
    ASSERT_TRUE(processEventsUntil([this] { return route() == RouterState::Route::welcome; }, 30000));
    auto* joypad = controller->page(RouterState::Route::welcome)
                       ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
    ASSERT_TRUE(joypad);
    EXPECT_TRUE(processEventsUntil([joypad] { return joypad->isVisible(); }, 30000));
    walkGate->open();
    QSignalSpy finished(controller.get(), &AppController::startupFinished);
    EXPECT_TRUE(processEventsUntil([&] { return finished.count() > 0; }, 30000));
    EXPECT_EQ(snesLooks, 1);
}

// The welcome screen comes once the games are in (the load may still be finding the systems);
// what follows the start (the update check, the overlays, the rescan) comes after it and after
// the load's end.
TEST_F(AppShellFixture, TheWelcomeScreenComesOnceTheGamesAreIn)
{
    configureRoot();
    writeGames({{QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES")}});
    makeController();
    std::optional<qsizetype> gamesAtWelcome;
    std::optional<int> checksAtWelcome;
    QObject::connect(&controller->router(), &RouterState::routeChanged, controller.get(),
                     [&](RouterState::Route to) {
                         if (to == RouterState::Route::welcome && !gamesAtWelcome) {
                             gamesAtWelcome = library().games().size();
                             checksAtWelcome = updates->launchChecks + overlayPasses;
                         }
                     });
    startAndSettle();
    EXPECT_EQ(route(), RouterState::Route::welcome);
    EXPECT_EQ(gamesAtWelcome, 1);
    EXPECT_EQ(checksAtWelcome, 0);
    EXPECT_TRUE(library().isCacheWarm());
    EXPECT_EQ(updates->launchChecks, 1);
    EXPECT_EQ(overlayPasses, 1);
    EXPECT_EQ(library().cachedAvailableConsoles().size(), 1);
}

TEST_F(AppShellFixture, QuittingWhileTheFirstLoadRunsLeavesTheLibraryForTheNextStart)
{
    configureRoot();
    writeGames({{QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES")},
                {QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Megadrive")}});
    const QByteArray before = FileTree::read(libraryPath());
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "quit after start" : "quit before start");
        makeController();
        if (started)
            controller->start();
        controller.reset();
        drainEvents();
        EXPECT_EQ(FileTree::read(libraryPath()), before);
    }
    makeController();
    startAndSettle();
    EXPECT_EQ(route(), RouterState::Route::welcome);
    EXPECT_EQ(library().games().size(), 2);
}

// Where no session bus runs, joining it forks a child that allocates before it runs the bus's
// helper; a worker allocating at the fork can leave that child hung on an allocator lock
// (sanitizer builds). The application joins the bus, and starts the controllers' input (SDL
// joins the bus too), before its start reads anything.
TEST_F(AppShellFixture, TheSessionBusIsJoinedBeforeTheStartReadsAnything)
{
    configureRoot();
    writeGames({{QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES")}});
    std::atomic<int> reads = 0;
    FaultyFileSystem files([&reads](FaultyFileSystem::Op, const QString&, const QString&) {
        ++reads;
        return std::optional<int>();
    });
    scanFiles = &files;
    std::vector<int> readsAtJoin;
    std::vector<int> readsAtControllers;
    adjustEnvironment = [&](AppController::Environment& env) {
        env.controllerInput = [&readsAtControllers, &reads, input = env.controllerInput] {
            readsAtControllers.push_back(reads);
            return input();
        };
        env.library.files = &files;
        // The load's check asks the time before its worker reads the file.
        env.library.now = [&reads] {
            ++reads;
            return QDateTime::currentDateTime();
        };
        env.joinSessionBus = [&] { readsAtJoin.push_back(reads); };
    };
    makeController();
    startAndSettle();
    EXPECT_EQ(readsAtJoin, std::vector<int>{0});
    EXPECT_EQ(readsAtControllers, std::vector<int>{0});
    EXPECT_GT(reads, 0);
    EXPECT_EQ(library().games().size(), 1);
}
