#include "sync/SyncScheduler.h"

#include <QCoreApplication>

SyncScheduler::~SyncScheduler()
{
    // Timers the application still owns would otherwise call into this object.
    for (const QPointer<QTimer>& timer : std::as_const(m_timers))
        delete timer.data();
}

SyncScheduler::TaskId SyncScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> action)
{
    const TaskId id = ++m_nextId;
    // Owned by the application, so timers left at exit go with it.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, action = std::move(action)] {
        m_timers.remove(id);
        timer->deleteLater();
        action();
    });
    m_timers.insert(id, timer);
    timer->start(delay);
    return id;
}

void SyncScheduler::cancel(TaskId task)
{
    const QPointer<QTimer> timer = m_timers.take(task);
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

SyncScheduler& SyncScheduler::standard()
{
    static SyncScheduler scheduler;
    return scheduler;
}
