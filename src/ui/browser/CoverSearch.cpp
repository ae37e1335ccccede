/*
 * Collects the possible covers of a ROM in order of preference and keeps the first. search asks
 * the media lookup, then picks folders and name tests by the group that groupOf derives from the
 * system text. File and folder access goes through the Seams functions, so the caller decides how
 * folders are listed and whether listings are cached.
 */
#include "ui/browser/CoverSearch.h"

#include "core/FileName.h"
#include "core/SystemTable.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace CoverSearch {

namespace {

const QStringList imageExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp")};

// The list keeps the order of discovery, which decides the winner; the set only makes the
// duplicate test quick.
struct Candidates {
    QStringList paths;
    QSet<QString> taken;
    void add(const QString& path)
    {
        if (!taken.contains(path)) {
            taken.insert(path);
            paths.append(path);
        }
    }
};

} // namespace

Group groupOf(const QString& system)
{
    const QString lower = system.toLower();
    // Only the system text is lower-cased, so the table's words must be in lower case to match.
    // They may match anywhere in the text.
    const auto named = [&](ConsoleType type) {
        const QStringList& words = SystemTable::of(type).coverWords;
        return std::any_of(words.cbegin(), words.cend(),
                           [&](const QString& word) { return lower.contains(word); });
    };
    if (named(ConsoleType::neogeocd))
        return Group::cd;
    if (named(ConsoleType::arcade))
        return Group::arcade;
    return Group::aes;
}

bool hasImageExtension(const QString& lowerName)
{
    const QString extension = FileName::extension(lowerName);
    return !extension.isEmpty() && imageExtensions.contains(extension);
}

bool matchesBaseTokenized(const QString& lowerName, const QString& baseLower)
{
    const QString stem = FileName::withoutExtension(lowerName);
    if (stem == baseLower)
        return true;
    if (!stem.startsWith(baseLower) || stem.size() == baseLower.size())
        return false;
    // The stem is longer than the base here, so this character exists. With the base "mslug",
    // "mslug_box.png" passes and "mslug2.png" does not.
    const QChar next = stem.at(baseLower.size());
    return next == QLatin1Char('_') || next == QLatin1Char('-') || next == QLatin1Char(' ');
}

Result search(const QString& romPath, const QString& system, const QString& romRoot, const Seams& seams)
{
    Result result;
    const QString root = romRoot.trimmed();
    // A relative root is refused like an empty one, and the media lookup is not asked either.
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        return result;
    const QString base = FileName::baseName(romPath);
    const QString baseLower = base.toLower();
    const QDir covers(QDir(root).filePath(QStringLiteral("Covers")));
    const QString aes = covers.filePath(SystemTable::of(ConsoleType::neogeo).folder);
    const QString cd = covers.filePath(SystemTable::of(ConsoleType::neogeocd).folder);
    const QString arcade = covers.filePath(SystemTable::of(ConsoleType::arcade).folder);
    const Group group = groupOf(system);

    Candidates found;
    // Added first, so a cover from the media lookup wins over every file in the folders.
    if (seams.mediaCover)
        if (const std::optional<QString> cover = seams.mediaCover())
            found.add(*cover);

    // Appends the matching images of one folder in listing order. A missing or unlistable folder
    // adds nothing.
    const auto scan = [&](const QString& folder, const std::function<bool(const QString&)>& matches) {
        if (!seams.exists(folder))
            return;
        const std::optional<QList<FolderIndex::Entry>> listing = seams.lister(folder);
        if (!listing)
            return;
        QStringList names;
        for (const FolderIndex::Entry& entry : *listing) {
            const QString lower = entry.name.toLower();
            if (hasImageExtension(lower) && matches(lower))
                names.append(entry.name);
        }
        // The listing may come from a cache, so each file is checked again before it counts.
        for (const QString& name : std::as_const(names)) {
            const QString path = QDir(folder).filePath(name);
            if (seams.exists(path))
                found.add(path);
        }
    };
    const auto tokenized = [&baseLower](const QString& lower) {
        return matchesBaseTokenized(lower, baseLower);
    };
    const QString probe = group == Group::cd ? cd : group == Group::arcade ? arcade : aes;
    // The probe folder gates only the folder scans: the media lookup's cover counts for every
    // system.
    if (seams.exists(probe)) {
        switch (group) {
        case Group::aes: {
            // A bare base name is enough, but a longer one must also contain "cover" or "box": for
            // "mslug", "mslug_back.png" is left out.
            const auto aesMatch = [&baseLower](const QString& lower) {
                return FileName::withoutExtension(lower) == baseLower ||
                       (matchesBaseTokenized(lower, baseLower) &&
                        (lower.contains(QStringLiteral("cover")) || lower.contains(QStringLiteral("box"))));
            };
            scan(aes, aesMatch);
            scan(QDir(aes).filePath(QStringLiteral("Front")), aesMatch);
            scan(QDir(aes).filePath(QStringLiteral("Box3D")), aesMatch);
            break;
        }
        // Two passes over one folder put the "covercd" names ahead of the rest, whatever the
        // listing order. The tests exclude each other.
        case Group::cd:
            scan(cd, [&](const QString& lower) {
                return lower.contains(QStringLiteral("covercd")) && tokenized(lower);
            });
            scan(cd, [&](const QString& lower) {
                return !lower.contains(QStringLiteral("covercd")) && tokenized(lower);
            });
            break;
        case Group::arcade:
            scan(arcade, tokenized);
            break;
        }
    }
    result.candidates = found.paths;
    if (!found.paths.isEmpty())
        result.kept = found.paths.first();
    // Written even for zero candidates. Base and system are filled in by one call, so a "%3"
    // inside a file name is not replaced.
    result.trace =
        QStringLiteral("🖼️ CoverCarousel: found %1 candidate covers for %2 [system=%3], keeping 1")
            .arg(found.paths.size())
            .arg(base, system);
    return result;
}

} // namespace CoverSearch
