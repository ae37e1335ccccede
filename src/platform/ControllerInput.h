#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// A source of game-controller input: controllers coming and going, and what their d-pad, left
// stick and A and B buttons report. Signals arrive on the thread that owns the input.
class ControllerInput : public QObject {
    Q_OBJECT
  public:
    // Names of the four controls the navigation uses.
    inline static const QString dpadElement = QStringLiteral("dpad");
    inline static const QString leftStickElement = QStringLiteral("leftstick");
    inline static const QString buttonAElement = QStringLiteral("a");
    inline static const QString buttonBElement = QStringLiteral("b");

    struct Device {
        int id = 0;
        QString vendor; // empty when the controller gives none
        bool extendedGamepad = false;
        bool microGamepad = false;
        QStringList elements; // every control it has
        bool hasDpad = false;
        bool hasLeftStick = false;
        bool hasButtonA = false;
        bool hasButtonB = false;
    };
    enum class Button { a, b };
    Q_ENUM(Button)

    using QObject::QObject;

    // Starts delivering and gives the controllers connected now.
    virtual QList<Device> start() = 0;

  signals:
    void connected(const ControllerInput::Device& device);
    void disconnected(int id, const QString& vendor);
    // x and y from -1 to 1, y positive upwards.
    void dpadChanged(int id, double x, double y);
    void stickChanged(int id, double x, double y);
    void buttonChanged(int id, ControllerInput::Button button, bool pressed);
};
