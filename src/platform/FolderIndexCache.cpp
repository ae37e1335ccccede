/*
 * The first thread to ask for a path publishes a future under the lock and lists the folder
 * itself; later ones copy that future and wait on it after releasing the lock. Entries are not
 * removed here, so even a failed listing keeps being returned.
 */
#include "platform/FolderIndexCache.h"

FolderIndexCache::FolderIndexCache(FolderIndex::Lister lister) : m_lister(std::move(lister)) {}

FolderIndex FolderIndexCache::open(const QString& path)
{
    std::promise<FolderIndex> listing;
    std::shared_future<FolderIndex> listed;
    {
        std::lock_guard lock(m_lock);
        const auto found = m_indexes.constFind(path);
        if (found == m_indexes.constEnd())
            m_indexes.insert(path, listing.get_future().share());
        else
            listed = *found;
    }
    if (listed.valid())
        return listed.get();
    // Listed outside the lock: lookups of other folders go on meanwhile.
    FolderIndex index = FolderIndex::open(path, m_lister);
    listing.set_value(index);
    return index;
}
