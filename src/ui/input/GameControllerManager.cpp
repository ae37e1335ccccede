/*
 * Turns raw controller events into directions, confirm and cancel. attach takes over an input
 * source, connects its signals, starts it and configures the devices already present; later ones
 * are configured as they connect. configure records under each device's id which controls it has,
 * and the event handlers check that record before acting. Pad and stick movements meet in
 * handleDirectional, which applies one threshold and one cooldown to both.
 */
#include "ui/input/GameControllerManager.h"

#include "core/AppLog.h"
#include "platform/ControllerInput.h"

#include <QMetaEnum>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString directionName(GameControllerManager::Direction direction)
{
    // The name comes from Qt's meta-object data, so Direction has to stay registered there, and
    // renaming a value changes the log text.
    return QString::fromLatin1(
        QMetaEnum::fromType<GameControllerManager::Direction>().valueToKey(int(direction)));
}

} // namespace

GameControllerManager::GameControllerManager(QObject* parent)
    : QObject(parent), m_trace([](const QString& line) { consoleLine(line); })
{
}

GameControllerManager::~GameControllerManager()
{
    // The input's signals end with it; nothing it queued reaches this object afterwards.
    if (m_input)
        m_input->disconnect(this);
    m_input.reset();
}

void GameControllerManager::setFocusZone(FocusZone zone)
{
    if (zone == m_focusZone)
        return;
    m_focusZone = zone;
    emit focusZoneChanged(zone);
}

void GameControllerManager::handleDirectional(double x, double y)
{
    const Clock::time_point now = m_now();
    // One cooldown covers all directions and devices, so a quick change from up to left is dropped
    // too. An event exactly at the limit still counts as too early.
    if (m_lastDirection && now - *m_lastDirection <= directionCooldown)
        return;
    // Vertical is tested first and wins on diagonals: x 0.9 with y 0.6 gives up. The limits are
    // exclusive, so x 0.5 with y 0 gives nothing.
    std::optional<Direction> chosen;
    if (y > 0.5)
        chosen = Direction::up;
    else if (y < -0.5)
        chosen = Direction::down;
    else if (x < -0.5)
        chosen = Direction::left;
    else if (x > 0.5)
        chosen = Direction::right;
    // Returns before the time is stored, so a stick passing through its centre doesn't start or
    // extend the cooldown.
    if (!chosen)
        return;
    m_lastDirection = now;
    m_trace(QStringLiteral("🎮 [Controller] Direction: ") + directionName(*chosen));
    sendDirection(*chosen);
}

template <typename Device> void GameControllerManager::configure(const Device& device)
{
    QStringList elements = device.elements;
    // Sorting a copy gives the same log line whatever order the device lists its elements in.
    elements.sort();
    QStringList quoted;
    for (const QString& element : std::as_const(elements))
        quoted.append(QLatin1Char('"') + element + QLatin1Char('"'));
    m_trace(QStringLiteral("🎮 [Controller] Configuring '%1' — extendedGamepad=%2 microGamepad=%3 "
                           "physicalInputProfile.elements=[%4]")
                .arg(device.vendor.isEmpty() ? QStringLiteral("unknown") : device.vendor,
                     boolText(device.extendedGamepad), boolText(device.microGamepad),
                     quoted.join(QStringLiteral(", "))));
    Binding binding;
    // Stores the flag and logs a control that is absent. This isn't an error: the device stays
    // usable through the controls it does have.
    const auto bind = [this](bool present, bool& slot, const QString& element) {
        slot = present;
        if (!present)
            m_trace(
                QStringLiteral("⚠️ [Controller] No '%1' element in physicalInputProfile").arg(element));
    };
    bind(device.hasDpad, binding.dpad, ControllerInput::dpadElement);
    bind(device.hasLeftStick, binding.stick, ControllerInput::leftStickElement);
    bind(device.hasButtonA, binding.buttonA, ControllerInput::buttonAElement);
    bind(device.hasButtonB, binding.buttonB, ControllerInput::buttonBElement);
    // A controller configured again replaces its handlers.
    m_bindings.insert(device.id, binding);
}

void GameControllerManager::attach(std::unique_ptr<ControllerInput> input)
{
    // The old source is cut off before anything changes, so none of its events arrive during the
    // switch. Its bindings go too, as their ids belong to that source.
    if (m_input)
        m_input->disconnect(this);
    m_bindings.clear();
    m_input = std::move(input);
    // Passing null is a way to detach: the old source is gone and no new one is started.
    if (!m_input)
        return;
    ControllerInput& source = *m_input;
    connect(&source, &ControllerInput::connected, this, [this](const ControllerInput::Device& device) {
        m_trace(QStringLiteral("🎮 [Controller] Connected: ") +
                (device.vendor.isEmpty() ? QStringLiteral("unknown vendor") : device.vendor));
        configure(device);
    });
    connect(&source, &ControllerInput::disconnected, this, [this](int, const QString& vendor) {
        m_trace(QStringLiteral("🎮 [Controller] Disconnected: ") +
                (vendor.isEmpty() ? QStringLiteral("unknown vendor") : vendor));
    });
    // Makes the handler for both pad and stick; the member pointer selects which flag of the
    // binding is checked.
    const auto directional = [this](bool Binding::*control, const QString& name) {
        return [this, control, name](int id, double x, double y) {
            // Input dropped here reaches neither the log nor the cooldown, so it can't delay a
            // direction that counts.
            if (!(m_bindings.value(id).*control) || !accepts())
                return;
            m_trace(QStringLiteral("🎮 [Controller] %1 x=%2 y=%3").arg(name).arg(x).arg(y));
            handleDirectional(x, y);
        };
    };
    connect(&source, &ControllerInput::dpadChanged, this,
            directional(&Binding::dpad, QStringLiteral("dpad")));
    connect(&source, &ControllerInput::stickChanged, this,
            directional(&Binding::stick, QStringLiteral("leftThumbstick")));
    connect(&source, &ControllerInput::buttonChanged, this,
            [this](int id, ControllerInput::Button button, bool pressed) {
                const Binding binding = m_bindings.value(id);
                const bool isA = button == ControllerInput::Button::a;
                // Only the press acts, not the release. Any button other than A is handled as B.
                if (!pressed || !(isA ? binding.buttonA : binding.buttonB) || !accepts())
                    return;
                m_trace(isA ? QStringLiteral("🎮 [Controller] Button A pressed")
                            : QStringLiteral("🎮 [Controller] Button B pressed"));
                isA ? sendConfirm() : sendCancel();
            });

    // Started only after the signals are connected, so nothing emitted from here on is missed.
    // Devices that were already there come back as the return value and are configured below.
    const QList<ControllerInput::Device> present = source.start();
    m_trace(QStringLiteral("🎮 [Controller] init — %1 controller(s) already connected").arg(present.size()));
    for (const ControllerInput::Device& device : present)
        configure(device);
}
