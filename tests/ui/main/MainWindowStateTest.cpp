/*
 * Checks the main window's state without any widgets: which changes are signalled, how a search
 * reaches the browser, when the chosen system is dropped, and what runs between appear and
 * disappear. The fixture pairs the state with its observers, which react to the library and to
 * application events only between those two calls. Tests therefore call appear themselves where
 * they need reactions, and wait for signals or events where the answer comes later.
 */
#include "ui/main/MainWindowState.h"

#include "support/QStringPrinter.h"
#include "ui/WindowContextFixture.h"
#include "ui/main/MainWindowObservers.h"

#include <QSignalSpy>

namespace {

class MainWindowStateTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        state = std::make_unique<MainWindowState>(*context);
        observers = std::make_unique<MainWindowObservers>(*state, *context);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the observers refer to the state, and both refer to the context.
        observers.reset();
        state.reset();
        WindowContextFixture::TearDown();
    }

    std::unique_ptr<MainWindowState> state;
    std::unique_ptr<MainWindowObservers> observers;
};

} // namespace

TEST(BrowserContext, SignalsOnlyRealChangesAndTellsAnEmptyFilterFromNone)
{
    BrowserContext context;
    QSignalSpy query(&context, &BrowserContext::globalSearchQueryChanged);
    QSignalSpy ids(&context, &BrowserContext::aiSearchGameIDsChanged);
    // A null string equals the empty query the context starts with, so it is silent. Of the two
    // identical queries after it only the first is a change, which makes one signal in all.
    context.setGlobalSearchQuery(QString());
    context.setGlobalSearchQuery(QStringLiteral("sonic"));
    context.setGlobalSearchQuery(QStringLiteral("sonic"));
    EXPECT_EQ(query.count(), 1);

    const QUuid a = QUuid::createUuid();
    // The steps run in order on one context, each judged against the value left by the one before.
    // No filter and an empty list are different values: the first shows everything, the second
    // matches no game.
    const struct {
        BrowserContext::GameIDs value;
        bool notifies;
    } steps[] = {
        {std::nullopt, false},   {QList<QUuid>{}, true}, // an empty result is a filter
        {QList<QUuid>{}, false}, {QList<QUuid>{a}, true}, {QList<QUuid>{a}, false}, {std::nullopt, true},
    };
    for (const auto& step : steps) {
        // The spy keeps counting over all steps, so each step looks at the difference.
        const qsizetype before = ids.count();
        context.setAISearchGameIDs(step.value);
        EXPECT_EQ(ids.count() - before, step.notifies ? 1 : 0);
        EXPECT_EQ(context.aiSearchGameIDs(), step.value);
    }
}

TEST(MainWindowStateRules, TheChosenSystemStaysOnlyWhileItIsOffered)
{
    // A selection is kept only if it is in the offered list. Favorites get no exception: with
    // nothing offered they are dropped too.
    const struct {
        std::optional<ConsoleType> selected;
        QList<ConsoleType> available;
        std::optional<ConsoleType> kept;
    } cases[] = {
        {std::nullopt, {ConsoleType::snes}, std::nullopt},
        {ConsoleType::snes, {ConsoleType::nes, ConsoleType::snes}, ConsoleType::snes},
        {ConsoleType::snes, {ConsoleType::nes}, std::nullopt},
        {ConsoleType::favorites, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindowState::keptSelection(c.selected, c.available), c.kept);
}

TEST_F(MainWindowStateTest, SearchReachesTheBrowserAndClearingTheAISearchEndsTheFilter)
{
    state->setSearchText(QStringLiteral("mario"));
    EXPECT_EQ(state->browserContext().globalSearchQuery(), "mario");

    // All three parts of an AI search are filled, so that the clearing below has something to undo
    // in each.
    state->setAISearchQuery(QStringLiteral("games with dragons"));
    state->setAISearchGameIDs(QList<QUuid>{});
    state->setAISearchError(QStringLiteral("nothing found"));
    EXPECT_EQ(state->browserContext().aiSearchGameIDs(), QList<QUuid>{});
    state->clearAISearch();
    EXPECT_EQ(state->aiSearchGameIDs(), std::nullopt);
    // The browser holds its own copy of the filter, so it is checked apart from the state.
    EXPECT_EQ(state->browserContext().aiSearchGameIDs(), std::nullopt);
    EXPECT_TRUE(state->aiSearchQuery().isEmpty());
    EXPECT_EQ(state->aiSearchError(), std::nullopt);
}

TEST_F(MainWindowStateTest, AppearingTwiceLeavesOneSetOfObserversAndTimersAndDisappearingNone)
{
    int extraCalls = 0;
    // Given as a function that makes the subscriptions, not as finished tokens, because they are
    // needed again at each appearance: the second round counts 20 after the first ended with 0.
    state->addObservers([&extraCalls] {
        std::vector<ObservationToken> tokens;
        tokens.push_back(AppEventBus::observe(AppEvent::showGameStats,
                                              [&extraCalls](const QVariantMap&) { ++extraCalls; }));
        return tokens;
    });
    // Does nothing when it fires; it is there to be counted.
    state->addTimer(std::chrono::seconds(3), [] {});

    // The second round shows that the state can come back after disappearing, with neither lost
    // nor doubled observers.
    for (int round = 0; round < 2; ++round) {
        state->appear();
        state->appear();
        // The window's sixteen, its three subscriptions and the one added here; the process
        // watch and the timer added here.
        EXPECT_EQ(state->installedObserverCount(), 20);
        EXPECT_EQ(state->activeTimerCount(), 2);
        // Reset so that one post must give exactly 1; observers installed twice by the double
        // appear would give 2.
        extraCalls = 0;
        AppEventBus::post(AppEvent::showGameStats);
        EXPECT_EQ(extraCalls, 1);

        AppEventBus::post(AppEvent::requestManualScan);
        // Once the ROM folder is found there.
        EXPECT_TRUE(processEventsUntil([&] { return state->isShowing(MainWindowState::Sheet::manualScan); }));
        // Closed again, or the check after disappearing would see this sheet and not a late
        // reaction.
        state->setShowing(MainWindowState::Sheet::manualScan, false);

        state->disappear();
        EXPECT_EQ(state->installedObserverCount(), 0);
        EXPECT_EQ(state->activeTimerCount(), 0);
        AppEventBus::post(AppEvent::showGameStats);
        AppEventBus::post(AppEvent::requestManualScan);
        // Gives a reaction that is wrongly still queued the chance to run before the checks.
        drainEvents();
        // The 1 is from the post made while on screen; the later one added nothing.
        EXPECT_EQ(extraCalls, 1);
        EXPECT_FALSE(state->isShowing(MainWindowState::Sheet::manualScan));
    }
}

TEST_F(MainWindowStateTest, ALibraryChangeDropsASystemNoLongerOfferedButOnlyWhileOnScreen)
{
    const QString snesROM = addROM(QStringLiteral("SNES/Mario.sfc"));
    const QString nesROM = addROM(QStringLiteral("NES/Zelda.nes"));
    const Game mario =
        game(QStringLiteral("Mario"), snesROM, QStringLiteral("SNES"), QStringLiteral("snes9x"));
    const Game zelda =
        game(QStringLiteral("Zelda"), nesROM, QStringLiteral("NES"), QStringLiteral("nestopia"));
    const auto replaceWith = [this](const QList<Game>& games) {
        // The spy is set up before the replacement, so a signal sent during the call counts as
        // well. Waiting for it ensures that the offered systems are up to date before the
        // selection is checked.
        QSignalSpy consoles(library.get(), &GameLibraryManager::cachedAvailableConsolesChanged);
        library->replaceAll(games, false);
        ASSERT_TRUE(processEventsUntil([&] { return consoles.count() > 0; }));
    };
    replaceWith({mario, zelda});
    state->setSelectedConsole(ConsoleType::snes);

    replaceWith({zelda}); // not on screen: nothing reacts
    EXPECT_EQ(state->selectedConsole(), ConsoleType::snes);

    // Brings the SNES game back first, so the selection is a valid one when the window appears.
    replaceWith({mario, zelda});
    state->appear();
    // One SNES game is left, so the system is still offered; the next replacement takes the last
    // one away.
    replaceWith({mario});
    EXPECT_EQ(state->selectedConsole(), ConsoleType::snes);
    replaceWith({zelda});
    EXPECT_EQ(state->selectedConsole(), std::nullopt);
}

TEST_F(MainWindowStateTest, TheLoadingOverlayShowsUntilTheLibraryHasLoaded)
{
    QSignalSpy overlay(state.get(), &MainWindowState::showsLoadingOverlayChanged);
    EXPECT_TRUE(state->showsLoadingOverlay());
    // The window has not appeared in this test: the overlay follows the library all the same.
    library->setCacheWarm(true);
    EXPECT_FALSE(state->showsLoadingOverlay());
    ASSERT_EQ(overlay.count(), 1);
    // The signal carries the new value as its first argument.
    EXPECT_FALSE(overlay.at(0).at(0).toBool());
}
