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

    // What a controller reports; devices and tests call these.
    void sendDirection(Direction direction) { emit this->direction(direction); }
    void sendConfirm() { emit confirm(); }
    void sendCancel() { emit cancel(); }

  signals:
    void focusZoneChanged(GameControllerManager::FocusZone zone);
    void direction(GameControllerManager::Direction direction);
    void confirm();
    void cancel();

  private:
    FocusZone m_focusZone = FocusZone::consoles;
};
