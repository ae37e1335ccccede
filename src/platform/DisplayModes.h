#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>
#include <optional>

// One mode a display can run in.
struct DisplayMode {
    quint32 id = 0;
    int width = 0; // in points; equal to the pixel size where the desktop is not scaled
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double refreshRate = 0; // Hz; 0 when the display does not report one
    bool usableForDesktop = true;
};

// Reads and sets the modes of the machine's displays. The one real implementation talks to the
// X server through RandR; without X11 there is none.
class DisplayModes {
  public:
    virtual ~DisplayModes() = default;

    virtual std::optional<quint32> mainDisplay() = 0;
    virtual std::optional<DisplayMode> currentMode(quint32 display) = 0;
    // Every mode the display offers, in the server's order; empty when they cannot be listed.
    virtual QList<DisplayMode> modes(quint32 display) = 0;
    // 0 on success, else the error code the server reported.
    virtual int setMode(quint32 display, const DisplayMode& mode) = 0;

    // The displays of the X11 session this program runs in; nullptr when it runs elsewhere.
    static std::unique_ptr<DisplayModes> system();
};
