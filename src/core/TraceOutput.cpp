/*
 * Writes trace lines to a stream and bounds how long buffered ones wait for a flush. A line is
 * written under the mutex; when flushing is not immediate, the first line held arms one delayed
 * flush, and later lines ride along with it until that flush clears the flag. For standard output,
 * a detached thread sleeps until the flush is due and then runs it.
 */
#include "core/TraceOutput.h"

#include <condition_variable>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// One thread that runs the latest task handed to it once its time has come.
class DelayedTaskThread {
  public:
    void run(std::chrono::milliseconds delay, std::function<void()> task)
    {
        const std::lock_guard lock(m_mutex);
        m_due = std::chrono::steady_clock::now() + delay;
        m_task = std::move(task);
        if (!m_started) {
            m_started = true;
            std::thread([this] { loop(); }).detach();
        }
        m_wake.notify_one();
    }

  private:
    [[noreturn]] void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return bool(m_task); });
            // A newer task may move the due time during the wait, so the clock is checked again
            // after each wake-up, spurious ones included.
            while (std::chrono::steady_clock::now() < m_due)
                m_wake.wait_until(lock, m_due);
            const std::function<void()> task = std::exchange(m_task, nullptr);
            // The task runs unlocked, so the next one can be handed over meanwhile, even by the
            // task itself.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_due;
    std::function<void()> m_task;
    bool m_started = false;
};

} // namespace

TraceOutput::TraceOutput(bool immediate, Seams seams) : m_immediate(immediate), m_seams(std::move(seams)) {}

void TraceOutput::line(const QByteArray& text)
{
    {
        const std::lock_guard lock(m_mutex);
        m_seams.write(QByteArray(text).append('\n'));
        if (m_immediate) {
            m_seams.flush();
            return;
        }
        if (m_armed)
            return;
        m_armed = true;
    }
    // Scheduled after the mutex is released, so it is not held while the scheduler takes a lock of
    // its own.
    m_seams.later(flushDelay, [this] { flushHeld(); });
}

void TraceOutput::flushHeld()
{
    const std::lock_guard lock(m_mutex);
    // Cleared under the same lock as the flush, so a line written afterwards arms a new one.
    m_armed = false;
    m_seams.flush();
}

TraceOutput& TraceOutput::standard()
{
    // Never destroyed: its thread may still run while the process exits.
    static TraceOutput* const output = [] {
        auto* flusher = new DelayedTaskThread;
        return new TraceOutput(
            ::isatty(STDOUT_FILENO) == 1,
            {[](const QByteArray& line) { std::fwrite(line.constData(), 1, line.size(), stdout); },
             [] { std::fflush(stdout); },
             [flusher](std::chrono::milliseconds delay, std::function<void()> task) {
                 flusher->run(delay, std::move(task));
             }});
    }();
    return *output;
}
