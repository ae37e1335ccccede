/*
 * Answers lookups of sub-folders and files by name from listings kept in memory. All the lookups
 * go through listing(), which runs the lister the first time a folder path is asked for and serves
 * the stored result from then on, so a file added later is not seen. folder() turns a root and
 * component names into a path spelled as on disk, which the file lookups can then take as their
 * folder.
 */
#include "media/MediaFolderCache.h"

#include <algorithm>

namespace {

// Names on Linux may be stored decomposed; compare them composed and in lower case.
QString folded(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toLower();
}

} // namespace

MediaFolderCache::MediaFolderCache(FolderIndex::Lister lister) : m_lister(std::move(lister)) {}

const MediaFolderCache::Listing& MediaFolderCache::listing(const QString& folder)
{
    if (const auto it = m_listings.find(folder); it != m_listings.end())
        return it->second;
    Listing result;
    const auto entries = m_lister(folder);
    result.listed = entries.has_value();
    // The entries just read are handed to the index, so both structures describe the same moment.
    // A folder that could not be listed is stored too, and is not tried again.
    result.index = FolderIndex::open(folder, [&entries](const QString&) { return entries; });
    if (entries) {
        for (const FolderIndex::Entry& entry : *entries)
            if (!entry.isDirectory)
                result.filesByFoldedName.append({folded(entry.name), entry.name});
        std::sort(result.filesByFoldedName.begin(), result.filesByFoldedName.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return m_listings.emplace(folder, std::move(result)).first->second;
}

std::optional<QString> MediaFolderCache::folder(const QString& root, const QStringList& components)
{
    QString path = root;
    for (const QString& component : components) {
        const auto name = listing(path).index.find(component, FolderIndex::Kind::directory);
        if (!name)
            return std::nullopt;
        path += QLatin1Char('/') + *name;
    }
    return path;
}

std::optional<QString> MediaFolderCache::findFile(const QString& folder, const QString& name)
{
    const auto found = listing(folder).index.find(name, FolderIndex::Kind::file);
    if (!found)
        return std::nullopt;
    return folder + QLatin1Char('/') + *found;
}

std::optional<QString> MediaFolderCache::findFileWithPrefix(const QString& folder, const QString& prefix)
{
    const Listing& list = listing(folder);
    // An empty prefix would match every file in the folder.
    if (!list.listed || prefix.isEmpty())
        return std::nullopt;
    const QString key = folded(prefix);
    auto it = std::lower_bound(list.filesByFoldedName.cbegin(), list.filesByFoldedName.cend(), key,
                               [](const auto& entry, const QString& value) { return entry.first < value; });
    const QString exactPrefix = prefix.normalized(QString::NormalizationForm_C);
    std::optional<QString> first;
    std::optional<QString> firstExact;
    // The range is in folded order, not code-point order, so it is walked to its end. For the
    // prefix "mario" with files "Mario.png" and "mario.png", first ends as "Mario.png" and
    // firstExact as "mario.png", which is returned.
    for (; it != list.filesByFoldedName.cend() && it->first.startsWith(key); ++it) {
        const QString& name = it->second;
        if (!first || FolderIndex::codePointLess(name, *first))
            first = name;
        if (name.normalized(QString::NormalizationForm_C).startsWith(exactPrefix) &&
            (!firstExact || FolderIndex::codePointLess(name, *firstExact)))
            firstExact = name;
    }
    if (!first)
        return std::nullopt;
    return folder + QLatin1Char('/') + firstExact.value_or(*first);
}
