#include "library/PortableCopyWriter.h"

#include "library/PortableLibrary.h"

PortableCopyWriter::~PortableCopyWriter()
{
    waitUntilIdle();
    if (m_thread.joinable())
        m_thread.join();
}

PortableCopyWriter& PortableCopyWriter::shared()
{
    static PortableCopyWriter writer;
    return writer;
}

void PortableCopyWriter::submit(QList<Game> games, QString root)
{
    std::unique_lock lock(m_lock);
    m_next = Job{std::move(games), std::move(root)};
    if (m_running)
        return; // the running thread takes it next
    m_running = true;
    // The previous thread has ended: it cleared `m_running` as its last step.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread([this] { run(); });
}

void PortableCopyWriter::waitUntilIdle()
{
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return !m_running; });
}

void PortableCopyWriter::run()
{
    for (;;) {
        // The list may hold the last reference to a whole library: freed at the end of the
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
        PortableLibrary::exportLibrary(job.games, job.root);
    }
}
