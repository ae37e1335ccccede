/*
 * Drives the SDL controller input with virtual controllers and checks the signals it emits, from
 * connecting through stick, pad and button changes to disconnecting. State set on a virtual
 * controller reaches the test through SDL and the Qt event loop, so each step changes something
 * and then processes events until the matching record appears. Starting the input must come before
 * attaching a controller, because that is what initializes SDL; destroying it shuts SDL down
 * again.
 */
#include "platform/SdlControllerInput.h"

#include "support/EventLoop.h"

#include <SDL.h>

#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// Its address is what counts: the test compares it with the installed handler after SDL has
// started.
void customHandler(int) {}

// What the input reported, in order.
struct Recorded {
    // The connections capture this and name no context object, so the record must stay where it is
    // for as long as the input can emit.
    explicit Recorded(ControllerInput& input)
    {
        QObject::connect(&input, &ControllerInput::connected,
                         [this](const ControllerInput::Device& device) { devices.append(device); });
        QObject::connect(&input, &ControllerInput::disconnected,
                         [this](int id, const QString&) { events << QStringLiteral("gone %1").arg(id); });
        // Whole numbers are formatted without decimals, so a full deflection reads "dpad 0 -1" and
        // the waits can compare plain text.
        QObject::connect(&input, &ControllerInput::dpadChanged, [this](int, double x, double y) {
            events << QStringLiteral("dpad %1 %2").arg(x).arg(y);
        });
        QObject::connect(&input, &ControllerInput::stickChanged, [this](int, double x, double y) {
            events << QStringLiteral("stick %1 %2").arg(x).arg(y);
        });
        QObject::connect(&input, &ControllerInput::buttonChanged,
                         [this](int, ControllerInput::Button button, bool pressed) {
                             // Any button other than a is written as B, so the text tells just
                             // these two apart.
                             events << QStringLiteral("%1 %2").arg(
                                 button == ControllerInput::Button::a ? "A" : "B", pressed ? "down" : "up");
                         });
    }
    QList<ControllerInput::Device> devices;
    QStringList events;
};

// A virtual controller with SDL's full set of axes and buttons.
class VirtualPad {
  public:
    VirtualPad()
    {
        // Attaching needs SDL's joystick part to be running and gives a negative index on failure.
        // The handle then stays null, which is what valid() reports.
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
        if (m_index >= 0)
            m_joystick = SDL_JoystickOpen(m_index);
    }
    ~VirtualPad() { detach(); }
    bool valid() const { return m_joystick; }
    void axis(SDL_GameControllerAxis axis, Sint16 value)
    {
        // The value is only stored here; it takes effect when SDL next updates its joysticks, so
        // callers have to process events before expecting a signal.
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
    }
    void button(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
    // The null handle marks a controller as already gone, so the destructor can follow an explicit
    // call. Without that check the handle would be closed twice and the stale index could name
    // another device.
    void detach()
    {
        if (!m_joystick)
            return;
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        SDL_JoystickDetachVirtual(m_index);
    }

  private:
    int m_index = -1;
    SDL_Joystick* m_joystick = nullptr;
};

TEST(SdlControllerInputTest, AVirtualControllerConnectsReportsItsControlsAndDisconnects)
{
    // The handlers are in place before the input starts, so whatever starting SDL does to these
    // two signals can be seen afterwards. The earlier ones are kept to be put back.
    struct sigaction custom {};
    custom.sa_handler = customHandler;
    struct sigaction savedTerm {
    }, savedInt{};
    sigaction(SIGTERM, &custom, &savedTerm);
    sigaction(SIGINT, &custom, &savedInt);

    QStringList trace;
    auto input = std::make_unique<SdlControllerInput>([&](const QString& line) { trace << line; });
    Recorded recorded(*input);
    EXPECT_TRUE(input->start().isEmpty());
    ASSERT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << trace.join('\n').toStdString();

    // SDL leaves the program's own quit handling in place.
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, &customHandler) << signal;
    }
    sigaction(SIGTERM, &savedTerm, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);

    VirtualPad pad;
    ASSERT_TRUE(pad.valid()) << SDL_GetError();
    // The connection is reported through the event loop and not by the attach call, so the device
    // list is still to be waited for.
    ASSERT_TRUE(processEventsUntil([&] { return !recorded.devices.isEmpty(); }));
    const ControllerInput::Device device = recorded.devices.first();
    EXPECT_TRUE(device.hasDpad && device.hasLeftStick && device.hasButtonA && device.hasButtonB);
    EXPECT_TRUE(device.elements.contains(QStringLiteral("leftx")));
    EXPECT_TRUE(device.elements.contains(QStringLiteral("a")));

    // SDL's vertical axis grows downwards while the reported one grows upwards: the lowest raw
    // value, -32768, must arrive as 1, and pressing the pad down below as -1.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    ASSERT_TRUE(processEventsUntil([&] { return recorded.events.contains(QStringLiteral("stick 0 1")); }))
        << recorded.events.join(',').toStdString();
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    ASSERT_TRUE(processEventsUntil([&] { return recorded.events.contains(QStringLiteral("dpad 0 -1")); }));
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    ASSERT_TRUE(processEventsUntil([&] { return recorded.events.contains(QStringLiteral("dpad 0 0")); }));
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    ASSERT_TRUE(processEventsUntil([&] { return recorded.events.contains(QStringLiteral("B down")); }));
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    ASSERT_TRUE(processEventsUntil([&] { return recorded.events.contains(QStringLiteral("A up")); }));
    // A was held while B went down and further events were processed, so a single entry shows that
    // a held button is reported once and not on each update.
    EXPECT_EQ(recorded.events.filter(QStringLiteral("A down")).size(), 1);

    pad.detach();
    // last() needs a list that is not empty, which the waits above have ensured.
    ASSERT_TRUE(processEventsUntil([&] { return recorded.events.last().startsWith(QStringLiteral("gone")); }))
        << recorded.events.join(',').toStdString();

    // Destroying the input with events pending ends SDL; nothing arrives afterwards.
    VirtualPad late;
    // No events are processed between this press and the reset, so the attach, the press and the
    // detach are still pending when the input is destroyed.
    late.button(SDL_CONTROLLER_BUTTON_A, true);
    const qsizetype seen = recorded.events.size();
    // The controller's handle belongs to SDL, so it is given up before the reset shuts SDL down;
    // the destructor then finds nothing to do.
    late.detach();
    input.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    // Gives anything still queued for delivery a chance to arrive before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorded.events.size(), seen);
}

} // namespace
