/*
 * Walks a tree contents first, so folders are emptied before their own removal.
 */
#include "support/RemoveTree.h"

#include <QFile>

#include <ftw.h>
#include <stdio.h>

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    // A nonzero result would end the walk here.
    return 0;
}

} // namespace

void removeTree(const QString& path)
{
    if (path.isEmpty())
        return;
    ::nftw(QFile::encodeName(path).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}
