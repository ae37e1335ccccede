#pragma once

#include "platform/FolderIndex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <utility>

// The media folders of the ROM root as one scan sees them: each folder is listed once however
// many games look into it, and names are matched ignoring letter case, the exact spelling first.
// Not thread-safe: one scan, one cache.
class MediaFolderCache {
  public:
    explicit MediaFolderCache(FolderIndex::Lister lister = FolderIndex::listFolder);

    // `root` followed by each of `components`, each matched to an existing sub-folder and spelled
    // as on disk; nullopt when one of them is missing.
    std::optional<QString> folder(const QString& root, const QStringList& components);
    // The path of the file in `folder` named `name`.
    std::optional<QString> findFile(const QString& folder, const QString& name);
    // The path of the file in `folder` whose name begins with `prefix`: one that begins with it in
    // the same letter case first, then the first in code-point order. Nullopt as well when the
    // folder cannot be listed.
    std::optional<QString> findFileWithPrefix(const QString& folder, const QString& prefix);

  private:
    struct Listing {
        FolderIndex index;
        bool listed = false;
        // (folded name, name) of the files, sorted by folded name so that a prefix is one range.
        QList<std::pair<QString, QString>> filesByFoldedName;
    };
    const Listing& listing(const QString& folder);

    FolderIndex::Lister m_lister;
    std::unordered_map<QString, Listing> m_listings; // references stay valid as it grows
};
