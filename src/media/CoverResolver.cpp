#include "media/CoverResolver.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/ConsoleType.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "core/TextFolding.h"

#include <QFileInfo>
#include <QHash>

#include <initializer_list>
#include <mutex>

namespace {

// Folders that may hold ROMs -> system sub-folder names to try in the media folders. Covers use
// the first list; thumbnails and manuals use the second when a row has one.
struct VariationRow {
    std::initializer_list<const char*> keys;
    std::initializer_list<const char*> coverNames;
    std::initializer_list<const char*> thumbNames;
};

const VariationRow kVariationRows[] = {
    {{"NeoGeoAES"},
     {"NeoGeoAES", "SNK Neo Geo AES", "Neo Geo AES"},
     {"NeoGeo", "NeoGeoAES", "SNK Neo Geo AES", "Neo Geo AES"}},
    {{"NeoGeoCD"},
     {"NeoGeoCD", "SNK Neo Geo CD", "SNK NeoGeo CD", "SNK NeoGeoCD"},
     {"NeoGeo", "NeoGeoCD", "SNK Neo Geo CD", "SNK NeoGeo CD", "SNK NeoGeoCD"}},
    {{"Arcade"}, {"Arcade"}, {}},
    {{"Amiga"}, {"Amiga", "Commodore Amiga"}, {}},
    {{"AmigaCD32"}, {"AmigaCD32", "Amiga CD32", "CD32"}, {}},
    {{"Saturn"}, {"Saturn", "Sega Saturn"}, {}},
    {{"PSX"}, {"PSX", "Sony Playstation", "Playstation"}, {}},
    {{"SNES"}, {"SNES", "Super Nintendo"}, {}},
    {{"Megadrive"}, {"Megadrive", "Sega Megadrive"}, {}},
    {{"SegaCD", "Sega CD"}, {"SegaCD", "Sega CD"}, {}},
    {{"Sega32X", "Sega 32X", "32X", "Sega32x"}, {"Sega32X", "Sega 32X", "32X", "Sega32x"}, {}},
    {{"Dreamcast"}, {"Dreamcast", "Sega Dreamcast"}, {}},
    {{"NAOMI"}, {"NAOMI", "Sega NAOMI", "Naomi"}, {}},
    {{"NAOMI2"}, {"NAOMI2", "Sega NAOMI 2", "NAOMI 2", "Naomi2"}, {}},
    {{"Jaguar"}, {"Jaguar"}, {}},
    {{"3DO"}, {"3DO", "Panasonic 3DO"}, {}},
    {{"Panasonic 3DO"}, {"Panasonic 3DO", "3DO"}, {}},
    {{"GameBoy"}, {"GameBoy", "Nintendo Gameboy", "Nintendo Game Boy"}, {}},
    {{"GameBoyAdvance"},
     {"GameBoyAdvance", "Nintendo Game Boy Advance", "Nintendo GameBoy Advance", "Game Boy Advance"},
     {}},
    {{"PC-Engine"}, {"PC-Engine", "NEC PC-Engine", "PCEngine"}, {}},
    {{"PC-EngineCD"},
     {"PC-EngineCD", "NEC PC-Engine CD", "NEC PC-EngineCD", "PC-Engine CD"},
     {"PC-Engine", "NEC PC-Engine CD", "NEC PC-EngineCD", "PC-EngineCD", "PC-Engine CD"}},
    {{"NES", "Nintendo", "Nintendo Entertainment System"},
     {"NES", "Nintendo Entertainment System", "Nintendo NES", "Nintendo"},
     {}},
    {{"FAMICOM", "Famicom", "Famicom Disk System", "FDS"},
     {"FAMICOM", "Famicom Disk System", "Famicom", "Nintendo Famicom", "FDS"},
     {}},
    {{"MasterSystem", "Sega Master System", "Master System"},
     {"MasterSystem", "Sega Master System", "Master System"},
     {}},
    {{"N64", "Nintendo 64"}, {"N64", "Nintendo 64", "Nintendo64"}, {}},
    {{"GameBoyColor", "Nintendo Game Boy Color", "Game Boy Color", "GBC"},
     {"GameBoyColor", "Nintendo Game Boy Color", "Game Boy Color", "GBC"},
     {}},
    {{"PSP", "PlayStation Portable"}, {"PSP", "PlayStation Portable", "Sony PSP"}, {}},
    {{"3DS", "Nintendo 3DS"}, {"3DS", "Nintendo 3DS", "N3DS"}, {}},
    {{"GameCube", "Nintendo GameCube"}, {"GameCube", "Nintendo GameCube", "GC"}, {}},
};

QStringList toStringList(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list.append(QString::fromUtf8(name));
    return list;
}

// One sub-folder table: exact keys, and keys folded for a comparison that ignores letter case.
// Keys differing only in letter case share a list, so the folded map has no conflicts.
struct VariationTable {
    QHash<QString, QStringList> exact;
    QHash<QString, QStringList> folded;

    explicit VariationTable(bool forCovers)
    {
        for (const VariationRow& row : kVariationRows) {
            const auto names = forCovers || row.thumbNames.size() == 0 ? row.coverNames : row.thumbNames;
            for (const char* key : row.keys) {
                const QString text = QString::fromUtf8(key);
                exact.insert(text, toStringList(names));
                folded.insert(text.toCaseFolded(), toStringList(names));
            }
        }
    }

    QStringList lookup(const QString& folderName) const
    {
        if (const auto it = exact.constFind(folderName); it != exact.constEnd())
            return *it;
        if (const auto it = folded.constFind(folderName.toCaseFolded()); it != folded.constEnd())
            return *it;
        // Any other alias of a system ("TurboGrafx-16") uses the row of its canonical folder.
        const auto& systems = ConsoleType::folderLookup();
        if (const auto system = systems.constFind(ConsoleType::normalizedFolderName(folderName));
            system != systems.constEnd())
            if (const auto it = exact.constFind(system->folderName()); it != exact.constEnd())
                return *it;
        return {folderName};
    }
};

const VariationTable& coverTable()
{
    static const VariationTable table(true);
    return table;
}

const VariationTable& thumbTable()
{
    static const VariationTable table(false);
    return table;
}

QString holdingFolderName(const QString& romPath)
{
    return QFileInfo(QFileInfo(romPath).path()).fileName();
}

struct MediaKind {
    const char* folder;
    const char* label;
    QStringList suffixes;
    QStringList extensions;
    bool searchSubfolders;
};

const MediaKind kCover{
    "Covers",
    "Cover",
    {QString(), QStringLiteral("_cover"), QStringLiteral("_box")},
    {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")},
    true};
const MediaKind kThumb{
    "Thumbs",
    "Thumb",
    {QString(), QStringLiteral("_thumb")},
    {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")},
    false};
const MediaKind kManual{"Manuals",
                        "Manual",
                        {QStringLiteral("_manual"), QString()},
                        {QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg")},
                        false};

struct State {
    std::mutex lock;
    QHash<QString, QString> resolvedCoverCache;
    QHash<QString, QString> resolvedThumbCache;
    FolderIndex::Lister lister;
};

State& state()
{
    static State instance;
    return instance;
}

FolderIndex::Lister currentLister()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.lister ? s.lister : FolderIndex::Lister(FolderIndex::listFolder);
}

std::optional<QString> cached(QHash<QString, QString> State::*cache, const QString& key)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    const auto it = (s.*cache).constFind(key);
    if (it == (s.*cache).constEnd())
        return std::nullopt;
    return *it;
}

void remember(QHash<QString, QString> State::*cache, const QString& key, const QString& path)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    (s.*cache).insert(key, path);
}

QString quotedList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The search: sub-folder name, then folder (the system folder before its sub-folders), then
// suffix, then extension; the first file found wins. Each folder is listed once per search and
// names are matched in that listing ignoring letter case.
std::optional<QString> findMediaFile(const QString& romPath, const QString& root, const MediaKind& kind,
                                     const QStringList& systemFolderVariations)
{
    const QString label = QLatin1String(kind.label);
    const QString baseName = QFileInfo(romPath).completeBaseName();
    const FolderIndex::Lister lister = currentLister();

    const QString mediaName = QLatin1String(kind.folder);
    const QString mediaPath =
        root + QLatin1Char('/') +
        FolderIndex::open(root, lister).find(mediaName, FolderIndex::Kind::directory).value_or(mediaName);

    consoleLine(QStringLiteral("🔍 [CoverResolver] Searching %1 for ROM: %2").arg(label, baseName));
    consoleLine(QStringLiteral("   Normalized ROM name: ") + TextFolding::catalogKey(baseName));
    consoleLine(QStringLiteral("   Base directory: ") + mediaPath);
    consoleLine(QStringLiteral("   System folder variations: ") + quotedList(systemFolderVariations));
    consoleLine(QStringLiteral("   Suffix patterns: ") + quotedList(kind.suffixes));
    consoleLine(QStringLiteral("   Extensions: ") + quotedList(kind.extensions));

    const FolderIndex media = FolderIndex::open(mediaPath, lister);
    for (const QString& variation : systemFolderVariations) {
        const auto systemName = media.find(variation, FolderIndex::Kind::directory);
        if (!systemName) {
            consoleLine(QStringLiteral("   ⏭️ System folder not found: ") + mediaPath + QLatin1Char('/') +
                        variation);
            continue;
        }
        const QString systemPath = mediaPath + QLatin1Char('/') + *systemName;
        consoleLine(QStringLiteral("   ✅ Checking system folder: ") + systemPath);

        const FolderIndex systemFolder = FolderIndex::open(systemPath, lister);
        QList<FolderIndex> folders = {systemFolder};
        if (kind.searchSubfolders)
            for (const QString& sub : systemFolder.directories())
                folders.append(FolderIndex::open(systemPath + QLatin1Char('/') + sub, lister));

        for (const FolderIndex& folder : folders) {
            consoleLine(QStringLiteral("   📂 Searching in: ") + QFileInfo(folder.path()).fileName());
            for (const QString& suffix : kind.suffixes) {
                for (const QString& extension : kind.extensions) {
                    const QString candidate = baseName + suffix + QLatin1Char('.') + extension;
                    consoleLine(QStringLiteral("      🔎 Trying: ") + candidate);
                    // A folder named like an image is not the image.
                    if (const auto found = folder.find(candidate, FolderIndex::Kind::file)) {
                        const QString path = folder.path() + QLatin1Char('/') + *found;
                        consoleLine(QStringLiteral("   ✅ [CoverResolver] Found %1: %2").arg(label, path));
                        return path;
                    }
                }
            }
        }
    }

    consoleLine(QStringLiteral("   ❌ [CoverResolver] No %1 found for: %2").arg(label, baseName));
    consoleLine(QStringLiteral("   💡 To add %1, create a file named:").arg(label));
    consoleLine(QStringLiteral("      ") + baseName + kind.suffixes.value(0) + QLatin1Char('.') +
                kind.extensions.value(0, QStringLiteral("png")));
    consoleLine(QStringLiteral("      in: ") + mediaPath + QStringLiteral("/<System>/"));
    return std::nullopt;
}

// Linux has no security scope to open: the bookmarked root only shows up in the trace.
void beginScopedAccessForRoot()
{
    const auto root =
        SecurityScopedBookmarkManager::resolveBookmark(SecurityScopedBookmarkManager::romRootBookmarkKey);
    if (root) {
        consoleLine(QStringLiteral("✅ [CoverResolver] Security-scoped access granted for: ") + *root);
        return;
    }
    consoleLine(QStringLiteral(
        "⚠️ [CoverResolver] No security-scoped bookmark found - local files may not be accessible"));
    consoleLine(QStringLiteral("   User must select ROM root folder in Settings"));
}

} // namespace

QStringList CoverResolver::coverSystemSubfolderVariations(const QString& romPath)
{
    return coverTable().lookup(holdingFolderName(romPath));
}

QStringList CoverResolver::systemSubfolderVariations(const QString& romPath)
{
    return thumbTable().lookup(holdingFolderName(romPath));
}

std::optional<QString> CoverResolver::findCover(const QString& romPath, const QString& system,
                                                const std::optional<QString>& gameTitle)
{
    if (auto hit = cached(&State::resolvedCoverCache, romPath))
        return hit;
    const QStringList found = findAllCovers(romPath, system, gameTitle);
    if (found.isEmpty())
        return std::nullopt;
    remember(&State::resolvedCoverCache, romPath, found.first());
    return found.first();
}

QStringList CoverResolver::findAllCovers(const QString& romPath, const QString&,
                                         const std::optional<QString>&)
{
    beginScopedAccessForRoot();
    const auto root = AppPrefs::romRootPath();
    if (!root) {
        consoleLine(QStringLiteral("❌ [CoverResolver] No structured folders found for ROM: ") + romPath);
        return {};
    }
    const auto found = findMediaFile(romPath, *root, kCover, coverSystemSubfolderVariations(romPath));
    return found ? QStringList{*found} : QStringList{};
}

std::optional<QString> CoverResolver::findThumb(const QString& romPath, const std::optional<QString>&)
{
    if (auto hit = cached(&State::resolvedThumbCache, romPath))
        return hit;
    beginScopedAccessForRoot();
    const auto root = AppPrefs::romRootPath();
    if (!root) {
        consoleLine(QStringLiteral("❌ [CoverResolver] No structured folders found for ROM: ") + romPath);
        return std::nullopt;
    }
    const auto found = findMediaFile(romPath, *root, kThumb, systemSubfolderVariations(romPath));
    if (found)
        remember(&State::resolvedThumbCache, romPath, *found);
    return found;
}

std::optional<QString> CoverResolver::findManual(const QString& romPath)
{
    beginScopedAccessForRoot();
    const auto root = AppPrefs::romRootPath();
    if (!root)
        return std::nullopt;
    return findMediaFile(romPath, *root, kManual, systemSubfolderVariations(romPath));
}

void CoverResolver::invalidateCache(const QString& romPath)
{
    consoleLine(QStringLiteral("🔄 CoverResolver: Invalidating cache for ROM: ") + romPath);
    State& s = state();
    std::lock_guard guard(s.lock);
    s.resolvedCoverCache.remove(romPath);
    s.resolvedThumbCache.remove(romPath);
}

void CoverResolver::setFolderLister(FolderIndex::Lister lister)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.lister = std::move(lister);
}
