#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>

// Finds the top-level windows of another program and brings them to the front. The one real
// implementation asks an EWMH window manager on X11; elsewhere nothing is found.
class WindowActivator {
  public:
    virtual ~WindowActivator() = default;

    // The program's windows, in the window manager's order. Safe to call from any thread.
    virtual QList<quint32> windowsOfProcess(qint64 pid) = 0;
    virtual void activate(const QList<quint32>& windows) = 0;

    // The activator for the session this program runs in; its lookup finds nothing without X11.
    static std::shared_ptr<WindowActivator> system();
};
