/*
 * Reads a folder once and then answers name lookups from memory, ignoring letter case. open()
 * stores the entries and groups their positions by case-folded name, and find() picks from the
 * matching group. If the listing failed, find() asks the file system about each name as spelled,
 * and directories() is empty.
 */
#include "platform/FolderIndex.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

std::optional<QList<FolderIndex::Entry>> FolderIndex::listFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    // Without QDir::System, broken symbolic links are left out: nothing exists behind them.
    const QFileInfoList infos =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    QList<Entry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo& entry : infos)
        entries.append({entry.fileName(), entry.isDir()});
    return entries;
}

FolderIndex FolderIndex::open(const QString& path, const Lister& lister)
{
    FolderIndex index;
    index.m_path = path;
    auto entries = lister(path);
    if (!entries)
        return index;
    index.m_listed = true;
    index.m_entries = std::move(*entries);
    index.m_byFoldedName.reserve(index.m_entries.size());
    // Positions stay valid when the index is copied or moved, as pointers to entries might not.
    // "Movies" at 0 and "movies" at 3 both land under "movies" as [0, 3].
    for (qsizetype i = 0; i < index.m_entries.size(); ++i)
        index.m_byFoldedName[index.m_entries[i].name.toCaseFolded()].append(i);
    // The listing comes unsorted, so sorting each group makes the choice between variants
    // repeatable: "Movies" comes before "movies".
    for (QList<qsizetype>& variants : index.m_byFoldedName)
        if (variants.size() > 1)
            std::sort(variants.begin(), variants.end(), [&](qsizetype a, qsizetype b) {
                return codePointLess(index.m_entries[a].name, index.m_entries[b].name);
            });
    return index;
}

bool FolderIndex::matches(const Entry& entry, Kind kind)
{
    switch (kind) {
    case Kind::file:
        return !entry.isDirectory;
    case Kind::directory:
        return entry.isDirectory;
    case Kind::any:
        break;
    }
    return true;
}

std::optional<QString> FolderIndex::find(const QString& name, Kind kind) const
{
    // Only a plain name of this folder, never a way out of it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return std::nullopt;
    if (!m_listed) {
        const QFileInfo info(m_path + QLatin1Char('/') + name);
        if (info.exists() && matches({name, info.isDir()}, kind))
            return name;
        return std::nullopt;
    }
    const auto it = m_byFoldedName.constFind(name.toCaseFolded());
    if (it == m_byFoldedName.constEnd())
        return std::nullopt;
    // The exact spelling gets a pass of its own, because a variant may sort ahead of it. If it
    // exists but is of the wrong kind, the second pass still looks at the variants: with a folder
    // "Cover" and a file "cover", asking for the file "Cover" gives "cover".
    for (qsizetype i : *it)
        if (m_entries[i].name == name && matches(m_entries[i], kind))
            return name;
    for (qsizetype i : *it)
        if (matches(m_entries[i], kind))
            return m_entries[i].name;
    return std::nullopt;
}

QStringList FolderIndex::directories() const
{
    QStringList names;
    for (const Entry& entry : m_entries)
        if (entry.isDirectory)
            names.append(entry.name);
    std::sort(names.begin(), names.end(), codePointLess);
    return names;
}

bool FolderIndex::codePointLess(const QString& a, const QString& b)
{
    // Lifting the surrogates above the rest of the BMP turns code-unit order into code-point order.
    const auto rank = [](char16_t unit) -> int {
        // Surrogates move to 0xF800-0xFFFF and units from 0xE000 up move down to 0xD800-0xF7FF, so
        // no two units share a rank. U+1F600 starts with 0xD83D, ranked 0xF83D, and so sorts after
        // U+FF21, ranked 0xF721.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return unit + 0x2000;
        if (unit >= 0xE000)
            return unit - 0x800;
        return unit;
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return rank(x) < rank(y);
    }
    // With one string a prefix of the other, the shorter comes first; equal strings give false, as
    // std::sort requires.
    return a.size() < b.size();
}
