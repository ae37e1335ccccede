/*
 * Answers each query from the per-path overrides when there is one and otherwise asks the real
 * FileManager. Statuses and listings are stored separately, so addFolder has to set both.
 */
#include "FakeFileManager.h"

void FakeFileManager::addFolder(const QString& path, const QStringList& entries)
{
    setStatus(path, Status{0, true});
    setListing(path, Listing{entries, 0});
}

FileManager::Status FakeFileManager::status(const QString& path) const
{
    const auto found = m_status.constFind(path);
    return found != m_status.constEnd() ? *found : FileManager::status(path);
}

bool FakeFileManager::linkExists(const QString& path) const
{
    const auto found = m_status.constFind(path);
    return found != m_status.constEnd() ? found->exists() : FileManager::linkExists(path);
}

FileManager::Listing FakeFileManager::contentsOfDirectory(const QString& path) const
{
    // Counted before the lookup, so overridden and real listings both count.
    ++m_listingCounts[path];
    const auto found = m_listings.constFind(path);
    return found != m_listings.constEnd() ? *found : FileManager::contentsOfDirectory(path);
}
