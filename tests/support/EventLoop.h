#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Processes queued events until `done` holds or the deadline passes; returns `done()`. The
// default deadline only bounds a failing test: loaded machines can be slow.
inline bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs everything already queued on this thread's event loop.
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
