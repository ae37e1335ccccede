/*
 * Decides whether a load may keep the list in memory, and admits one load at a time.
 */
#include "library/LibraryListState.h"

bool LibraryListState::diskHoldsCurrentList(const QString& path) const
{
    // Versions are compared first, so a changed list never needs the file's identity.
    return m_diskState && m_diskState->listVersion == m_listVersion &&
           LibraryFileIdentity::of(path) == m_diskState->file;
}

bool LibraryListState::beginRefresh()
{
    if (m_refreshing)
        return false;
    m_refreshing = true;
    return true;
}
