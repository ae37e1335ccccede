#pragma once

#include "sync/SyncScheduler.h"

#include <chrono>
#include <functional>
#include <map>

// Timers on a clock the test advances by hand.
class ManualScheduler : public SyncScheduler {
  public:
    TaskId schedule(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        const TaskId id = ++m_next;
        m_tasks.emplace(id, Task{m_now + delay, std::move(action)});
        return id;
    }
    void cancel(TaskId task) override { m_tasks.erase(task); }

    // Moves the clock forward, running every task that falls due on the way, in time order.
    void advance(std::chrono::milliseconds by)
    {
        const auto target = m_now + by;
        for (;;) {
            auto due = m_tasks.end();
            for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
                if (it->second.at <= target && (due == m_tasks.end() || it->second.at < due->second.at))
                    due = it;
            }
            if (due == m_tasks.end())
                break;
            m_now = due->second.at;
            auto action = std::move(due->second.action);
            m_tasks.erase(due);
            action();
        }
        m_now = target;
    }
    // Runs everything that is scheduled, however far ahead (retries included).
    void runAll()
    {
        while (!m_tasks.empty())
            advance(std::chrono::milliseconds(3600 * 1000));
    }
    std::size_t pending() const { return m_tasks.size(); }

  private:
    struct Task {
        std::chrono::milliseconds at;
        std::function<void()> action;
    };
    TaskId m_next = 0;
    std::chrono::milliseconds m_now{0};
    std::map<TaskId, Task> m_tasks;
};
