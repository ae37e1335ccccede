/*
 * Suspends a coroutine on a single-shot timer that a cancel can cut short.
 */
#include "scraper/CancellableSleep.h"

#include <QCoroTimer>
#include <QTimer>

QCoro::Task<> cancellableSleep(std::chrono::milliseconds duration, CancelToken cancel)
{
    if (duration <= std::chrono::milliseconds::zero() || cancel.isCancelled())
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // Restarting the timer at zero makes it fire, so the one await below ends either way.
    cancel.onCancel(&timer, [&timer] { timer.start(0); });
    timer.start(duration);
    co_await timer;
}
