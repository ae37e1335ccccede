/*
 * Delays one action at a time, touching the scheduler only while its lifetime token is alive.
 */
#include "sync/Debouncer.h"

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::schedule(std::chrono::milliseconds delay, std::function<void()> action)
{
    cancel();
    if (m_schedulerAlive.expired())
        return;
    m_task = m_scheduler.schedule(delay, [this, action = std::move(action)] {
        // Cleared before the action runs, so a task the action schedules itself stays recorded.
        m_task.reset();
        action();
    });
}

void Debouncer::cancel()
{
    if (m_task && !m_schedulerAlive.expired())
        m_scheduler.cancel(*m_task);
    m_task.reset();
}
