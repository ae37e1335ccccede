#pragma once

#include "platform/FolderIndex.h"

#include <QHash>
#include <QString>

#include <future>
#include <mutex>

// Folder listings shared by many lookups from any thread: each folder is listed once. A thread
// asking for a folder another thread is listing waits for that listing (never queued work, so no
// pool waits on itself).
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
    QHash<QString, std::shared_future<FolderIndex>> m_indexes;
};
