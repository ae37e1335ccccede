#pragma once

#include "platform/DisplayModes.h"

struct xcb_connection_t;

// Display modes through the X server's RandR extension. A display is a RandR output; the main
// display is the primary output, else the first connected output that shows a picture.
class XRandrDisplayModes final : public DisplayModes {
  public:
    // nullptr when no X server answers or it lacks RandR 1.3.
    static std::unique_ptr<XRandrDisplayModes> connect();
    ~XRandrDisplayModes() override;

    std::optional<quint32> mainDisplay() override;
    std::optional<DisplayMode> currentMode(quint32 display) override;
    QList<DisplayMode> modes(quint32 display) override;
    int setMode(quint32 display, const DisplayMode& mode) override;

  private:
    XRandrDisplayModes(xcb_connection_t* connection, quint32 root);

    xcb_connection_t* m_connection;
    quint32 m_root;
};
