#include "platform/FolderIndexCache.h"

FolderIndexCache::FolderIndexCache(FolderIndex::Lister lister) : m_lister(std::move(lister)) {}

FolderIndex FolderIndexCache::open(const QString& path)
{
    {
        std::lock_guard lock(m_lock);
        const auto found = m_indexes.constFind(path);
        if (found != m_indexes.constEnd())
            return *found;
    }
    // Two threads asking for the same new folder may both list it; the first index stays.
    FolderIndex index = FolderIndex::open(path, m_lister);
    std::lock_guard lock(m_lock);
    auto kept = m_indexes.constFind(path);
    if (kept == m_indexes.constEnd())
        kept = m_indexes.insert(path, std::move(index));
    return *kept;
}
