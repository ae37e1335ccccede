#pragma once

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

// Delayed work on the GUI thread. The base class runs Qt timers; tests subclass it with a
// clock they advance by hand.
class SyncScheduler {
  public:
    using TaskId = quint64;

    virtual ~SyncScheduler() = default;

    // Runs `action` once on this thread after `delay`, unless cancelled first.
    virtual TaskId schedule(std::chrono::milliseconds delay, std::function<void()> action);
    // Drops a task that has not run; unknown or finished tasks are ignored.
    virtual void cancel(TaskId task);

    static SyncScheduler& standard();

  private:
    TaskId m_nextId = 0;
    QHash<TaskId, QPointer<QTimer>> m_timers;
};
