#pragma once

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ControllerInput;

// Navigation from game controllers: directions, confirm and cancel, and the list the
// controller drives. Consumers set the focus zone; the manager never changes it.
class GameControllerManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(FocusZone focusZone READ focusZone WRITE setFocusZone NOTIFY focusZoneChanged)
  public:
    enum class Direction { up, down, left, right };
    Q_ENUM(Direction)
    enum class FocusZone { consoles, games };
    Q_ENUM(FocusZone)

    using Clock = std::chrono::steady_clock;
    // Minimum time between two direction events; one more must pass.
    static constexpr std::chrono::milliseconds directionCooldown{200};

    explicit GameControllerManager(QObject* parent = nullptr);
    ~GameControllerManager() override;

    FocusZone focusZone() const { return m_focusZone; }
    void setFocusZone(FocusZone zone);

    // The zone when the event being delivered was sent. Consumers decide by it, so one that moves
    // the focus does not hand the same event on to the other zone's consumer.
    FocusZone eventZone() const { return m_eventZone; }

    // What a controller reports; devices and tests call these.
    void sendDirection(Direction direction)
    {
        m_eventZone = m_focusZone;
        emit this->direction(direction);
    }
    void sendConfirm()
    {
        m_eventZone = m_focusZone;
        emit confirm();
    }
    void sendCancel()
    {
        m_eventZone = m_focusZone;
        emit cancel();
    }

    // Turns a d-pad or stick position into at most one direction, one cooldown for both.
    void handleDirectional(double x, double y);

    // Takes the controllers' input from now on; the manager owns it and closes it when destroyed.
    void attach(std::unique_ptr<ControllerInput> input);
    // Device input is dropped while this says no (another application in front, a game running).
    void setInputGate(std::function<bool()> accepts) { m_accepts = std::move(accepts); }
    void setClock(std::function<Clock::time_point()> now) { m_now = std::move(now); }
    // Where the console traces go.
    void setTrace(std::function<void(const QString&)> trace) { m_trace = std::move(trace); }

  signals:
    void focusZoneChanged(GameControllerManager::FocusZone zone);
    void direction(GameControllerManager::Direction direction);
    void confirm();
    void cancel();

  private:
    struct Binding {
        bool dpad = false;
        bool stick = false;
        bool buttonA = false;
        bool buttonB = false;
    };
    template <typename Device> void configure(const Device& device);
    bool accepts() const { return !m_accepts || m_accepts(); }

    FocusZone m_focusZone = FocusZone::consoles;
    FocusZone m_eventZone = FocusZone::consoles;
    std::optional<Clock::time_point> m_lastDirection;
    std::function<Clock::time_point()> m_now = [] { return Clock::now(); };
    std::function<bool()> m_accepts;
    std::function<void(const QString&)> m_trace;
    QHash<int, Binding> m_bindings;
    std::unique_ptr<ControllerInput> m_input;
};
