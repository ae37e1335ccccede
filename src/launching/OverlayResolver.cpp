#include "launching/OverlayResolver.h"

#include "core/AppPrefs.h"
#include "launching/NameForms.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <array>

namespace OverlayResolver {

namespace {

QString withoutSeparators(QString name)
{
    return name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
}

// Up to four texts; unused places are null.
using Texts = std::array<const char*, 4>;

bool containsAny(const QString& name, const Texts& parts)
{
    for (const char* part : parts) {
        if (part && name.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

bool isNes(const QString& lower)
{
    const QString bare = withoutSeparators(lower);
    return bare == QLatin1String("nes") || bare.contains(QLatin1String("nintendoentertainment"));
}

bool isNaomi2(const QString& lower)
{
    return lower.contains(QLatin1String("naomi")) && lower.contains(QLatin1Char('2'));
}

struct EligibilityRule {
    const char* subfolder;
    Texts containsAny;                   // substrings of the lower-cased name
    bool (*holds)(const QString& lower); // used instead when set
};

// Rules on the lower-cased system name, in order; the first that holds names the sub-folder.
const std::array<EligibilityRule, 16> eligibilityRules{{
    {"PC-Engine", {"pcengine", "pc-engine", "pc engine", "turbografx"}, nullptr},
    {"PSX", {"psx", "playstation", "ps1"}, nullptr},
    {"Saturn", {"saturn"}, nullptr},
    {"SNES", {"snes", "super nintendo"}, nullptr},
    {"SegaCD", {"segacd", "sega cd"}, nullptr},
    {"Amiga", {"amiga"}, nullptr},
    {"Megadrive", {"megadrive", "genesis"}, nullptr},
    {"NES", {}, isNes},
    {"MasterSystem", {"master system", "mastersystem"}, nullptr},
    {"FAMICOM", {"famicom"}, nullptr},
    {"3DO", {"3do"}, nullptr},
    {"Sega 32X", {"32x"}, nullptr},
    {"Jaguar", {"jaguar"}, nullptr},
    {"NAOMI2", {}, isNaomi2},
    {"NAOMI", {"naomi"}, nullptr},
    {"N64", {"nintendo 64", "n64"}, nullptr},
}};

bool ruleHolds(const EligibilityRule& rule, const QString& lower)
{
    return rule.holds ? rule.holds(lower) : containsAny(lower, rule.containsAny);
}

struct CanonicalRule {
    const char* contains;     // substring, or null
    const char* alsoContains; // second substring that must hold too, or null
    Texts equalsAny;
    const char* canonical;
};

// Rules on the lower-cased name without blanks, "-" and "_"; the first that holds wins.
const std::array<CanonicalRule, 32> canonicalRules{{
    {"megadrive", nullptr, {}, "megadrive"},
    {"genesis", nullptr, {}, "megadrive"},
    {"snes", nullptr, {}, "snes"},
    {"supernintendo", nullptr, {"supernes"}, "snes"},
    {"amiga", nullptr, {}, "amiga"},
    {"playstation", nullptr, {}, "psx"},
    {nullptr, nullptr, {"psx", "ps1"}, "psx"},
    {"saturn", nullptr, {}, "saturn"},
    {"dreamcast", nullptr, {"dc"}, "dreamcast"},
    {"neogeocd", nullptr, {}, "neogeocd"},
    {"neo", "cd", {}, "neogeocd"},
    {"neogeo", nullptr, {"neo"}, "neogeo"},
    {"pcenginecd", nullptr, {}, "pcenginecd"},
    {"pcengine", "cd", {}, "pcenginecd"},
    {"turbografx", "cd", {}, "pcenginecd"},
    {"pcengine", nullptr, {}, "pcengine"},
    {"turbografx", nullptr, {"pce", "tg16"}, "pcengine"},
    {"arcade", nullptr, {}, "arcade"},
    {"3do", nullptr, {}, "3do"},
    {"gameboyadvance", nullptr, {"gba"}, "gameboyadvance"},
    {"gameboycolor", nullptr, {"gbc"}, "gameboycolor"},
    {"gameboy", nullptr, {"gb"}, "gameboy"},
    {"jaguar", nullptr, {}, "jaguar"},
    {"segacd", nullptr, {}, "segacd"},
    {"sega32x", nullptr, {"32x"}, "sega32x"},
    {"famicom", nullptr, {}, "famicom"},
    {nullptr, nullptr, {"nes"}, "nes"},
    {"nintendoentertainment", nullptr, {}, "nes"},
    {"mastersystem", nullptr, {}, "mastersystem"},
    {"nintendo64", nullptr, {"n64"}, "n64"},
    {"naomi2", nullptr, {}, "naomi2"},
    {"naomi", nullptr, {}, "naomi"},
}};

bool ruleHolds(const CanonicalRule& rule, const QString& name)
{
    if (rule.contains && name.contains(QLatin1String(rule.contains)) &&
        (!rule.alsoContains || name.contains(QLatin1String(rule.alsoContains))))
        return true;
    for (const char* whole : rule.equalsAny) {
        if (whole && name == QLatin1String(whole))
            return true;
    }
    return false;
}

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
        if (!entry.isFile() || entry.suffix().toLower() != QLatin1String("cfg"))
            continue;
        const QString key = entry.completeBaseName().toLower();
        if (!key.isEmpty())
            store(index, key, entry.absoluteFilePath());
    }
}

QString overlayRoot(const QString& romRoot)
{
    return QDir::cleanPath(romRoot + QStringLiteral("/Overlay"));
}

std::optional<QString> firstPresent(const OverlayIndex& index, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (const auto found = index.constFind(key); found != index.constEnd())
            return *found;
    }
    return std::nullopt;
}

} // namespace

Eligibility overlayEligibility(const QString& system)
{
    const QString lower = system.toLower();
    for (const EligibilityRule& rule : eligibilityRules) {
        if (ruleHolds(rule, lower))
            return {true, QString::fromLatin1(rule.subfolder)};
    }
    // Arcade and Neo Geo per-game files may lie anywhere in the overlay tree.
    if (containsAny(lower, Texts{"arcade", "neogeo", "neo geo", "neo-geo"}))
        return {true, std::nullopt};
    return {false, std::nullopt};
}

OverlayIndex overlayCfgIndex(const QString& folder)
{
    OverlayIndex index;
    collectCfgFiles(folder, index);
    return index;
}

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
    const qsizetype depth = path.count(QLatin1Char('/'));
    const qsizetype otherDepth = other.count(QLatin1Char('/'));
    if (depth != otherDepth)
        return depth < otherDepth;
    // UTF-8 bytes compare in code-point order.
    return path.normalized(QString::NormalizationForm_C).toUtf8() <
           other.normalized(QString::NormalizationForm_C).toUtf8();
}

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
    return searchForOverlay(variations, {}, matchKeyIndex(index));
}

std::optional<QString> searchForOverlay(const QStringList& variations, const OverlayIndex& index,
                                        const MatchKeyIndex& byMatchKey)
{
    for (const QString& candidate : variations) {
        if (const auto found = index.constFind(candidate.toLower()); found != index.constEnd())
            return *found;
    }
    // Letter case and separators never change a match key, so candidates differing only in
    // them (most of a game's list) are looked up once.
    QSet<QString> tried;
    for (const QString& candidate : variations) {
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

QString canonicalOverlaySystemName(const QString& system)
{
    const QString name = withoutSeparators(system.toLower());
    for (const CanonicalRule& rule : canonicalRules) {
        if (ruleHolds(rule, name))
            return QString::fromLatin1(rule.canonical);
    }
    return name;
}

std::optional<QString> systemLevelOverlayPath(const QString& system, const OverlayIndex& index)
{
    const QString trimmed = system.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString canonical = canonicalOverlaySystemName(trimmed);
    if (canonical == QLatin1String("neogeocd"))
        return firstPresent(index, {QStringLiteral("neogeocd"), QStringLiteral("neogeo")});
    if (canonical == QLatin1String("pcenginecd"))
        return firstPresent(index, {QStringLiteral("pcenginecd"), QStringLiteral("pcengine")});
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
        if (names.isEmpty())
            names = {*subfolder};
        QStringList folders;
        for (const QString& name : names)
            folders.append(root + QLatin1Char('/') + name);
        perGame = mergedOverlayCfgIndex(folders);
    }

    if (auto found = searchForOverlay(overlayCandidateNames(romPath, system, gameTitle, aliases), perGame))
        return found;
    return systemLevelOverlayPath(system, wholeTree);
}

QStringList overlayCandidateNames(const QString& romPath, const QString& system, const QString& gameTitle,
                                  const GameAliasManager& aliases)
{
    const QString romName = QFileInfo(romPath).completeBaseName();
    QStringList candidates;
    if (!gameTitle.isEmpty() && !system.isEmpty()) {
        candidates = aliases.generateAllVariations(gameTitle, romName, system, {QString()});
    } else {
        candidates = {romName, romName.toLower(), romName.toUpper(), NameForms::capitalized(romName)};
    }
    candidates += joinedNameVariants(romName);
    return candidates;
}

std::optional<QString> resolveOverlayFallback(bool isCD)
{
    const std::optional<QString> romRoot = AppPrefs::romRootPath();
    if (!romRoot)
        return std::nullopt;
    const OverlayIndex index = overlayCfgIndex(overlayRoot(*romRoot));
    return isCD ? firstPresent(index, {QStringLiteral("neogeocd"), QStringLiteral("neogeo")})
                : firstPresent(index, {QStringLiteral("neogeo")});
}

} // namespace OverlayResolver
