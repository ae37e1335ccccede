#include "library/PortableCopyWriter.h"

#include "library/PortableLibrary.h"

PortableCopyWriter& PortableCopyWriter::shared()
{
    static PortableCopyWriter writer;
    return writer;
}

void PortableCopyWriter::submit(QList<Game> games, QString root)
{
    m_jobs.submit(Job{std::move(games), std::move(root)});
}

void PortableCopyWriter::waitUntilIdle()
{
    m_jobs.waitUntilIdle();
}

void PortableCopyWriter::write(Job& job)
{
    PortableLibrary::exportLibrary(job.games, job.root);
}
