#pragma once

#include "platform/FolderIndexCache.h"

#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

// What the thumbnail searches of one pass over many new ROMs (a scan) share: the ROM root and
// its bookmark, read once when the pass begins, and the media folders' listings, each made once.
// Safe from any thread. Begun with CoverResolver::beginPass(); its searches are traced as one
// summary when it ends (CoverResolver::endPass), not line by line.
struct CoverSearchPass {
    CoverSearchPass(std::optional<QString> root, std::optional<QString> bookmarkedRoot,
                    FolderIndex::Lister lister)
        : root(std::move(root)), bookmarkedRoot(std::move(bookmarkedRoot)), folders(std::move(lister))
    {
    }

    const std::optional<QString> root;
    const std::optional<QString> bookmarkedRoot;
    FolderIndexCache folders;

    // The searches of the pass by the name of the folder holding the ROM.
    struct Tally {
        qsizetype found = 0;
        qsizetype missing = 0;
        QString firstMissing; // the name of the first ROM without one
    };
    std::mutex tallyLock;
    QMap<QString, Tally> tallies;
};
