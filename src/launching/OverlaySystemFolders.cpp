#include "launching/OverlaySystemFolders.h"

#include "core/SystemTable.h"
#include "platform/FolderIndex.h"

#include <QSet>

#include <algorithm>

namespace OverlaySystemFolders {

QStringList find(const QString& folder, const QString& systemFolderName)
{
    const auto entries = FolderIndex::listFolder(folder);
    if (!entries)
        return {};
    QSet<QString> wanted{systemFolderName.toCaseFolded()};
    for (const QString& alias : SystemTable::folderAliases(systemFolderName))
        wanted.insert(alias.toCaseFolded());
    QStringList names;
    for (const FolderIndex::Entry& entry : *entries) {
        if (entry.isDirectory && wanted.contains(entry.name.toCaseFolded()))
            names.append(entry.name);
    }
    // Listing order is whatever the file system gives; sorted, every run sees the same order.
    std::sort(names.begin(), names.end(), FolderIndex::codePointLess);
    return names;
}

} // namespace OverlaySystemFolders
