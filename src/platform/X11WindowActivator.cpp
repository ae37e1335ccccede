/*
 * Finds and raises another program's windows by talking EWMH over XCB. Each call opens its own
 * connection and closes it on return, so calls share no state. Window ids found by one call can be
 * passed to a later one because they are valid across the whole X server.
 */
#include "platform/X11WindowActivator.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// XCB allocates replies with malloc, so they need free() rather than delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// One connection to the display this program's X11 session uses, with its root window.
class Connection {
  public:
    Connection()
    {
        int screenNumber = 0;
        // xcb_connect() returns an object even on failure, and it must still be disconnected. The
        // early return leaves m_root at XCB_NONE, which isUsable() reports.
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        // Steps to the screen named by the display: ":0.1" gives 1, so one step.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            m_root = screens.data->root;
    }
    ~Connection() { xcb_disconnect(m_connection); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isUsable() const { return m_root != XCB_NONE; }
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name) const
    {
        // The 1 asks for an existing atom only, so a name no client has registered gives XCB_NONE
        // instead of being created.
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    }

    // The 32-bit values of a window property; empty when it is missing or of another type.
    QList<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        QList<quint32> values;
        if (property == XCB_NONE)
            return values;
        // The length counts 32-bit units: 1 << 16 allows 65536 values, and a longer list is cut
        // there.
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1 << 16), nullptr));
        if (!reply || reply->type != type || reply->format != 32)
            return values;
        // The data lies inside the reply, so it is copied out before the reply is freed.
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
        // The length is in bytes: 12 bytes hold 3 values.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            values.append(data[i]);
        return values;
    }

  private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
};
} // namespace

QList<quint32> X11WindowActivator::windowsOfProcess(qint64 pid)
{
    QList<quint32> windows;
    const Connection connection;
    if (!connection.isUsable() || pid <= 0)
        return windows;
    const xcb_atom_t clientList = connection.atom("_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = connection.atom("_NET_WM_PID");
    // The window manager keeps this list on the root window. Without such a property the loop has
    // nothing to visit.
    for (const quint32 window : connection.cardinals(connection.root(), clientList, XCB_ATOM_WINDOW)) {
        const QList<quint32> pids = connection.cardinals(window, wmPid, XCB_ATOM_CARDINAL);
        // Windows that state no process id are skipped. Both sides compare as unsigned 64-bit,
        // which is why pid has to be positive by here.
        if (!pids.isEmpty() && pids.first() == quint64(pid))
            windows.append(window);
    }
    return windows;
}

void X11WindowActivator::activate(const QList<quint32>& windows)
{
    const Connection connection;
    if (!connection.isUsable() || windows.isEmpty())
        return;
    const xcb_atom_t activeWindow = connection.atom("_NET_ACTIVE_WINDOW");
    if (activeWindow == XCB_NONE)
        return;
    // Requests go out in list order, so the last window is asked for last.
    for (const quint32 window : windows) {
        xcb_client_message_event_t event;
        // Clears the fields not set below, so no stray memory is sent.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeWindow;
        event.data.data32[0] = 2; // the request comes from a pager-like tool acting for the user
        event.data.data32[1] = XCB_CURRENT_TIME;
        // The event goes to the root window with these masks because that is where the window
        // manager listens; the target is named only in event.window.
        xcb_send_event(connection.get(), 0, connection.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // Requests sit in a buffer until flushed, and the connection closes on return, so without this
    // they could be lost.
    xcb_flush(connection.get());
}
