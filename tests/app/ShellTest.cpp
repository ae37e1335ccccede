/*
 * Runs the application shell as a whole and checks behaviour that crosses windows and services:
 * sheets, the Ctrl+R scan, accent and language, closing, activation and pad input. A test sets
 * stored preferences or the fixture's switches, acts through menus, keys or signals, then reads
 * the route, the current sheet or the fixture's counters. Whatever the controller reads at its
 * making or start has to be set before makeController. Results that arrive through the event loop
 * are read after drainEvents or processEventsUntil; the others are read at once and so also
 * require the effect to be immediate.
 */
#include "AppShellFixture.h"

#include "app/AppMenuBar.h"
#include "core/AccentColorOption.h"
#include "support/QStringPrinter.h"
#include "ui/Preferences.h"
#include "ui/WindowPresenter.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/help/HelpPages.h"
#include "ui/help/PadGuideWindow.h"
#include "ui/input/GameControllerManager.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindowState.h"
#include "ui/setup/WelcomeScreen.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <SDL.h>

#include <algorithm>

namespace {

class ShellTest : public AppShellFixture {};

} // namespace

TEST_F(ShellTest, TheDisclaimerCoversTheWindowUntilAcceptedAndNothingElseClosesIt)
{
    // Only a stored "true" keeps the disclaimer away. An absent key and an unreadable value count
    // as not accepted, just like "false".
    const struct {
        const char* stored; // nullptr: nothing stored
        bool shown;
    } cases[] = {{nullptr, true}, {"false", true}, {"garbage", true}, {"true", false}};
    for (const auto& c : cases) {
        if (c.stored)
            AppPrefs::setValue(Preferences::disclaimerAcceptedKey, QString::fromLatin1(c.stored));
        else
            AppPrefs::remove(Preferences::disclaimerAcceptedKey);
        makeController();
        startAndSettle();
        EXPECT_EQ(sheet() == AppController::disclaimerSheet, c.shown) << (c.stored ? c.stored : "absent");
        // The application ends before the next row changes the preference, so every row is judged
        // by a fresh start.
        controller.reset();
    }

    AppPrefs::remove(Preferences::disclaimerAcceptedKey);
    makeController();
    startAndSettle();
    QDialog* disclaimer = window().presenter().currentDialog();
    ASSERT_TRUE(disclaimer);
    // Three ways out are tried: the title bar's button, Escape and close(). The last two would
    // dismiss an ordinary QDialog.
    EXPECT_FALSE(disclaimer->windowFlags() & Qt::WindowCloseButtonHint);
    QTest::keyClick(disclaimer, Qt::Key_Escape);
    disclaimer->close();
    drainEvents();
    EXPECT_TRUE(disclaimer->isVisible());
    EXPECT_EQ(route(), RouterState::Route::configuration); // the start-up went on beneath it
    screenshot(window(), QStringLiteral("shell-configuration"));
    screenshot(*disclaimer, QStringLiteral("shell-disclaimer"));

    QTest::mouseClick(disclaimer->findChild<QPushButton*>(QStringLiteral("disclaimerQuitButton")),
                      Qt::LeftButton);
    // The fixture counts the quit request and the test carries on, so the same dialog can still be
    // accepted below.
    EXPECT_EQ(quits, 1);
    QTest::mouseClick(disclaimer->findChild<QPushButton*>(QStringLiteral("disclaimerAcceptButton")),
                      Qt::LeftButton);
    EXPECT_FALSE(sheet());
    // The fallback is false, so this holds only if accepting really stored the value.
    EXPECT_TRUE(AppPrefs::boolean(Preferences::disclaimerAcceptedKey, false));
}

TEST_F(ShellTest, OnlyTheFrontendPageIsTheFrameWithTheTopBarAndTheMenuBarIsAlwaysThere)
{
    startWithGames();
    QAction& scan = controller->menus().scanROMs();
    EXPECT_EQ(scan.text(), "Scan ROMs");
    EXPECT_EQ(scan.shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_TRUE(window().menuWidget()->isVisible());
    EXPECT_FALSE(
        controller->page(RouterState::Route::welcome)->findChild<QWidget*>(QStringLiteral("topBarSlot")));
    EXPECT_FALSE(
        controller->page(RouterState::Route::deciding)->findChild<QWidget*>(QStringLiteral("topBarSlot")));

    enterFrontend();
    RoutedPage* frontend = controller->page(RouterState::Route::frontend);
    EXPECT_TRUE(frontend->findChild<QWidget*>(QStringLiteral("topBarSlot")));
    EXPECT_TRUE(frontend->findChild<QWidget*>(QStringLiteral("topBarDivider")));
    EXPECT_FALSE(frontend->findChild<QWidget*>(QStringLiteral("loadingLibraryOverlay"))->isVisible());
    // The tiles may arrive after the page does, so wait for one tile for each of the two systems.
    // The cast relies on the frontend route's page being a ContentView.
    ASSERT_TRUE(processEventsUntil(
        [&] { return static_cast<ContentView*>(frontend)->sidebar()->tiles().size() == 2; }));
    EXPECT_TRUE(window().menuWidget()->isVisible());

    // Back to the welcome screen: the frontend's observers go with it.
    auto& state = static_cast<ContentView*>(frontend)->state();
    // This is the exact number of observers the frontend installs, so adding or removing one there
    // means changing it here.
    EXPECT_EQ(state.installedObserverCount(), 19);
    controller->context().preferences.setValue(Preferences::isInFrontendKey, false);
    EXPECT_EQ(route(), RouterState::Route::welcome);
    // The reference was taken before the route changed, so the page must outlive leaving it; only
    // its observers go.
    EXPECT_EQ(state.installedObserverCount(), 0);
}

TEST_F(ShellTest, CtrlROpensTheScanOverlayWhereSomeoneListens)
{
    startWithGames();
    // Welcome screen: its own overlay runs the scan.
    pressCtrlR();
    EXPECT_EQ(sheet(), WelcomeScreen::scanSheet);
    ASSERT_TRUE(processEventsUntil([this] { return !sheet(); }, 30000));
    EXPECT_EQ(scansFinished, 1);

    // Frontend: the window's overlay.
    enterFrontend();
    auto& state = static_cast<ContentView*>(controller->page(RouterState::Route::frontend))->state();
    // With the gate closed the scan cannot finish, so the overlay is certain to be open when
    // Ctrl+R comes again. Otherwise a scan of two small files might be over first.
    gate->closed = true;
    controller->context().library.invalidateCache(); // a full scan, held at its start
    pressCtrlR();
    ASSERT_TRUE(processEventsUntil([this] { return sheet() == ContentView::manualScanSheet; }));
    EXPECT_TRUE(state.isShowing(MainWindowState::Sheet::manualScan));
    // The overlay can show before its scan reaches the gate; waiting here puts the second key
    // press inside a running scan.
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    pressCtrlR(); // during the scan: the open overlay stays the only one
    drainEvents();
    EXPECT_EQ(sheet(), ContentView::manualScanSheet);
    // An empty queue shows that the second press was dropped, not kept to open another overlay
    // after this one closes.
    EXPECT_TRUE(window().presenter().queued().isEmpty());
    gate->open();
    ASSERT_TRUE(processEventsUntil([this] { return !sheet(); }, 30000));
    EXPECT_FALSE(state.isShowing(MainWindowState::Sheet::manualScan));
    // One scan from the welcome screen and one from the frontend; the press during the scan added
    // none.
    EXPECT_EQ(scansFinished, 2);
    EXPECT_EQ(library().games().size(), 2);
}

TEST_F(ShellTest, CtrlRDoesNothingOnTheConfigurationScreen)
{
    makeController();
    startAndSettle();
    ASSERT_EQ(route(), RouterState::Route::configuration);
    pressCtrlR();
    // Gives a sheet that was opened by mistake the time to appear before its absence is checked.
    drainEvents();
    EXPECT_FALSE(sheet());
    EXPECT_EQ(scansFinished, 0);
}

TEST_F(ShellTest, AccentAndLanguageReachEveryWindow)
{
    startWithGames();
    QWidget* settings = controller->openWindow(AppController::settingsWindow);
    ASSERT_TRUE(settings);
    // Asking for a window that is already open returns that window, not a second one.
    EXPECT_EQ(controller->openWindow(AppController::settingsWindow), settings);
    EXPECT_EQ(settings->size(), QSize(760, 640));
    QWidget* padGuide = controller->openWindow(AppController::padGuideWindow);
    // 1000 × 700 where the screen has room; the offscreen screen is 800 wide.
    const int room = padGuide->screen()->availableGeometry().width();
    // With 800 available the width is 800, unless the guide's minimum is larger, in which case the
    // minimum wins. With 1920 it stops at 1000.
    EXPECT_EQ(padGuide->size(), QSize(std::clamp(room, padGuide->minimumWidth(), 1000), 700));
    EXPECT_FALSE(controller->openWindow(QStringLiteral("nothing")));

    controller->context().preferences.setValue(AccentColor::preferenceKey, QStringLiteral("green"));
    drainEvents();
    for (QWidget* w : {static_cast<QWidget*>(&window()), settings, padGuide})
        EXPECT_EQ(w->palette().color(QPalette::Highlight), QColor(0x34, 0xc7, 0x59))
            << w->objectName().toStdString();
    // A value spelled like this does not leave the earlier green in place: the highlight changes
    // to the colour expected below.
    controller->context().preferences.setValue(AccentColor::preferenceKey, QStringLiteral(" Magenta"));
    drainEvents();
    EXPECT_EQ(settings->palette().color(QPalette::Highlight), QColor(0x32, 0xad, 0xe6));

    // No events are drained before the checks, so the windows and the menu must have changed by
    // the time setLanguage returns.
    controller->context().localization.setLanguage(SupportedLanguage::de);
    EXPECT_EQ(settings->locale().language(), QLocale::German);
    EXPECT_EQ(window().locale().language(), QLocale::German);
    EXPECT_EQ(settings->windowTitle(), "Einstellungen");
    EXPECT_EQ(controller->menus().scanROMs().text(), "ROMs durchsuchen");
    controller->context().localization.setLanguage(SupportedLanguage::en);
}

TEST_F(ShellTest, TheHelpMenuOpensTheControllerGuideAndAboutAndTheHelpPagesAreSheetsOfTheWindow)
{
    startWithGames();
    controller->menus().padGuide().trigger();
    drainEvents();
    auto* padGuide = qobject_cast<PadGuideWindow*>(controller->openWindow(AppController::padGuideWindow));
    ASSERT_TRUE(padGuide);
    EXPECT_TRUE(padGuide->isVisible());
    EXPECT_EQ(padGuide->windowTitle(), "Controller Guide");

    controller->menus().about().trigger();
    drainEvents();
    EXPECT_EQ(sheet(), AppController::aboutSheet);
    window().presenter().dismiss(AppController::aboutSheet);
    drainEvents();

    // The ids come from HelpPages itself, so a page added there is tested here too. Each sheet is
    // dismissed before the next is presented, because sheet() names only the current one.
    for (const QString& id : HelpPages::ids()) {
        window().presenter().present(id);
        drainEvents();
        EXPECT_EQ(sheet(), id);
        ASSERT_TRUE(window().presenter().currentDialog());
        EXPECT_EQ(window().presenter().currentDialog()->parentWidget(), &window());
        window().presenter().dismiss(id);
        drainEvents();
    }

    controller->context().localization.setLanguage(SupportedLanguage::it);
    EXPECT_EQ(controller->menus().about().text(), "Informazioni su Zorvane");
    // The guide has been open since before the switch, so this shows an open window being retitled
    // in place.
    EXPECT_EQ(padGuide->windowTitle(), "Guida al controller");
    controller->context().localization.setLanguage(SupportedLanguage::en);
}

TEST_F(ShellTest, ClosingTheWindowDuringAGameHidesItUntilTheGameEnds)
{
    startWithGames();
    gameRunning = true;
    window().close();
    EXPECT_TRUE(window().isHidden());
    EXPECT_EQ(quits, 0);
    gameRunning = false;
    // The quit put off by close() comes with this event. The count is 0 before it and 1 as soon as
    // post returns.
    AppEventBus::post(AppEvent::retroArchDidTerminate,
                      {{AppEventKey::exitCode, 0}, {AppEventKey::success, true}});
    EXPECT_EQ(quits, 1);
}

TEST_F(ShellTest, BecomingActiveEndsAVanishedGameBeforeTheStatisticsComeIn)
{
    startWithGames();
    // The start may already have reconciled the statistics, so only the increase is compared.
    const int before = reconciliations;
    tracked = RetroArchSession::Tracked::stopped;
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(forcedCleanups, 1);
    EXPECT_EQ(reconciliations, before + 1);
    // The session was still stopped when the signal went out, so finding none here proves the
    // cleanup ran before the reconciliation.
    EXPECT_EQ(trackedAtReconciliation, RetroArchSession::Tracked::none);

    // A game that still runs is left alone.
    tracked = RetroArchSession::Tracked::running;
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(forcedCleanups, 1);
}

TEST_F(ShellTest, ControllerInputReachesTheWindowOnlyWhileActiveAndNoGameRuns)
{
    // Without a controller input of its own the shell opens no SDL device.
    makeController();
    // SDL_WasInit returns the requested subsystems that are running, so 0 means the controller
    // subsystem was never started.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    controller.reset();

    padInput = std::make_unique<FakeControllerInput>();
    padInput->present = {FakeControllerInput::pad(1)};
    // Taken before makeController, so the pad can be pressed even if the application takes over
    // the pointer.
    FakeControllerInput& pad = *padInput;
    makeController();
    GameControllerManager& manager = controller->context().controller;
    manager.setTrace([](const QString&) {});
    int confirms = 0;
    QObject::connect(&manager, &GameControllerManager::confirm, [&] { ++confirms; });

    struct Case {
        bool active;
        bool running;
        int confirms;
    };
    // Each case presses the button once. The press counts only when the application is active and
    // no game runs; either condition failing alone is enough to block it.
    for (const Case& c : {Case{false, false, 0}, Case{true, true, 0}, Case{true, false, 1}}) {
        applicationActive = c.active;
        gameRunning = c.running;
        confirms = 0;
        pad.press(1, ControllerInput::Button::a);
        EXPECT_EQ(confirms, c.confirms) << c.active << c.running;
    }
}
