#pragma once

#include "platform/FolderIndex.h"

#include <QHash>
#include <QString>

#include <mutex>

// Folder indexes kept for one pass over many files (a scan): each folder is listed once however
// many lookups ask for it, and a folder changed during the pass is seen as it was when first
// listed. Safe from any thread; a folder is listed with no lock held.
class FolderIndexCache {
  public:
    explicit FolderIndexCache(FolderIndex::Lister lister = FolderIndex::listFolder);
    FolderIndexCache(const FolderIndexCache&) = delete;
    FolderIndexCache& operator=(const FolderIndexCache&) = delete;

    // The index of `path`, listed on first use (the copy shares its data).
    FolderIndex open(const QString& path);

  private:
    const FolderIndex::Lister m_lister;
    std::mutex m_lock;
    QHash<QString, FolderIndex> m_indexes;
};
