/*
 * Passes the set of walked files from one thread to another under a mutex. Once take() has run,
 * whether or not it found a set, later offers are dropped.
 */
#include "scanning/WalkedFiles.h"

#include <utility>

void WalkedFiles::offer(const QList<ROMScanner::FolderEnumeration>& walks)
{
    {
        std::lock_guard lock(m_lock);
        if (m_taken)
            return;
    }
    // Made outside the lock: a take meanwhile finds the walk not ended, as it is.
    qsizetype count = 0;
    for (const ROMScanner::FolderEnumeration& walk : walks)
        count += walk.enumeration.files.size();
    QSet<QString> listed;
    listed.reserve(count);
    for (const ROMScanner::FolderEnumeration& walk : walks)
        for (const QString& file : walk.enumeration.files)
            listed.insert(file);
    std::lock_guard lock(m_lock);
    // Checked again because a take may have come while the set was being built.
    if (!m_taken)
        m_listed = std::move(listed);
}

std::optional<QSet<QString>> WalkedFiles::take()
{
    std::optional<QSet<QString>> listed;
    {
        std::lock_guard lock(m_lock);
        // Set even when nothing was offered yet, which closes the handover for good.
        m_taken = true;
        listed = std::exchange(m_listed, std::nullopt);
    }
    return listed;
}
