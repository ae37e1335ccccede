// How long a window's event loop keeps it from answering: the benchmark of the real program runs
// this while it presses keys. Sends the window one _NET_WM_PING after another (1 ms apart), as a
// window manager does; Qt answers on the GUI thread when it next takes the X events, so the wait
// for an answer is the rest of the turn that thread was busy with. The processor time the
// program's main thread took meanwhile (schedstat, in nanoseconds) tells its own work from other
// processes holding the processor on a loaded machine.
//
// Runs until SIGTERM or SIGINT, then prints one line:
//   longest <ms> busy <ms> over16 <count> pings <count> lost <count>
// where `longest` is the longest wait, `busy` the most main-thread processor time during one wait,
// `over16` the waits above 16 ms. Each such wait is also printed as it ends:
//   slow <ms> <busy ms> <monotonic seconds the ping was sent>
// A ping unanswered for 5 s counts as lost. Exit status 2 on bad arguments or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

double nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Processor time the thread has run, in milliseconds; -1 once it is gone.
double threadRunMs(const std::string& schedstat)
{
    FILE* file = std::fopen(schedstat.c_str(), "r");
    if (!file)
        return -1;
    unsigned long long ns = 0;
    const bool read = std::fscanf(file, "%llu", &ns) == 1;
    std::fclose(file);
    return read ? double(ns) / 1e6 : -1;
}

// Waits for the answer to ping `serial`; false when none came within `timeoutMs` or a stop came.
bool awaitAnswer(Display* display, Window window, long serial, double timeoutMs, Atom protocols, Atom ping)
{
    const double deadline = nowMs() + timeoutMs;
    while (!stopRequested) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const XClientMessageEvent& message = event.xclient;
            if (event.type == ClientMessage && message.message_type == protocols &&
                Atom(message.data.l[0]) == ping && message.data.l[1] == serial &&
                Window(message.data.l[2]) == window)
                return true;
        }
        const double left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        ::poll(&descriptor, 1, int(left) + 1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: WindowPing WINDOW PID\n");
        return 2;
    }
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const std::string schedstat = std::string("/proc/") + argv[2] + "/task/" + argv[2] + "/schedstat";
    Display* display = XOpenDisplay(nullptr);
    if (!display || window == 0)
        return 2;
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer goes to the root window, for whoever listens to its structure (Qt) or its
    // substructure (the usual specification).
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);

    double longest = 0, busiest = 0;
    long pings = 0, over = 0, lost = 0;
    for (long serial = 1; !stopRequested; ++serial) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = serial;
        event.xclient.data.l[2] = long(window);
        const double runBefore = threadRunMs(schedstat);
        const double sent = nowMs();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        const bool answered = awaitAnswer(display, window, serial, 5000, protocols, ping);
        const double waited = nowMs() - sent;
        const double busy = threadRunMs(schedstat) - runBefore;
        if (stopRequested)
            break;
        if (!answered) {
            ++lost;
            continue;
        }
        ++pings;
        if (waited > longest)
            longest = waited;
        if (busy > busiest)
            busiest = busy;
        if (waited > 16) {
            ++over;
            std::printf("slow %.1f %.1f %.3f\n", waited, busy, sent / 1e3);
            std::fflush(stdout);
        }
        const timespec gap{0, 1'000'000};
        ::nanosleep(&gap, nullptr);
    }
    std::printf("longest %.1f busy %.1f over16 %ld pings %ld lost %ld\n", longest, busiest, over, pings,
                lost);
    XCloseDisplay(display);
    return 0;
}
