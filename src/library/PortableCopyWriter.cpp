/*
 * Queues exports of the portable library on one shared job thread, where each export may have to
 * wait for permission before it replaces the old copy.
 */
#include "library/PortableCopyWriter.h"

#include "library/PortableLibrary.h"

PortableCopyWriter& PortableCopyWriter::shared()
{
    static PortableCopyWriter writer;
    return writer;
}

void PortableCopyWriter::submit(QList<Game> games, QString root, std::shared_future<bool> mayReplace)
{
    m_jobs.submit(Job{std::move(games), std::move(root), std::move(mayReplace)});
}

void PortableCopyWriter::waitUntilIdle()
{
    m_jobs.waitUntilIdle();
}

void PortableCopyWriter::write(Job& job)
{
    // A default-constructed future is not valid and must not be waited on; such a job exports
    // unconditionally.
    if (!job.mayReplace.valid()) {
        PortableLibrary::exportLibrary(job.games, job.root);
        return;
    }
    // Blocks the job thread until the answer is there, but is asked only when the text differs
    // from the copy on disk.
    PortableLibrary::exportLibrary(job.games, job.root, [&job] { return job.mayReplace.get(); });
}
