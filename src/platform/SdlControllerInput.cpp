/*
 * Turns SDL's game-controller events into Qt signals. start() initialises SDL, opens the pads
 * already attached and starts a timer, whose ticks run poll() to drain SDL's queue. The handlers
 * share m_open, which keeps a pad's handle and its last stick and d-pad state under SDL's instance
 * id. Device indexes serve only to open a pad; everything after that goes by instance id.
 */
#include "platform/SdlControllerInput.h"

#include <SDL.h>

#include <algorithm>

namespace {

// About 100 polls a second, which also bounds the usual delay before an input is seen.
constexpr int pollMilliseconds = 10;
// The order fixes the indexes into Open::dpad: up 0, down 1, left 2, right 3. dpadButton() depends
// on it.
constexpr std::array<SDL_GameControllerButton, 4> dpadButtons = {
    SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT};

// Axis values run from -32768 to 32767. Dividing by 32767 puts the lowest just below -1, hence the
// clamp; 16384 gives about 0.5.
double scaledAxis(Sint16 value)
{
    return std::clamp(double(value) / SDL_JOYSTICK_AXIS_MAX, -1.0, 1.0);
}

} // namespace

SdlControllerInput::SdlControllerInput(std::function<void(const QString&)> trace) : m_trace(std::move(trace))
{
    m_timer.setInterval(pollMilliseconds);
    // The timer is only wired here; it does not run until start() has initialised SDL.
    connect(&m_timer, &QTimer::timeout, this, &SdlControllerInput::poll);
}

SdlControllerInput::~SdlControllerInput()
{
    m_timer.stop();
    // Handles are closed while SDL is still up, so this has to come before SDL_Quit().
    for (const Open& controller : std::as_const(m_open))
        SDL_GameControllerClose(controller.pad);
    m_open.clear();
    if (m_initialised)
        SDL_Quit();
}

QList<ControllerInput::Device> SdlControllerInput::start()
{
    // A repeated start() skips the initialisation but lists the attached pads again.
    if (!m_initialised) {
        // SIGINT and SIGTERM stay with the program, which saves the library before it quits.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // On failure the flag stays false and the timer stays off, so a later start() tries again.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            m_trace(QStringLiteral("⚠️ [Controller] SDL game-controller support unavailable: %1")
                        .arg(QString::fromUtf8(SDL_GetError())));
            return {};
        }
        m_initialised = true;
    }
    QList<Device> present;
    // Joysticks for which SDL has no controller mapping are passed over. A pad that fails to open
    // is traced and left out of the list.
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_IsGameController(index))
            if (std::optional<Device> device = open(index))
                present.append(*device);
    m_timer.start();
    return present;
}

// Opens the pad, or reuses its entry in m_open, and describes what it offers. Both start() and the
// added event come here, so the same pad can arrive twice.
std::optional<ControllerInput::Device> SdlControllerInput::open(int deviceIndex)
{
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        m_trace(QStringLiteral("⚠️ [Controller] A controller was added but could not be opened: %1")
                    .arg(QString::fromUtf8(SDL_GetError())));
        return std::nullopt;
    }
    // The device index can shift as pads come and go; the instance id stays with the pad while it
    // is connected, so it is the key.
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (m_open.contains(id))
        SDL_GameControllerClose(pad); // SDL counts opens; keep one
    else
        m_open.insert(id, Open{pad, QString::fromUtf8(SDL_GameControllerName(pad)), {}, 0, 0});
    pad = m_open.value(id).pad;

    Device device;
    device.id = id;
    device.vendor = m_open.value(id).vendor;
    // Elements are SDL's own mapping names, such as "a" for a button or "leftx" for an axis.
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
        if (SDL_GameControllerHasButton(pad, SDL_GameControllerButton(button)))
            device.elements.append(
                QString::fromUtf8(SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button))));
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
        if (SDL_GameControllerHasAxis(pad, SDL_GameControllerAxis(axis)))
            device.elements.append(
                QString::fromUtf8(SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis))));
    const auto hasAxes = [pad](SDL_GameControllerAxis x, SDL_GameControllerAxis y) {
        return SDL_GameControllerHasAxis(pad, x) && SDL_GameControllerHasAxis(pad, y);
    };
    // One direction is enough to count as a d-pad, whereas a stick needs both its axes.
    device.hasDpad = std::any_of(dpadButtons.begin(), dpadButtons.end(), [pad](SDL_GameControllerButton b) {
        return SDL_GameControllerHasButton(pad, b);
    });
    device.hasLeftStick = hasAxes(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY);
    device.hasButtonA = SDL_GameControllerHasButton(pad, SDL_CONTROLLER_BUTTON_A);
    device.hasButtonB = SDL_GameControllerHasButton(pad, SDL_CONTROLLER_BUTTON_B);
    // Full layout: two sticks; minimal layout: a d-pad and a face button.
    device.extendedGamepad =
        device.hasLeftStick && hasAxes(SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY);
    device.microGamepad = device.hasDpad && device.hasButtonA;
    return device;
}

void SdlControllerInput::close(int id)
{
    const auto found = m_open.constFind(id);
    // The vendor is copied before the erase, which invalidates the iterator. An id that is not
    // open still emits disconnected, with an empty vendor.
    const QString vendor = found == m_open.cend() ? QString() : found->vendor;
    if (found != m_open.cend()) {
        SDL_GameControllerClose(found->pad);
        m_open.erase(found);
    }
    emit disconnected(id, vendor);
}

// Folds four buttons into one position and emits only on a change. The id must be in m_open, since
// operator[] would insert an entry with a null pad.
void SdlControllerInput::dpadButton(int id, int which, bool pressed)
{
    Open& controller = m_open[id];
    if (controller.dpad[which] == pressed)
        return;
    controller.dpad[which] = pressed;
    // Right minus left, and up minus down: up and right held give (1, 1), while left and right
    // held together cancel to 0.
    const double x = double(controller.dpad[3]) - double(controller.dpad[2]);
    const double y = double(controller.dpad[0]) - double(controller.dpad[1]);
    emit dpadChanged(id, x, y);
}

void SdlControllerInput::poll()
{
    SDL_Event event;
    // Empties the whole queue on each tick. The flag keeps a poll() made before a successful
    // start() away from SDL.
    while (m_initialised && SDL_PollEvent(&event)) {
        switch (event.type) {
        // Here "which" is a device index, while in the removed event below it is an instance id.
        case SDL_CONTROLLERDEVICEADDED:
            if (std::optional<Device> device = open(event.cdevice.which))
                emit connected(*device);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            close(event.cdevice.which);
            break;
        case SDL_CONTROLLERAXISMOTION: {
            const int id = event.caxis.which;
            // Events of a pad that is not open are dropped; the lookup below would otherwise
            // create an entry for it.
            if (!m_open.contains(id))
                break;
            Open& controller = m_open[id];
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                controller.stickX = scaledAxis(event.caxis.value);
            else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                controller.stickY = -scaledAxis(event.caxis.value); // SDL's +Y is down
            else
                break;
            // SDL reports one axis per event, so the other coordinate comes from the stored state.
            emit stickChanged(id, controller.stickX, controller.stickY);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int id = event.cbutton.which;
            const bool pressed = event.cbutton.state == SDL_PRESSED;
            if (!m_open.contains(id))
                break;
            // The position found in dpadButtons is the index that dpadButton() expects.
            const auto dpad = std::find(dpadButtons.begin(), dpadButtons.end(), event.cbutton.button);
            if (dpad != dpadButtons.end())
                dpadButton(id, int(dpad - dpadButtons.begin()), pressed);
            else if (event.cbutton.button == SDL_CONTROLLER_BUTTON_A)
                emit buttonChanged(id, Button::a, pressed);
            else if (event.cbutton.button == SDL_CONTROLLER_BUTTON_B)
                emit buttonChanged(id, Button::b, pressed);
            break;
        }
        default:
            break;
        }
    }
}
