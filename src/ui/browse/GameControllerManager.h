#pragma once

#include <QObject>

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

    explicit GameControllerManager(QObject* parent = nullptr);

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

  signals:
    void focusZoneChanged(GameControllerManager::FocusZone zone);
    void direction(GameControllerManager::Direction direction);
    void confirm();
    void cancel();

  private:
    FocusZone m_focusZone = FocusZone::consoles;
    FocusZone m_eventZone = FocusZone::consoles;
};
