#pragma once

#include "platform/WindowActivator.h"

// Window lookup and activation through the EWMH hints of the window manager: the client list of
// the root window, each window's _NET_WM_PID, and a _NET_ACTIVE_WINDOW request. Each call uses
// its own X connection, so calls may come from any thread.
class X11WindowActivator final : public WindowActivator {
  public:
    QList<quint32> windowsOfProcess(qint64 pid) override;
    void activate(const QList<quint32>& windows) override;
};
