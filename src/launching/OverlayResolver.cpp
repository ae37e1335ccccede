/*
 * Finds the ".cfg" overlay for a ROM in two stages: first a file named after the game, then one
 * named after its system. resolveOverlayPath drives both: it asks overlayEligibility where the
 * game's files may lie, walks the tree into an index of lower-cased names and searches it with the
 * names from overlayCandidateNames. Only when that search fails does systemLevelOverlayPath look
 * in the index of the whole tree. Where files compete for one key, store keeps the one
 * overlayPathOutranks prefers, so the plain, merged and match-key indexes share one ranking.
 */
#include "launching/OverlayResolver.h"

#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "core/SystemTable.h"
#include "launching/NameForms.h"
#include "launching/PerGameOverlayRule.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace OverlayResolver {

namespace {

QString withoutSeparators(QString name)
{
    return name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
}

bool containsAny(const QString& name, const QStringList& parts)
{
    return std::any_of(parts.cbegin(), parts.cend(),
                       [&](const QString& part) { return name.contains(part); });
}

// Systems in the order their names are tried on the lower-cased name without blanks, "-" and
// "_"; the first that holds wins.
constexpr ConsoleType::Value canonicalOrder[] = {
    ConsoleType::megadrive,      ConsoleType::snes,         ConsoleType::amiga,    ConsoleType::psx,
    ConsoleType::saturn,         ConsoleType::dreamcast,    ConsoleType::neogeocd, ConsoleType::neogeo,
    ConsoleType::pcenginecd,     ConsoleType::pcengine,     ConsoleType::arcade,   ConsoleType::threedo,
    ConsoleType::gameboyadvance, ConsoleType::gameboycolor, ConsoleType::gameboy,  ConsoleType::jaguar,
    ConsoleType::segacd,         ConsoleType::sega32x,      ConsoleType::famicom,  ConsoleType::nes,
    ConsoleType::mastersystem,   ConsoleType::n64,          ConsoleType::naomi2,   ConsoleType::naomi,
};

// A word of the system in the name, or a CD word with "cd", or the whole name.
bool canonicalNameHolds(const SystemEntry& system, const QString& name)
{
    return containsAny(name, system.overlayFileWords) ||
           (containsAny(name, system.overlayFileCdWords) && name.contains(QLatin1String("cd"))) ||
           system.overlayFileNames.contains(name);
}

QString overlayFileOf(ConsoleType system)
{
    return SystemTable::of(system).overlayFile;
}

// CD systems whose own overlay file falls back to that of their cartridge system.
constexpr std::pair<ConsoleType::Value, ConsoleType::Value> cdSystems[] = {
    {ConsoleType::neogeocd, ConsoleType::neogeo},
    {ConsoleType::pcenginecd, ConsoleType::pcengine},
};

// Replaces the path held under a key only by one that ranks higher. The ranking, not the order in
// which the file system lists files or the hash yields them, thus decides between two files with
// one name; a path of equal rank changes nothing.
void store(OverlayIndex& index, const QString& key, const QString& path)
{
    const auto existing = index.constFind(key);
    if (existing == index.constEnd() || overlayPathOutranks(path, *existing))
        index.insert(key, path);
}

void collectCfgFiles(const QString& folder, OverlayIndex& index)
{
    // Without QDir::Hidden, names starting with "." are skipped, folders included.
    QDirIterator entries(folder, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (entry.isDir()) {
            // A linked folder is not entered, so a link cycle cannot trap the walk.
            if (!entry.isSymLink())
                collectCfgFiles(entry.filePath(), index);
            continue;
        }
        // isFile() follows links, so a linked .cfg file counts, unlike a linked folder, and is
        // indexed under the link's own path.
        if (!entry.isFile() || FileName::lowerExtension(entry.fileName()) != QLatin1String("cfg"))
            continue;
        const QString key = FileName::baseName(entry.fileName()).toLower();
        if (!key.isEmpty())
            store(index, key, entry.absoluteFilePath());
    }
}

QString overlayRoot(const QString& romRoot)
{
    return QDir::cleanPath(romRoot + QStringLiteral("/Overlay"));
}

// The order of the keys is the order of preference. They are looked up as given, so they must be
// lower-cased like the index's keys.
std::optional<QString> firstPresent(const OverlayIndex& index, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (const auto found = index.constFind(key); found != index.constEnd())
            return *found;
    }
    return std::nullopt;
}

} // namespace

// The table's rules are tried before the arcade and Neo Geo words, so a name that fits both gets
// the rule's folder. A system that fits neither is not allowed, which in resolveOverlayPath rules
// out its system-level overlay too.
Eligibility overlayEligibility(const QString& system)
{
    const QString lower = system.toLower();
    for (const PerGameOverlayRule& rule : PerGameOverlayRule::all()) {
        if (rule.matches(lower))
            return {true, rule.folder()};
    }
    // Arcade and Neo Geo per-game files may lie anywhere in the overlay tree.
    if (containsAny(lower, SystemTable::of(ConsoleType::arcade).overlayWords) ||
        containsAny(lower, SystemTable::of(ConsoleType::neogeo).overlayWords))
        return {true, std::nullopt};
    return {false, std::nullopt};
}

OverlayIndex overlayCfgIndex(const QString& folder)
{
    OverlayIndex index;
    collectCfgFiles(folder, index);
    return index;
}

// Ranks the files again across folders: when the first folder holds a.cfg one level deeper than
// the second does, the second's wins although it is read later.
OverlayIndex mergedOverlayCfgIndex(const QStringList& folders)
{
    OverlayIndex merged;
    for (const QString& folder : folders) {
        const OverlayIndex index = overlayCfgIndex(folder);
        for (auto it = index.constBegin(); it != index.constEnd(); ++it)
            store(merged, it.key(), it.value());
    }
    return merged;
}

bool overlayPathOutranks(const QString& path, const QString& other)
{
    // Depth is the number of slashes, so both paths must be absolute: "/r/Overlay/a.cfg" has 3 and
    // beats "/r/Overlay/x/a.cfg" with 4.
    const qsizetype depth = path.count(QLatin1Char('/'));
    const qsizetype otherDepth = other.count(QLatin1Char('/'));
    if (depth != otherDepth)
        return depth < otherDepth;
    // UTF-8 bytes compare in code-point order.
    return path.normalized(QString::NormalizationForm_C).toUtf8() <
           other.normalized(QString::NormalizationForm_C).toUtf8();
}

// "Sonic (Europe (Rev A)) [b]" loses "(Rev A)", then "(Europe )", then "[b]", and ends as "sonic".
// Each pass removes a pair of brackets, so the loop ends; an unpaired bracket keeps the text after
// it. A name that is one whole group, such as "(Demo)", gives an empty key, which callers must
// skip or such names would all match each other.
QString overlayMatchKey(const QString& name)
{
    static const QRegularExpression group(QStringLiteral(R"(\([^()]*\)|\[[^\[\]]*\])"));
    QString stripped = name;
    if (!stripped.contains(QLatin1Char('(')) && !stripped.contains(QLatin1Char('[')))
        return NameForms::alphanumericsOnly(stripped.toLower());
    // Innermost groups go first, so nested groups disappear from the inside out.
    for (auto match = group.match(stripped); match.hasMatch(); match = group.match(stripped))
        stripped.replace(match.capturedStart(), match.capturedLength(), QStringLiteral(" "));
    return NameForms::alphanumericsOnly(stripped.toLower());
}

QStringList joinedNameVariants(const QString& name)
{
    const QString joined = withoutSeparators(name);
    if (joined.isEmpty() || joined == name)
        return {};
    return {joined};
}

// Files with different names can meet in one match key: "zelda (usa).cfg" and "zelda [b].cfg" both
// become "zelda", and the better-ranked path stays.
MatchKeyIndex matchKeyIndex(const OverlayIndex& index)
{
    MatchKeyIndex byMatchKey;
    for (auto it = index.constBegin(); it != index.constEnd(); ++it) {
        const QString key = overlayMatchKey(it.key());
        if (!key.isEmpty())
            store(byMatchKey, key, it.value());
    }
    return byMatchKey;
}

std::optional<QString> searchForOverlay(const QStringList& variations, const OverlayIndex& index)
{
    for (const QString& candidate : variations) {
        if (const auto found = index.constFind(candidate.toLower()); found != index.constEnd())
            return *found;
    }
    // The exact pass is already done, so the overload gets an empty index and goes on to the match
    // keys. These are built only here, after the exact names have failed.
    return searchForOverlay(variations, {}, matchKeyIndex(index));
}

std::optional<QString> searchForOverlay(const QStringList& variations, const OverlayIndex& index,
                                        const MatchKeyIndex& byMatchKey)
{
    // All candidates are tried exactly before one is tried loosely, so an exact hit on the last
    // candidate beats a match-key hit on the first.
    for (const QString& candidate : variations) {
        if (const auto found = index.constFind(candidate.toLower()); found != index.constEnd())
            return *found;
    }
    // Letter case and separators never change a match key, so candidates differing only in
    // them (most of a game's list) are looked up once.
    QSet<QString> tried;
    for (const QString& candidate : variations) {
        // "Mega Man", "mega-man" and "MEGA_MAN" share the form "megaman" and cost one key
        // computation.
        const QString form = withoutSeparators(candidate.toLower());
        if (tried.contains(form))
            continue;
        tried.insert(form);
        const QString key = overlayMatchKey(form);
        if (key.isEmpty())
            continue;
        if (const auto found = byMatchKey.constFind(key); found != byMatchKey.constEnd())
            return *found;
    }
    return std::nullopt;
}

// The names are mostly tested by containment, so the order of canonicalOrder decides when a name
// holds the words of two systems. A name no system claims is returned lower-cased and joined: "Foo
// Bar" gives "foobar", and a foobar.cfg can then serve as its system overlay.
QString canonicalOverlaySystemName(const QString& system)
{
    const QString name = withoutSeparators(system.toLower());
    for (const ConsoleType::Value type : canonicalOrder) {
        if (canonicalNameHolds(SystemTable::of(type), name))
            return overlayFileOf(type);
    }
    return name;
}

std::optional<QString> systemLevelOverlayPath(const QString& system, const OverlayIndex& index)
{
    const QString trimmed = system.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString canonical = canonicalOverlaySystemName(trimmed);
    for (const auto& [cd, cartridge] : cdSystems) {
        if (canonical == overlayFileOf(cd))
            return firstPresent(index, {canonical, overlayFileOf(cartridge)});
    }
    if (const auto found = index.constFind(canonical); found != index.constEnd())
        return *found;
    return std::nullopt;
}

std::optional<QString> resolveOverlayPath(const QString& romPath, const QString& system,
                                          const QString& gameTitle,
                                          const SystemFolderFinder& findSystemFolders,
                                          const GameAliasManager& aliases)
{
    const Eligibility eligibility = overlayEligibility(system);
    if (!eligibility.allowed)
        return std::nullopt;
    const std::optional<QString> romRoot = AppPrefs::romRootPath();
    if (!romRoot)
        return std::nullopt;
    const QString root = overlayRoot(*romRoot);
    const OverlayIndex wholeTree = overlayCfgIndex(root);

    OverlayIndex perGame = wholeTree;
    if (const auto& subfolder = eligibility.gameSearchSubfolder) {
        QStringList names = findSystemFolders ? findSystemFolders(root, *subfolder) : QStringList();
        // Without a finder, or when it finds no folder, the table's own folder name is used as it
        // stands. If that folder does not exist either, its index is empty and the system-level
        // overlay is next.
        if (names.isEmpty())
            names = {*subfolder};
        QStringList folders;
        for (const QString& name : names)
            folders.append(root + QLatin1Char('/') + name);
        perGame = mergedOverlayCfgIndex(folders);
    }

    if (auto found = searchForOverlay(overlayCandidateNames(romPath, system, gameTitle, aliases), perGame))
        return found;
    // Searches the whole tree, not the per-game index, because the system's file may lie outside
    // the per-game folder, for instance directly in "Overlay".
    return systemLevelOverlayPath(system, wholeTree);
}

QStringList overlayCandidateNames(const QString& romPath, const QString& system, const QString& gameTitle,
                                  const GameAliasManager& aliases)
{
    const QString romName = FileName::baseName(romPath);
    QStringList candidates;
    if (!gameTitle.isEmpty() && !system.isEmpty()) {
        candidates = aliases.generateAllVariations(gameTitle, romName, system, {QString()});
    } else {
        candidates = {romName, romName.toLower(), romName.toUpper(), NameForms::capitalized(romName)};
    }
    // Added last, so the joined form counts only after the other names: "Sonic_2" can still find
    // sonic2.cfg by exact key. Repeated names in the list are harmless, as the search stops at the
    // first hit.
    candidates += joinedNameVariants(romName);
    return candidates;
}

// Skips eligibility and the game's names: it looks only for the system files, for a CD system the
// CD file before the cartridge one.
std::optional<QString> resolveOverlayFallback(bool isCD)
{
    const std::optional<QString> romRoot = AppPrefs::romRootPath();
    if (!romRoot)
        return std::nullopt;
    const OverlayIndex index = overlayCfgIndex(overlayRoot(*romRoot));
    const QString neoGeo = overlayFileOf(ConsoleType::neogeo);
    return isCD ? firstPresent(index, {overlayFileOf(ConsoleType::neogeocd), neoGeo})
                : firstPresent(index, {neoGeo});
}

} // namespace OverlayResolver
