#pragma once

#include "platform/ControllerInput.h"

// Controller input driven by the test: the controllers present at start and what they report.
class FakeControllerInput : public ControllerInput {
  public:
    QList<Device> start() override
    {
        ++starts;
        return present;
    }

    // A controller with every control the navigation uses.
    static Device pad(int id, const QString& vendor = QStringLiteral("Test Pad"))
    {
        Device device;
        device.id = id;
        device.vendor = vendor;
        device.extendedGamepad = true;
        device.microGamepad = true;
        device.elements = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("leftx"),
                           QStringLiteral("lefty"), QStringLiteral("dpup")};
        device.hasDpad = device.hasLeftStick = device.hasButtonA = device.hasButtonB = true;
        return device;
    }

    void press(int id, Button button)
    {
        emit buttonChanged(id, button, true);
        emit buttonChanged(id, button, false);
    }

    QList<Device> present;
    int starts = 0;
};
