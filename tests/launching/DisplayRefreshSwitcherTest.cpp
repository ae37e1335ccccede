/*
 * Checks the switch of a display to 60 Hz for a game session and the way back. Two pure functions
 * are tested with tables: whether a rate needs the switch, and which mode to take. The other tests
 * put fake displays behind the switcher and compare the mode changes it asks for and the lines it
 * logs. The switcher is used through static calls, so the mode saved by a switch lives on until a
 * restore, and calls must come in that order.
 */
#include "launching/DisplayRefreshSwitcher.h"

#include "FakeDisplayModes.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

TEST(DisplayRefreshSwitcher, OnlyRatesOffAWholeMultipleOfSixtyAreSwitched)
{
    // Multiples are taken with a tolerance: 59.94 / 60 is 0.999 and 119.88 / 60 is 1.998, both
    // near enough to a whole number, while 75 / 60 is 1.25 and 90 / 60 is 1.5. Zero and negative
    // rates carry no information and leave the display alone.
    const QList<QPair<double, bool>> cases = {
        {60.0, false}, {59.94, false}, {120.0, false}, {119.88, false}, {240.0, false}, {0.0, false},
        {-1.0, false}, {50.0, true},   {75.0, true},   {100.0, true},   {144.0, true},  {90.0, true},
    };
    for (const auto& [rate, switched] : cases)
        EXPECT_EQ(DisplayRefreshSwitcher::needsSixtyHertzSwitch(rate), switched) << rate;
}

TEST(DisplayRefreshSwitcher, SixtyHertzModeOfTheSameSize)
{
    using F = FakeDisplays;
    struct Case {
        const char* name;
        DisplayMode current;
        QList<DisplayMode> modes;
        std::optional<quint32> chosen;
    };
    // The tolerance lies between 0.06 and 0.5 Hz: 59.94 is accepted, 59.5 and 60.5 are not. Among
    // acceptable modes the first listed wins, not the nearest to 60, so id 5 at 59.94 Hz is chosen
    // before id 6 at 60 Hz.
    const QList<Case> cases = {
        {"75 Hz", F::mode(1, 75), {F::mode(1, 75), F::mode(2, 60)}, 2},
        {"100 Hz", F::mode(1, 100), {F::mode(2, 60, 1280, 720), F::mode(3, 60)}, 3},
        {"144 Hz to 59.94 Hz", F::mode(1, 144), {F::mode(1, 144), F::mode(4, 59.94)}, 4},
        {"first listed of 60 and 59.94", F::mode(1, 75), {F::mode(5, 59.94), F::mode(6, 60)}, 5},
        {"not usable for the desktop", F::mode(1, 100), {F::mode(2, 60, 1920, 1080, false)}, std::nullopt},
        {"only other sizes",
         F::mode(1, 100),
         {F::mode(2, 60, 2560, 1440), F::mode(3, 60, 1920, 1200)},
         std::nullopt},
        {"too far from 60",
         F::mode(1, 100),
         {F::mode(2, 60.5), F::mode(3, 59.5), F::mode(4, 50)},
         std::nullopt},
        {"no modes", F::mode(1, 100), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DisplayMode> chosen = DisplayRefreshSwitcher::sixtyHertzMode(c.current, c.modes);
        EXPECT_EQ(chosen ? std::optional<quint32>(chosen->id) : std::nullopt, c.chosen);
    }

    // A scaled mode of the same size in points but another pixel size is not the same mode.
    DisplayMode scaled = F::mode(2, 60);
    scaled.pixelWidth = 3840;
    scaled.pixelHeight = 2160;
    EXPECT_FALSE(DisplayRefreshSwitcher::sixtyHertzMode(F::mode(1, 100), {scaled}));
}

// Starts each test with display 1 at 75 Hz (mode 10) and a 60 Hz mode (11) to go to.
class DisplayRefreshSwitcherState : public ::testing::Test {
  protected:
    void SetUp() override
    {
        displays->current.insert(1, FakeDisplays::mode(10, 75));
        displays->modes = {FakeDisplays::mode(10, 75), FakeDisplays::mode(11, 60)};
    }

    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    // Declared after the displays it depends on: members are built in this order and destroyed in
    // reverse, so the handle goes first.
    std::shared_ptr<void> installed = displays->install(displays);
    LogRecorder log{"com.zorvane.core"};
};

TEST_F(DisplayRefreshSwitcherState, SwitchesOnceAndRestoresTheEarlierMode)
{
    DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();
    DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();
    // Each pair is display, then mode id. The extra parentheses keep the macro from splitting the
    // template arguments at their comma.
    EXPECT_EQ(displays->modeChanges, (QList<QPair<quint32, quint32>>{{1, 11}}));
    DisplayRefreshSwitcher::restore();
    DisplayRefreshSwitcher::restore();
    EXPECT_EQ(displays->modeChanges, (QList<QPair<quint32, quint32>>{{1, 11}, {1, 10}}));
    EXPECT_EQ(log.lines(QtInfoMsg),
              (QStringList{
                  QStringLiteral("🖥️ [Display] 75.000000 Hz -> 60 Hz for the game session"),
                  QStringLiteral("🖥️ [Display] Restored 75.000000 Hz"),
              }));
}

TEST_F(DisplayRefreshSwitcherState, RestoreTargetsTheDisplayThatWasSwitched)
{
    DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();
    // The main display changes during the session. The restore must still address display 1, where
    // the saved mode belongs.
    displays->mainDisplay = 2;
    DisplayRefreshSwitcher::restore();
    EXPECT_EQ(displays->modeChanges, (QList<QPair<quint32, quint32>>{{1, 11}, {1, 10}}));
}

TEST_F(DisplayRefreshSwitcherState, NothingHappensAtAMultipleOfSixtyOrWithoutARate)
{
    for (const double rate : {60.0, 59.94, 120.0, 0.0}) {
        // Mode 11 at 60 Hz stays on offer, so the lack of a change is due to the rate alone.
        displays->current.insert(1, FakeDisplays::mode(10, rate));
        DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();
        DisplayRefreshSwitcher::restore();
    }
    EXPECT_TRUE(displays->modeChanges.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(DisplayRefreshSwitcherState, FailuresAreLoggedAndForgetTheSavedMode)
{
    displays->current.insert(1, FakeDisplays::mode(10, 100));
    displays->modes = {FakeDisplays::mode(10, 100), FakeDisplays::mode(11, 60, 1920, 1080, false)};
    DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();
    EXPECT_EQ(
        log.lines(QtInfoMsg),
        QStringList{QStringLiteral("🖥️ [Display] No 60 Hz mode at the current resolution; staying at "
                                   "100.000000 Hz")});

    log.clear();
    displays->modes = {FakeDisplays::mode(12, 60)};
    displays->setModeError = 8;
    DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();
    EXPECT_EQ(log.lines(QtCriticalMsg),
              QStringList{QStringLiteral("⚠️ [Display] Could not switch to 60 Hz (XRandR error 8)")});
    DisplayRefreshSwitcher::restore(); // nothing was saved
    // The fake records refused attempts too. This is the failed switch; the later switch and its
    // failed restore bring the count to 3, and the final restore must add nothing.
    EXPECT_EQ(displays->modeChanges.size(), 1);

    log.clear();
    displays->setModeError = 0;
    DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();
    displays->setModeError = 3;
    DisplayRefreshSwitcher::restore();
    EXPECT_EQ(
        log.lines(QtCriticalMsg),
        QStringList{QStringLiteral("⚠️ [Display] Could not restore the display mode (XRandR error 3)")});
    // The failed restore forgot the saved mode: the next switch starts from the mode then current.
    displays->setModeError = 0;
    DisplayRefreshSwitcher::restore();
    EXPECT_EQ(displays->modeChanges.size(), 3);
}

TEST(DisplayRefreshSwitcher, WithoutX11OnlyAnInfoLine)
{
    DisplayRefreshSwitcher::setBackendForTesting([] { return std::unique_ptr<DisplayModes>(); });
    LogRecorder log{"com.zorvane.core"};
    DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();
    DisplayRefreshSwitcher::restore();
    // The backend is shared by the whole test program, so the default has to be put back before
    // the next test.
    DisplayRefreshSwitcher::setBackendForTesting({});
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                               "🖥️ [Display] No X11 display; the refresh rate stays as it is")});
}
