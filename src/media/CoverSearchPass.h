#pragma once

#include "platform/FolderIndexCache.h"

#include <QString>

#include <optional>

// What the thumbnail searches of one pass over many new ROMs (a scan) share: the ROM root and
// its bookmark, read once when the pass begins, and the media folders' listings, each made once.
// Safe from any thread. Begun with CoverResolver::beginPass().
struct CoverSearchPass {
    CoverSearchPass(std::optional<QString> root, std::optional<QString> bookmarkedRoot,
                    FolderIndex::Lister lister)
        : root(std::move(root)), bookmarkedRoot(std::move(bookmarkedRoot)), folders(std::move(lister))
    {
    }

    const std::optional<QString> root;
    const std::optional<QString> bookmarkedRoot;
    FolderIndexCache folders;
};
