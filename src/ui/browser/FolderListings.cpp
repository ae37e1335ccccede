/*
 * Remembers each folder's listing, failures included, under its cleaned path, with one mutex
 * guarding the map for all threads.
 */
#include "ui/browser/FolderListings.h"

#include <QDir>

FolderListings::FolderListings(FolderIndex::Lister lister)
    : m_lister(lister ? std::move(lister) : FolderIndex::Lister(FolderIndex::listFolder))
{
}

std::optional<QList<FolderIndex::Entry>> FolderListings::listing(const QString& folder)
{
    const QString key = QDir::cleanPath(folder);
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_byFolder.constFind(key);
        if (found != m_byFolder.cend())
            return *found;
    }
    // Listed without the lock, so a slow folder holds up no other thread. Two threads may list the
    // same folder; the later insert stays.
    std::optional<QList<FolderIndex::Entry>> listed = m_lister(folder);
    std::lock_guard lock(m_mutex);
    m_byFolder.insert(key, listed);
    return listed;
}

void FolderListings::drop(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    m_byFolder.remove(QDir::cleanPath(folder));
}

void FolderListings::clear()
{
    std::lock_guard lock(m_mutex);
    m_byFolder.clear();
}

FolderIndex::Lister FolderListings::through(const std::shared_ptr<FolderListings>& listings)
{
    // The lister shares ownership, so the cache lives as long as it does.
    return [listings](const QString& folder) { return listings->listing(folder); };
}
