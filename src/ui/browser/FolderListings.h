#pragma once

#include "platform/FolderIndex.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// Folder listings kept per folder until dropped, shared by the browser's picture searches on
// any thread. A folder that cannot be listed is remembered as such.
class FolderListings {
  public:
    explicit FolderListings(FolderIndex::Lister lister = FolderIndex::listFolder);

    std::optional<QList<FolderIndex::Entry>> listing(const QString& folder);
    void drop(const QString& folder);
    void clear();

    // A lister that reads through `listings`, for code that takes one.
    static FolderIndex::Lister through(const std::shared_ptr<FolderListings>& listings);

  private:
    std::mutex m_mutex;
    QHash<QString, std::optional<QList<FolderIndex::Entry>>> m_byFolder;
    FolderIndex::Lister m_lister;
};
