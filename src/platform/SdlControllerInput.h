#pragma once

#include "platform/ControllerInput.h"

#include <QHash>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

struct _SDL_GameController;

// Controllers through SDL's game-controller API. No SDL window: events are polled on the owning
// thread. SDL is told to leave the process's signal handlers alone; it is shut down on destruction.
class SdlControllerInput : public ControllerInput {
    Q_OBJECT
  public:
    // trace gets the warnings of SDL itself.
    explicit SdlControllerInput(std::function<void(const QString&)> trace);
    ~SdlControllerInput() override;

    QList<Device> start() override;
    // Reads what SDL has queued; the timer calls it, tests may too.
    void poll();

  private:
    struct Open {
        _SDL_GameController* pad = nullptr;
        QString vendor;
        std::array<bool, 4> dpad{}; // up, down, left, right
        double stickX = 0;
        double stickY = 0;
    };
    std::optional<Device> open(int deviceIndex);
    void close(int id);
    void dpadButton(int id, int which, bool pressed);

    std::function<void(const QString&)> m_trace;
    QHash<int, Open> m_open;
    QTimer m_timer;
    bool m_initialised = false;
};
