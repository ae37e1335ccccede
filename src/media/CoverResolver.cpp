/*
 * Finds the cover, thumbnail and manual files that belong to a ROM, in media folders under the ROM
 * root. The folder holding the ROM tells the system, the system gives the sub-folder names to try,
 * and one shared search walks these for every kind of media. Covers and thumbs that were found are
 * remembered by ROM path in process-wide state behind a lock; misses and manuals are searched
 * again on each call. A remembered path is returned until the cache is invalidated for that ROM,
 * so this must follow a change of its media files. A pass fixes the root and the lister once for a
 * series of thumb searches.
 */
#include "media/CoverResolver.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/ConsoleType.h"
#include "core/FileName.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "core/SystemTable.h"
#include "core/TextFolding.h"
#include "media/MediaFormat.h"

#include <QFileInfo>
#include <QHash>

#include <functional>
#include <mutex>

namespace {

// The system a ROM folder stands for: its canonical name or an alias ignoring letter case, else
// any spelling the systems catalogue knows ("TurboGrafx-16").
const SystemEntry* systemOfFolder(const QString& folderName)
{
    if (const SystemEntry* entry = SystemTable::entry(SystemTable::canonicalFolderKey(folderName)))
        return entry;
    const auto& systems = ConsoleType::folderLookup();
    const auto system = systems.constFind(ConsoleType::normalizedFolderName(folderName));
    // Null when neither lookup knows the name; the caller then falls back to the folder name
    // itself.
    return system != systems.constEnd() ? &SystemTable::of(*system) : nullptr;
}

// The system sub-folder names to try in the media folders for a ROM folder, covers or the others.
QStringList subfolderVariations(const QString& folderName, QStringList SystemEntry::*names)
{
    // The member pointer chooses which list of the system entry is used, so covers and thumbs
    // share this code.
    const SystemEntry* system = systemOfFolder(folderName);
    if (!system || (system->*names).isEmpty())
        return {folderName};
    QStringList variations = system->*names;
    // The alias that matches the ROM folder's own spelling moves to the front, or is added there
    // if the list lacks it. With names A, B and alias B, a ROM folder "b" gives B, A.
    for (const QString& alias : system->mediaAliasesFirst) {
        if (alias.compare(folderName, Qt::CaseInsensitive) == 0) {
            variations.removeAll(alias);
            variations.prepend(alias);
        }
    }
    return variations;
}

// Only the direct parent counts: "/roms/SNES/game.sfc" gives "SNES", but
// "/roms/SNES/Hacks/game.sfc" gives "Hacks".
QString holdingFolderName(const QString& romPath)
{
    return QFileInfo(QFileInfo(romPath).path()).fileName();
}

// Describes one kind of media to the shared search. Suffixes and extensions stand in order of
// preference, and the label serves only the trace.
struct MediaLookup {
    const char* folder;
    const char* label;
    QStringList suffixes;
    QStringList extensions;
    bool searchSubfolders;
};

// The bare ROM name is preferred to the suffixed ones. Covers alone are also looked for one level
// below the system folder.
const MediaLookup kCover{"Covers",
                         "Cover",
                         {QString(), QStringLiteral("_cover"), QStringLiteral("_box")},
                         mediaExtensions({MediaKind::image}),
                         true};
const MediaLookup kThumb{
    "Thumbs", "Thumb", {QString(), QStringLiteral("_thumb")}, mediaExtensions({MediaKind::image}), false};
// The suffixed name comes first here, so "Game_manual" with any listed extension wins over a plain
// "Game" file in the same folder.
const MediaLookup kManual{"Manuals",
                          "Manual",
                          {QStringLiteral("_manual"), QString()},
                          mediaExtensions({MediaKind::document, MediaKind::image}),
                          false};

// The lock guards both caches and the lister. It is held only for short reads and writes, not
// while folders are searched.
struct State {
    std::mutex lock;
    QHash<QString, QString> resolvedCoverCache;
    QHash<QString, QString> resolvedThumbCache;
    FolderIndex::Lister lister;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
State& state()
{
    static State instance;
    return instance;
}

// Hands out a copy, so folders are listed without holding the lock and a lister replaced meanwhile
// does not disturb a running search. Without a set lister the default one is used.
FolderIndex::Lister currentLister()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.lister ? s.lister : FolderIndex::Lister(FolderIndex::listFolder);
}

// The member pointer picks the cover or the thumb cache. The path is copied out while the lock is
// held; nothing means that no result is remembered, not that no file exists.
std::optional<QString> cached(QHash<QString, QString> State::*cache, const QString& key)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    const auto it = (s.*cache).constFind(key);
    if (it == (s.*cache).constEnd())
        return std::nullopt;
    return *it;
}

// Replaces an earlier entry. Two threads may search for the same ROM at once, and the later write
// then stays.
void remember(QHash<QString, QString> State::*cache, const QString& key, const QString& path)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    (s.*cache).insert(key, path);
}

// The quotes keep the empty suffix visible: the cover suffixes print as ["", "_cover", "_box"].
QString quotedList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

using FolderOpener = std::function<FolderIndex(const QString&)>;

// The search: sub-folder name, then folder (the system folder before its sub-folders), then
// suffix, then extension; the first file found wins. Each folder is listed through `open` and
// names are matched in that listing ignoring letter case. The trace lines of one search are
// written together, so searches made side by side do not mix them.
std::optional<QString> findMediaFile(const QString& romPath, const QString& root, const MediaLookup& kind,
                                     const QStringList& systemFolderVariations, const FolderOpener& open,
                                     QStringList& trace)
{
    const QString label = QLatin1String(kind.label);
    const QString baseName = FileName::nameBeforeLastPeriod(romPath);

    const QString mediaName = QLatin1String(kind.folder);
    // Takes the media folder's spelling from the listing, so "covers" on disk serves for "Covers"
    // even where the file system tells letter case apart. If it is not listed, the standard name
    // still gives the trace a path to show.
    const QString mediaPath = root + QLatin1Char('/') +
                              open(root).find(mediaName, FolderIndex::Kind::directory).value_or(mediaName);

    trace << QStringLiteral("🔍 [CoverResolver] Searching %1 for ROM: %2").arg(label, baseName)
          << QStringLiteral("   Normalized ROM name: ") + TextFolding::catalogKey(baseName)
          << QStringLiteral("   Base directory: ") + mediaPath
          << QStringLiteral("   System folder variations: ") + quotedList(systemFolderVariations)
          << QStringLiteral("   Suffix patterns: ") + quotedList(kind.suffixes)
          << QStringLiteral("   Extensions: ") + quotedList(kind.extensions);

    const FolderIndex media = open(mediaPath);
    for (const QString& variation : systemFolderVariations) {
        const auto systemName = media.find(variation, FolderIndex::Kind::directory);
        if (!systemName) {
            // A missing system folder is no failure; the next variation is tried.
            trace << QStringLiteral("   ⏭️ System folder not found: ") + mediaPath + QLatin1Char('/') +
                         variation;
            continue;
        }
        const QString systemPath = mediaPath + QLatin1Char('/') + *systemName;
        trace << QStringLiteral("   ✅ Checking system folder: ") + systemPath;

        const FolderIndex systemFolder = open(systemPath);
        // The system folder stands first, so a file in it wins over one in a sub-folder whatever
        // their suffixes. Only direct sub-folders are added, and all of them are opened before the
        // first name is tried.
        QList<FolderIndex> folders = {systemFolder};
        if (kind.searchSubfolders)
            for (const QString& sub : systemFolder.directories())
                folders.append(open(systemPath + QLatin1Char('/') + sub));

        for (const FolderIndex& folder : folders) {
            trace << QStringLiteral("   📂 Searching in: ") + QFileInfo(folder.path()).fileName();
            // The suffix loop lies outside the extension loop: for covers, "Game" is tried with
            // every extension before "Game_cover" is tried with the first.
            for (const QString& suffix : kind.suffixes) {
                for (const QString& extension : kind.extensions) {
                    const QString candidate = baseName + suffix + QLatin1Char('.') + extension;
                    trace << QStringLiteral("      🔎 Trying: ") + candidate;
                    // A folder named like an image is not the image.
                    if (const auto found = folder.find(candidate, FolderIndex::Kind::file)) {
                        // Built from the name the listing returned, not from the candidate,
                        // because the two may differ in letter case.
                        const QString path = folder.path() + QLatin1Char('/') + *found;
                        trace << QStringLiteral("   ✅ [CoverResolver] Found %1: %2").arg(label, path);
                        return path;
                    }
                }
            }
        }
    }

    // The hint names the file that would be tried first: the first suffix and the first extension,
    // so a manual is suggested as "Game_manual" and a cover as plain "Game".
    trace << QStringLiteral("   ❌ [CoverResolver] No %1 found for: %2").arg(label, baseName)
          << QStringLiteral("   💡 To add %1, create a file named:").arg(label)
          << QStringLiteral("      ") + baseName + kind.suffixes.value(0) + QLatin1Char('.') +
                 kind.extensions.value(0, QStringLiteral("png"))
          << QStringLiteral("      in: ") + mediaPath + QStringLiteral("/<System>/");
    return std::nullopt;
}

// The same, each folder listed afresh.
std::optional<QString> findMediaFile(const QString& romPath, const QString& root, const MediaLookup& kind,
                                     const QStringList& systemFolderVariations, QStringList& trace)
{
    // The lambda below holds this copy by reference, which works because the search has ended
    // before the function returns.
    const FolderIndex::Lister lister = currentLister();
    return findMediaFile(
        romPath, root, kind, systemFolderVariations,
        [&lister](const QString& path) { return FolderIndex::open(path, lister); }, trace);
}

void writeTrace(const QStringList& trace)
{
    if (!trace.isEmpty())
        consoleLine(trace.join(QLatin1Char('\n')));
}

// Linux has no security scope to open: the bookmarked root only shows up in the trace.
void traceScopedAccess(const std::optional<QString>& bookmarkedRoot, QStringList& trace)
{
    if (bookmarkedRoot) {
        trace << QStringLiteral("✅ [CoverResolver] Security-scoped access granted for: ") + *bookmarkedRoot;
        return;
    }
    trace
        << QStringLiteral(
               "⚠️ [CoverResolver] No security-scoped bookmark found - local files may not be accessible")
        << QStringLiteral("   User must select ROM root folder in Settings");
}

std::optional<QString> bookmarkedRoot()
{
    return SecurityScopedBookmarkManager::resolveBookmark(SecurityScopedBookmarkManager::romRootBookmarkKey);
}

} // namespace

// The result depends only on the folder that holds the ROM; the file itself need not exist.
QStringList CoverResolver::coverSystemSubfolderVariations(const QString& romPath)
{
    return subfolderVariations(holdingFolderName(romPath), &SystemEntry::coverFolders);
}

// Manuals use these names too, not only thumbs.
QStringList CoverResolver::systemSubfolderVariations(const QString& romPath)
{
    return subfolderVariations(holdingFolderName(romPath), &SystemEntry::thumbFolders);
}

// A hit is returned without looking at the disk. A miss is not remembered, so a cover added later
// is found by the next call.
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

// Gives at most one path, since the search stops at its first match, and an empty list without a
// ROM root. It neither reads nor fills the cover cache.
QStringList CoverResolver::findAllCovers(const QString& romPath, const QString&,
                                         const std::optional<QString>&)
{
    QStringList trace;
    // The bookmark affects only the trace; the folder searched comes from the preferences.
    traceScopedAccess(bookmarkedRoot(), trace);
    const auto root = AppPrefs::romRootPath();
    if (!root) {
        trace << QStringLiteral("❌ [CoverResolver] No structured folders found for ROM: ") + romPath;
        writeTrace(trace);
        return {};
    }
    const auto found = findMediaFile(romPath, *root, kCover, coverSystemSubfolderVariations(romPath), trace);
    writeTrace(trace);
    return found ? QStringList{*found} : QStringList{};
}

// Lists its folders afresh on a cache miss. For many ROMs in a row, the overload taking a pass
// reads the root and the bookmark only once.
std::optional<QString> CoverResolver::findThumb(const QString& romPath, const std::optional<QString>&)
{
    if (auto hit = cached(&State::resolvedThumbCache, romPath))
        return hit;
    QStringList trace;
    traceScopedAccess(bookmarkedRoot(), trace);
    const auto root = AppPrefs::romRootPath();
    if (!root) {
        trace << QStringLiteral("❌ [CoverResolver] No structured folders found for ROM: ") + romPath;
        writeTrace(trace);
        return std::nullopt;
    }
    const auto found = findMediaFile(romPath, *root, kThumb, systemSubfolderVariations(romPath), trace);
    writeTrace(trace);
    if (found)
        remember(&State::resolvedThumbCache, romPath, *found);
    return found;
}

// Root, bookmark and lister are read here once, so a later change to any of them does not reach a
// pass already begun.
std::unique_ptr<CoverSearchPass> CoverResolver::beginPass()
{
    return std::make_unique<CoverSearchPass>(AppPrefs::romRootPath(), bookmarkedRoot(), currentLister());
}

// Runs the same search as the overload without a pass and shares its cache, so either one answers
// from what the other found. Folders are opened through the pass, which the caller must keep alive
// during the call.
std::optional<QString> CoverResolver::findThumb(const QString& romPath, CoverSearchPass& pass)
{
    if (auto hit = cached(&State::resolvedThumbCache, romPath))
        return hit;
    QStringList trace;
    traceScopedAccess(pass.bookmarkedRoot, trace);
    if (!pass.root) {
        trace << QStringLiteral("❌ [CoverResolver] No structured folders found for ROM: ") + romPath;
        writeTrace(trace);
        return std::nullopt;
    }
    const auto found = findMediaFile(
        romPath, *pass.root, kThumb, systemSubfolderVariations(romPath),
        [&pass](const QString& path) { return pass.folders.open(path); }, trace);
    writeTrace(trace);
    if (found)
        remember(&State::resolvedThumbCache, romPath, *found);
    return found;
}

// Nothing is remembered for manuals, so each call searches the folders again. Without a ROM root
// the result is empty.
std::optional<QString> CoverResolver::findManual(const QString& romPath)
{
    QStringList trace;
    traceScopedAccess(bookmarkedRoot(), trace);
    const auto root = AppPrefs::romRootPath();
    std::optional<QString> found;
    if (root)
        found = findMediaFile(romPath, *root, kManual, systemSubfolderVariations(romPath), trace);
    writeTrace(trace);
    return found;
}

// Drops the cover and the thumb together. The key must be the same path text that was used for the
// search, as the caches compare it exactly.
void CoverResolver::invalidateCache(const QString& romPath)
{
    consoleLine(QStringLiteral("🔄 CoverResolver: Invalidating cache for ROM: ") + romPath);
    State& s = state();
    std::lock_guard guard(s.lock);
    s.resolvedCoverCache.remove(romPath);
    s.resolvedThumbCache.remove(romPath);
}

// An empty lister brings back the default one. Paths already remembered stay in the caches, so
// results found through the earlier lister are still returned until invalidated.
void CoverResolver::setFolderLister(FolderIndex::Lister lister)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.lister = std::move(lister);
}
