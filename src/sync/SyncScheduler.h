#pragma once

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// Delayed work on the GUI thread. The base class runs Qt timers; tests subclass it with a
// clock they advance by hand.
class SyncScheduler {
  public:
    using TaskId = quint64;

    SyncScheduler() = default;
    SyncScheduler(const SyncScheduler&) = delete;
    SyncScheduler& operator=(const SyncScheduler&) = delete;
    // Pending tasks never run once the scheduler is gone.
    virtual ~SyncScheduler();

    // Runs `action` once on this thread after `delay`, unless cancelled first.
    virtual TaskId schedule(std::chrono::milliseconds delay, std::function<void()> action);
    // Drops a task that has not run; unknown or finished tasks are ignored.
    virtual void cancel(TaskId task);

    // Expires when the scheduler is destroyed, so that a holder of tasks that outlives it (in
    // whatever order things are torn down at exit) knows not to call it any more.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    static SyncScheduler& standard();

  private:
    TaskId m_nextId = 0;
    QHash<TaskId, QPointer<QTimer>> m_timers;
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>();
};
