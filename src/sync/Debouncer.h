#pragma once

#include "sync/SyncScheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Holds at most one delayed action: scheduling again replaces it. Destroying the debouncer
// drops its action, so nothing runs for an owner that is gone. The scheduler may be destroyed
// first: from then on nothing is scheduled and nothing is left to cancel.
class Debouncer {
  public:
    explicit Debouncer(SyncScheduler& scheduler)
        : m_scheduler(scheduler), m_schedulerAlive(scheduler.lifetime())
    {
    }
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> action);
    void cancel();
    bool isScheduled() const { return m_task.has_value(); }

  private:
    SyncScheduler& m_scheduler;
    std::weak_ptr<const void> m_schedulerAlive;
    std::optional<SyncScheduler::TaskId> m_task;
};
