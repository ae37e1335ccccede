#pragma once

#include "app/AppController.h"
#include "services/UpdateService.h"
#include "support/FakeAudioPlayer.h"
#include "support/FakeControllerInput.h"
#include "support/FakeModalPrompts.h"
#include "support/RecordingUrlOpener.h"
#include "support/ShellFixture.h"
#include "support/TaskRunner.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/main/MainWindow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Counts the launch-time update checks.
class RecordingUpdateService : public UpdateService {
  public:
    void checkOnLaunch() override { ++launchChecks; }
    QCoro::Task<> checkNow() override { co_return; }

    int launchChecks = 0;
};

// The application object over temporary files, with recorded update checks, overlay passes,
// quits and folder prompts.
class AppShellFixture : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The disclaimer tests store their own answer.
        AppPrefs::setValue(Preferences::disclaimerAcceptedKey, true);
        scans = AppEventBus::observe(AppEvent::scanProgressUpdate, [this](const QVariantMap& payload) {
            if (payload.value(AppEventKey::finished).toBool())
                ++scansFinished;
        });
    }
    void TearDown() override
    {
        if (controller) {
            gate->open();
            processEventsUntil([this] { return !controller->context().library.isScanningInProgress(); },
                               30000);
        }
        controller.reset();
        ShellFixture::TearDown();
    }

    // A full scan by an earlier run: it leaves the library and a manifest that matches the folders.
    void scanOnce()
    {
        GameLibraryManager earlier(libraryEnvironment());
        ASSERT_TRUE(runTask(earlier.scanROMsAsync(), 30000)->done);
        ASSERT_TRUE(processEventsUntil([this] { return QFile::exists(manifestPath()); }));
    }

    AppController& makeController()
    {
        AppController::Environment env;
        env.library = libraryEnvironment();
        if (scanFiles)
            env.library.scanEnvironment.files = scanFiles;
        auto recording = std::make_unique<RecordingUpdateService>();
        updates = recording.get();
        env.updates = std::move(recording);
        env.startOverlayPass = [this] { ++overlayPasses; };
        env.preloadPathCache = [] {};
        auto fakePrompts = std::make_unique<FakeModalPrompts>();
        prompts = fakePrompts.get();
        env.prompts = std::move(fakePrompts);
        auto recordingOpener = std::make_unique<RecordingUrlOpener>();
        opener = recordingOpener.get();
        env.urlOpener = std::move(recordingOpener);
        auto fakeAudio = std::make_unique<FakeAudioPlayer>();
        audio = fakeAudio.get();
        env.audio = std::move(fakeAudio);
        env.quit = [this] { ++quits; };
        env.gameIsRunning = [this] { return gameRunning; };
        // No SDL device unless a test hands in a controller.
        env.controllerInput = [this]() -> std::unique_ptr<ControllerInput> { return std::move(padInput); };
        env.applicationIsActive = [this] { return applicationActive; };
        env.retroArchWatch = {[this] { return tracked; }, [] { return QList<qint32>{}; },
                              [this] {
                                  ++forcedCleanups;
                                  tracked = RetroArchSession::Tracked::none;
                              }};
        env.library.sync.reconcileStats = [this](const QList<Game>& games) {
            ++reconciliations;
            trackedAtReconciliation = tracked;
            return games;
        };
        // These windows need no desktop bus.
        env.joinSessionBus = [] {};
        if (adjustEnvironment)
            adjustEnvironment(env);
        controller = std::make_unique<AppController>(std::move(env));
        return *controller;
    }

    // Starts the application and waits for everything its start-up started.
    void startAndSettle()
    {
        QSignalSpy finished(controller.get(), &AppController::startupFinished);
        controller->start();
        ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }, 30000));
        drainEvents();
    }

    // A library of two systems, loaded and shown on the welcome screen.
    void startWithGames()
    {
        configureRoot();
        writeGames({{QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES")},
                    {QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Megadrive")}});
        makeController();
        startAndSettle();
        ASSERT_EQ(route(), RouterState::Route::welcome);
        scansFinished = 0; // the start-up's rescan
    }
    void enterFrontend()
    {
        auto* joypad = controller->page(RouterState::Route::welcome)
                           ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
        ASSERT_TRUE(processEventsUntil([joypad] { return joypad->isVisible(); }, 30000));
        QTest::mouseClick(joypad, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([this] { return route() == RouterState::Route::frontend; }, 30000));
    }
    std::optional<QString> sheet() { return window().presenter().current(); }
    // A key as the user presses it in the active main window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        QTest::keyClick(&window(), key, modifiers);
    }
    // The scan command as the user gives it.
    void pressCtrlR() { press(Qt::Key_R, Qt::ControlModifier); }

    RouterState::Route route() const { return controller->router().route(); }
    MainWindow& window() { return controller->mainWindow(); }
    GameLibraryManager& library() { return controller->context().library; }

    // A library file of one game per ROM path given.
    QList<Game> writeGames(const QList<QPair<QString, QString>>& romsAndSystems)
    {
        QList<Game> games;
        for (const auto& [rom, system] : romsAndSystems)
            games.append(game(QFileInfo(rom).baseName(), addROM(rom), system, QStringLiteral("core")));
        writeLibrary(games);
        return games;
    }

    std::unique_ptr<AppController> controller;
    // What the scans and the cache check read the ROM folders through; the disk when null.
    const FileSystem* scanFiles = nullptr;
    // Changes the next application's environment once the fixture made it.
    std::function<void(AppController::Environment&)> adjustEnvironment;
    RecordingUpdateService* updates = nullptr;
    FakeModalPrompts* prompts = nullptr;
    RecordingUrlOpener* opener = nullptr;
    FakeAudioPlayer* audio = nullptr;
    int overlayPasses = 0;
    int quits = 0;
    bool gameRunning = false;
    bool applicationActive = true;
    // The controller input the next application takes.
    std::unique_ptr<FakeControllerInput> padInput;
    // The launcher's tracked RetroArch as the application's watch sees it.
    RetroArchSession::Tracked tracked = RetroArchSession::Tracked::none;
    std::optional<RetroArchSession::Tracked> trackedAtReconciliation;
    int forcedCleanups = 0;
    int scansFinished = 0;
    ObservationToken scans;
};
