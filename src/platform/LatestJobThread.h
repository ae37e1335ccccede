#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Runs jobs on a thread of its own, one at a time, in order: a job handed over while another
// runs waits, and a newer one replaces it, so the last job handed over always runs. The thread
// ends when nothing waits and starts again with the next job. Any thread.
template <typename Job> class LatestJobThread {
  public:
    explicit LatestJobThread(std::function<void(Job&)> work) : m_work(std::move(work)) {}
    LatestJobThread(const LatestJobThread&) = delete;
    LatestJobThread& operator=(const LatestJobThread&) = delete;
    ~LatestJobThread()
    {
        waitUntilIdle();
        if (m_thread.joinable())
            m_thread.join();
    }

    void submit(Job job)
    {
        std::unique_lock lock(m_lock);
        m_next = std::move(job);
        if (m_running)
            return; // the running thread takes it next
        m_running = true;
        // The previous thread has ended: it cleared `m_running` as its last step.
        if (m_thread.joinable())
            m_thread.join();
        m_thread = std::thread([this] { run(); });
    }

    // Returns once every job handed over so far has run.
    void waitUntilIdle()
    {
        std::unique_lock lock(m_lock);
        m_idle.wait(lock, [this] { return !m_running; });
    }

  private:
    void run()
    {
        for (;;) {
            // A job may hold the last reference to something large: freed at the end of the
            // round, not under the lock.
            Job job;
            {
                std::lock_guard lock(m_lock);
                if (!m_next) {
                    m_running = false;
                    m_idle.notify_all();
                    return;
                }
                job = std::move(*m_next);
                m_next.reset();
            }
            m_work(job);
        }
    }

    const std::function<void(Job&)> m_work;
    std::mutex m_lock;
    std::condition_variable m_idle;
    std::optional<Job> m_next;
    bool m_running = false;
    std::thread m_thread;
};
