/*
 * Feeds a GameControllerManager with events from a fake device and checks the direction, confirm
 * and cancel signals and the trace lines that come out. The fixture hands the manager callbacks
 * that read its own fields, so a test steers time by changing `now` and closes the gate by
 * clearing `accepting`. Events take the path from the fake's signals through the manager to the
 * fixture's vectors and counters. No test waits in real time, and a cooldown passes just when
 * `now` is moved.
 */
#include "ui/input/GameControllerManager.h"

#include "support/FakeControllerInput.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Direction = GameControllerManager::Direction;
using Zone = GameControllerManager::FocusZone;

class GameControllerManagerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The callbacks capture the fixture and read its fields when called, so a test can change
        // `now` or `accepting` later without installing them again.
        manager.setClock([this] { return now; });
        manager.setTrace([this](const QString& line) { trace.append(line); });
        manager.setInputGate([this] { return accepting; });
        connect();
    }

    // Attaches a fake input with the given controllers present.
    FakeControllerInput& attach(QList<ControllerInput::Device> present = {FakeControllerInput::pad(1)})
    {
        // The device list is filled before the hand-over because the manager configures
        // controllers that are already present while attaching. The raw pointer is taken before
        // the move, as the unique_ptr is empty afterwards. The manager then owns the fake, and
        // `input` merely borrows it.
        auto fake = std::make_unique<FakeControllerInput>();
        fake->present = std::move(present);
        input = fake.get();
        manager.attach(std::move(fake));
        return *input;
    }
    void connect()
    {
        QObject::connect(&manager, &GameControllerManager::direction,
                         [this](Direction d) { directions.push_back(d); });
        QObject::connect(&manager, &GameControllerManager::confirm, [this] { ++confirms; });
        QObject::connect(&manager, &GameControllerManager::cancel, [this] { ++cancels; });
    }
    // Counts lines that contain the text, not occurrences, so a short fragment also matches longer
    // lines.
    int linesContaining(const QString& text) const { return int(trace.filter(text).size()); }

    GameControllerManager::Clock::time_point now{1000s};
    bool accepting = true;
    GameControllerManager manager;
    FakeControllerInput* input = nullptr;
    QStringList trace;
    std::vector<Direction> directions;
    int confirms = 0;
    int cancels = 0;
};

// Pins the cooldown between 200 ms, still dropped, and 250 ms, accepted. Dropped input does not
// extend it: the step at 250 ms passes although one was dropped just 50 ms earlier. The same holds
// for the dead zone: 700 ms is 50 ms after the centred step but 450 ms after the last accepted
// one.
TEST_F(GameControllerManagerTest, DirectionRuleWithItsThresholdsAndOneSharedCooldown)
{
    struct Step {
        std::chrono::milliseconds at; // since the start
        double x;
        double y;
        std::optional<Direction> expected;
    };
    // Positive y is up. A value must go beyond 0.5 to count, so the last step, with x 0.51 and y
    // 0.5, is right and not up.
    const std::vector<Step> steps = {
        {0ms, 0.3, 0.9, Direction::up},       // the first input is accepted
        {100ms, 0.0, -1.0, std::nullopt},     // inside the cooldown: dropped
        {200ms, 0.0, -1.0, std::nullopt},     // exactly the cooldown: dropped
        {250ms, -0.9, -0.6, Direction::down}, // vertical wins over horizontal
        {600ms, 0.5, 0.0, std::nullopt},      // 0.5 counts as centred
        {650ms, 0.2, -0.5, std::nullopt},     // dead zone: does not restart the cooldown
        {700ms, -0.51, 0.0, Direction::left}, {1000ms, 0.51, 0.5, Direction::right},
    };
    const auto start = now;
    for (const Step& step : steps) {
        now = start + step.at;
        const size_t before = directions.size();
        manager.handleDirectional(step.x, step.y);
        if (step.expected) {
            // Fatal on purpose: back() on an empty vector is undefined, so the size has to be
            // right before the next line reads it.
            ASSERT_EQ(directions.size(), before + 1) << step.at.count();
            EXPECT_EQ(directions.back(), *step.expected) << step.at.count();
        } else {
            EXPECT_EQ(directions.size(), before) << step.at.count();
        }
    }
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] Direction: up")), 1);
}

TEST_F(GameControllerManagerTest, DevicesDriveDirectionsAndButtonsThroughTheZoneStamp)
{
    FakeControllerInput& fake = attach();
    EXPECT_EQ(fake.starts, 1);
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] init — 1 controller(s) already connected")), 1);
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] Configuring 'Test Pad' — extendedGamepad=true "
                                             "microGamepad=true physicalInputProfile.elements=[\"a\", \"b\", "
                                             "\"dpup\", \"leftx\", \"lefty\"]")),
              1);

    // The d-pad and the stick share the cooldown.
    emit fake.dpadChanged(1, 0, -1);
    // Sent at the same instant as the d-pad event, so the cooldown drops it. It is still traced,
    // which is why two thumbstick lines are expected below for one `right`.
    emit fake.stickChanged(1, 1, 0);
    now += 300ms;
    emit fake.stickChanged(1, 1, 0);
    EXPECT_EQ(directions, (std::vector<Direction>{Direction::down, Direction::right}));
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] dpad x=0 y=-1")), 1);
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] leftThumbstick x=1 y=0")), 2);

    // A press is one confirm, its release nothing; B is cancel. A consumer that moves the focus
    // does not hand the press on to the other zone.
    std::vector<Zone> seenZones;
    // Slots run in the order they were connected, so this one moves the focus before the next one
    // reads the zone. Both must see `consoles`, the zone at the time of the press.
    QObject::connect(&manager, &GameControllerManager::confirm, [&] {
        seenZones.push_back(manager.eventZone());
        manager.setFocusZone(Zone::games);
    });
    QObject::connect(&manager, &GameControllerManager::confirm,
                     [&] { seenZones.push_back(manager.eventZone()); });
    // Both presses come at the instant of the last accepted direction and still count, so buttons
    // do not wait for the direction cooldown.
    fake.press(1, ControllerInput::Button::a);
    fake.press(1, ControllerInput::Button::b);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(seenZones, (std::vector<Zone>{Zone::consoles, Zone::consoles}));
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] Button A pressed")), 1);
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] Button B pressed")), 1);

    // Input from a controller that was never configured is ignored.
    fake.press(7, ControllerInput::Button::a);
    EXPECT_EQ(confirms, 1);
}

TEST_F(GameControllerManagerTest, MissingControlsWarnAndReconnectingKeepsOneSetOfHandlers)
{
    // The null name is what leads to the "unknown vendor" and 'unknown' texts expected below.
    ControllerInput::Device noStick = FakeControllerInput::pad(2, QString());
    noStick.hasLeftStick = false;
    FakeControllerInput& fake = attach({});
    emit fake.connected(noStick);
    emit fake.connected(noStick);
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] Connected: unknown vendor")), 2);
    EXPECT_EQ(linesContaining(QStringLiteral("Configuring 'unknown'")), 2);
    EXPECT_EQ(
        linesContaining(QStringLiteral("⚠️ [Controller] No 'leftstick' element in physicalInputProfile")),
        2);
    // The total equals the leftstick warnings, so no other control is reported missing for this
    // pad.
    EXPECT_EQ(linesContaining(QStringLiteral("No '")), 2);

    emit fake.stickChanged(2, 0, 1);
    EXPECT_TRUE(directions.empty());
    // The clock has not moved since the ignored stick event, so this also shows that such an event
    // does not start the cooldown.
    emit fake.dpadChanged(2, 0, 1);
    fake.press(2, ControllerInput::Button::a);
    EXPECT_EQ(directions, std::vector<Direction>{Direction::up});
    // This count is what reveals a doubled handler. A second `up` at the same instant would be
    // swallowed by the cooldown, whereas a second confirm would be counted.
    EXPECT_EQ(confirms, 1);

    emit fake.disconnected(2, QString());
    // Controller 3 never connected, yet its disconnection is traced under the name it brings.
    emit fake.disconnected(3, QStringLiteral("Other"));
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] Disconnected: unknown vendor")), 1);
    EXPECT_EQ(linesContaining(QStringLiteral("🎮 [Controller] Disconnected: Other")), 1);
}

TEST_F(GameControllerManagerTest, InputIsDroppedWhileTheGateIsClosedAndKeysBypassIt)
{
    FakeControllerInput& fake = attach();
    accepting = false;
    emit fake.dpadChanged(1, 0, 1);
    fake.press(1, ControllerInput::Button::a);
    fake.press(1, ControllerInput::Button::b);
    EXPECT_TRUE(directions.empty());
    EXPECT_EQ(confirms + cancels, 0);
    // Nothing was queued: reopening delivers only what comes next.
    manager.sendDirection(Direction::left); // the keyboard path
    accepting = true;
    // Comes at the same instant as the keyboard's `left` and is accepted, so neither
    // sendDirection() nor the events dropped at the gate start the cooldown.
    emit fake.dpadChanged(1, 0, 1);
    fake.press(1, ControllerInput::Button::a);
    EXPECT_EQ(directions, (std::vector<Direction>{Direction::left, Direction::up}));
    EXPECT_EQ(confirms, 1);
}

TEST(GameControllerManagerLifetimeTest, DestroyingTheManagerClosesItsInput)
{
    // A QPointer turns null when its object is destroyed, so it can be asked after the manager's
    // scope has ended, when a raw pointer would dangle.
    QPointer<FakeControllerInput> input;
    int confirms = 0;
    {
        GameControllerManager manager;
        manager.setTrace([](const QString&) {});
        auto fake = std::make_unique<FakeControllerInput>();
        fake->present = {FakeControllerInput::pad(1)};
        input = fake.get();
        manager.attach(std::move(fake));
        QObject::connect(&manager, &GameControllerManager::confirm, [&] { ++confirms; });
        input->press(1, ControllerInput::Button::a);
    }
    EXPECT_EQ(confirms, 1);
    EXPECT_TRUE(input.isNull());
}

} // namespace
