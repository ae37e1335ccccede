/*
 * Suspends a coroutine until a timer or a cancel token wakes it: await_suspend() stores the handle
 * and arms both, and each leads to resume().
 */
#include "platform/Delay.h"

#include <algorithm>
#include <utility>

// A negative duration counts as zero.
Delay::Delay(std::chrono::milliseconds duration, CancelToken cancel)
    : m_duration(std::max(duration, std::chrono::milliseconds::zero())), m_cancel(std::move(cancel))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
}

QCoro::Task<> Delay::wait(std::chrono::milliseconds duration, CancelToken cancel)
{
    Delay delay(duration, std::move(cancel));
    co_await delay;
}

bool Delay::Awaiter::await_ready() const
{
    return m_delay.m_cancel.isCancelled();
}

void Delay::Awaiter::await_suspend(std::coroutine_handle<> awaiting)
{
    Delay* delay = &m_delay;
    delay->m_awaiting = awaiting;
    delay->m_timer.callOnTimeout(&delay->m_timer, [delay] { delay->resume(); });
    delay->m_cancel.onCancel(&delay->m_timer, [delay] { delay->resume(); });
    delay->m_timer.start(delay->m_duration);
}

// The timer and the cancel may both come; only the first resumes.
void Delay::resume()
{
    if (!m_awaiting)
        return;
    m_timer.stop();
    // The handle is emptied first because the resumed coroutine may destroy this delay; no member
    // may be touched afterwards.
    std::exchange(m_awaiting, {}).resume();
}
