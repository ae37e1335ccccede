#include "library/LibraryDecodeCacheWriter.h"

#include "library/LibraryDecodeCache.h"

LibraryDecodeCacheWriter& LibraryDecodeCacheWriter::shared()
{
    static LibraryDecodeCacheWriter writer;
    return writer;
}

void LibraryDecodeCacheWriter::submit(QString cachePath, QList<Game> games, QString libraryPath,
                                      LibraryFileIdentity file)
{
    if (cachePath.isEmpty())
        return;
    m_jobs.submit(Job{std::move(cachePath), std::move(games), std::move(libraryPath), file});
}

void LibraryDecodeCacheWriter::waitUntilIdle()
{
    m_jobs.waitUntilIdle();
}

void LibraryDecodeCacheWriter::write(Job& job)
{
    const LibraryDecodeCache cache(job.cachePath);
    // A write that left the file as it was (the same text again) leaves its cache valid.
    if (!cache.holds(job.libraryPath, job.file))
        cache.write(job.games, job.libraryPath, job.file);
}
