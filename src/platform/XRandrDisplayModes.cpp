/*
 * Reads and sets screen modes through blocking xcb requests to the X server. connect() hands out
 * an object once the server, its RandR version and the screen have been checked, and that object
 * owns the connection until it is destroyed. Each public method then takes a fresh snapshot of the
 * screen resources and follows it from output to CRTC to mode, so no display state is kept between
 * calls. When the snapshot cannot be read, the result is empty, or -1 from setMode().
 */
#include "platform/XRandrDisplayModes.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// xcb replies are malloc'd.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// Pixel clock divided by the pixels in one full scan, blanking included: 148500000 / (2200 * 1125)
// gives 60 Hz.
double refreshRate(const xcb_randr_mode_info_t& mode)
{
    double lines = mode.vtotal;
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN)
        lines *= 2;
    // An interlaced field carries half the lines. The count is a double because the half can be
    // fractional: 1125 lines become 562.5, and 74250000 / (2200 * 562.5) is 60 fields a second.
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE)
        lines /= 2;
    // A mode without timings gives 0 instead of a division by zero.
    if (mode.htotal == 0 || lines == 0)
        return 0;
    return double(mode.dot_clock) / (double(mode.htotal) * lines);
}

DisplayMode displayMode(const xcb_randr_mode_info_t& mode)
{
    DisplayMode result;
    result.id = mode.id;
    result.width = result.pixelWidth = mode.width;
    result.height = result.pixelHeight = mode.height;
    result.refreshRate = refreshRate(mode);
    // Interlaced and line-doubled modes are for television sets, not for the desktop.
    result.usableForDesktop =
        !(mode.mode_flags & (XCB_RANDR_MODE_FLAG_INTERLACE | XCB_RANDR_MODE_FLAG_DOUBLE_SCAN));
    return result;
}

// Every RandR request returns an error code for a failed reply.
constexpr int noReplyError = -1;
} // namespace

std::unique_ptr<XRandrDisplayModes> XRandrDisplayModes::connect()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() returns a connection object even when it fails, so each early exit has to
    // disconnect it, the failed connection included.
    const auto refuse = [&] {
        xcb_disconnect(connection);
        return nullptr;
    };
    if (xcb_connection_has_error(connection))
        return refuse();
    // This reply is cached by the connection and belongs to it, so it is not wrapped in Reply and
    // must not be freed.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present)
        return refuse();
    // Version 1.3 brought the "current" resources request and the primary output, both used below.
    // A server answering 1.2 is refused; 1.3 or 2.0 passes.
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 3))
        return refuse();
    // The setup lists the screens in order, and screenNumber is the one the display name selected.
    // For 1 the loop steps once; if the list ends first, rem is 0 and the connection is refused.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return refuse();
    // The constructor is private, so std::make_unique cannot reach it. From here on the destructor
    // does the disconnecting, and refuse() must not run any more.
    return std::unique_ptr<XRandrDisplayModes>(new XRandrDisplayModes(connection, screens.data->root));
}

XRandrDisplayModes::XRandrDisplayModes(xcb_connection_t* connection, quint32 root)
    : m_connection(connection), m_root(root)
{
}

XRandrDisplayModes::~XRandrDisplayModes()
{
    xcb_disconnect(m_connection);
}

namespace {
// One snapshot of the outputs and modes. Pointers from mode() lead into the reply's memory, so
// they are valid only while this Screen lives.
struct Screen {
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources;

    const xcb_randr_mode_info_t* mode(xcb_randr_mode_t id) const
    {
        const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
        const int count = xcb_randr_get_screen_resources_current_modes_length(resources.get());
        for (int i = 0; i < count; ++i)
            if (modes[i].id == id)
                return &modes[i];
        return nullptr;
    }
};

// The "current" request returns what the server already knows, without the slow probing of the
// hardware that the plain resources request may start.
std::optional<Screen> readScreen(xcb_connection_t* connection, xcb_window_t root)
{
    Screen screen{
        Reply<xcb_randr_get_screen_resources_current_reply_t>(xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr))};
    if (!screen.resources)
        return std::nullopt;
    return screen;
}

// The timestamp passed along names the configuration that `screen` was read from. The reply is
// null when the request fails, for instance for an unknown output id.
Reply<xcb_randr_get_output_info_reply_t> outputInfo(xcb_connection_t* connection, const Screen& screen,
                                                    xcb_randr_output_t output)
{
    return Reply<xcb_randr_get_output_info_reply_t>(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, screen.resources->config_timestamp),
        nullptr));
}

Reply<xcb_randr_get_crtc_info_reply_t> crtcInfo(xcb_connection_t* connection, const Screen& screen,
                                                xcb_randr_crtc_t crtc)
{
    return Reply<xcb_randr_get_crtc_info_reply_t>(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, crtc, screen.resources->config_timestamp), nullptr));
}

// Accepts null, so a failed outputInfo() can be passed straight in. A connected output without a
// CRTC is switched off and does not count.
bool showsPicture(const xcb_randr_get_output_info_reply_t* info)
{
    return info && info->connection == XCB_RANDR_CONNECTION_CONNECTED && info->crtc != XCB_NONE;
}
} // namespace

std::optional<quint32> XRandrDisplayModes::mainDisplay()
{
    const std::optional<Screen> screen = readScreen(m_connection, m_root);
    if (!screen)
        return std::nullopt;
    const Reply<xcb_randr_get_output_primary_reply_t> primary(xcb_randr_get_output_primary_reply(
        m_connection, xcb_randr_get_output_primary(m_connection, m_root), nullptr));
    // The primary output may be unset, unplugged or switched off. In those cases the search goes
    // on through the outputs in the server's order.
    if (primary && primary->output != XCB_NONE &&
        showsPicture(outputInfo(m_connection, *screen, primary->output).get()))
        return primary->output;
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(screen->resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(screen->resources.get());
    for (int i = 0; i < count; ++i)
        if (showsPicture(outputInfo(m_connection, *screen, outputs[i]).get()))
            return outputs[i];
    return std::nullopt;
}

std::optional<DisplayMode> XRandrDisplayModes::currentMode(quint32 display)
{
    const std::optional<Screen> screen = readScreen(m_connection, m_root);
    if (!screen)
        return std::nullopt;
    const auto output = outputInfo(m_connection, *screen, display);
    if (!showsPicture(output.get()))
        return std::nullopt;
    const auto crtc = crtcInfo(m_connection, *screen, output->crtc);
    if (!crtc)
        return std::nullopt;
    // The CRTC holds just the id of its mode; size and timings come from the snapshot's mode
    // table.
    const xcb_randr_mode_info_t* mode = screen->mode(crtc->mode);
    if (!mode)
        return std::nullopt;
    return displayMode(*mode);
}

QList<DisplayMode> XRandrDisplayModes::modes(quint32 display)
{
    QList<DisplayMode> result;
    const std::optional<Screen> screen = readScreen(m_connection, m_root);
    if (!screen)
        return result;
    const auto output = outputInfo(m_connection, *screen, display);
    // Unlike currentMode(), this asks for no picture: an output that is switched off can still
    // list its modes.
    if (!output)
        return result;
    const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(output.get());
    const int count = xcb_randr_get_output_info_modes_length(output.get());
    for (int i = 0; i < count; ++i)
        if (const xcb_randr_mode_info_t* mode = screen->mode(ids[i]))
            result.append(displayMode(*mode));
    return result;
}

// Returns 0 on success, which is RandR's success status. Otherwise it is another RandR status, an
// X error code, or noReplyError when the display shows no picture or a reply is missing.
int XRandrDisplayModes::setMode(quint32 display, const DisplayMode& mode)
{
    const std::optional<Screen> screen = readScreen(m_connection, m_root);
    if (!screen)
        return noReplyError;
    const auto output = outputInfo(m_connection, *screen, display);
    if (!showsPicture(output.get()))
        return noReplyError;
    const auto crtc = crtcInfo(m_connection, *screen, output->crtc);
    if (!crtc)
        return noReplyError;
    xcb_generic_error_t* error = nullptr;
    // Of `mode`, only the id is used. Position, rotation and the output list are sent back as they
    // were read, because the request replaces the CRTC's whole configuration: an output left out,
    // such as a mirrored one, would lose its picture. The timestamps let the server refuse the
    // change if the setup has moved on since it was read.
    const Reply<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(
        m_connection,
        xcb_randr_set_crtc_config(m_connection, output->crtc, crtc->timestamp,
                                  screen->resources->config_timestamp, crtc->x, crtc->y, mode.id,
                                  crtc->rotation, xcb_randr_get_crtc_info_outputs_length(crtc.get()),
                                  xcb_randr_get_crtc_info_outputs(crtc.get())),
        &error));
    // The error is malloc'd like a reply but not held by a Reply, so the code is copied out before
    // it is freed.
    if (error) {
        const int code = error->error_code;
        std::free(error);
        return code;
    }
    if (!reply)
        return noReplyError;
    return reply->status;
}
