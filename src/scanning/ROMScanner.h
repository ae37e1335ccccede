#pragma once

#include "core/Game.h"
#include "core/SystemTable.h"
#include "platform/FolderIndex.h"
#include "platform/LocalFileSystem.h"
#include "platform/MountTable.h"
#include "scanning/DirectoryEnumeration.h"
#include "scanning/ScanHashing.h"
#include "scanning/ScanReport.h"
#include "scanning/ScanRootStatus.h"
#include "scanning/ScannedGames.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ModalPrompts;

// Everything the scanner knows about the ROM root: where it is, what shape it must have, and how
// its files become games. Holds no state; every call reads the preferences and the disk afresh.
namespace ROMScanner {

// The system table, in the order the root is walked.
inline const QList<SystemEntry>& systemTable()
{
    return SystemTable::entries();
}
inline QStringList folderAliases(const QString& canonicalFolder)
{
    return SystemTable::folderAliases(canonicalFolder);
}
inline std::optional<QString> systemDisplayName(const QString& folderName)
{
    return SystemTable::systemDisplayName(folderName);
}
inline QString canonicalFolderKey(const QString& folderName)
{
    return SystemTable::canonicalFolderKey(folderName);
}
inline bool isPlaceholderDeveloper(const QString& developer, const QString& system)
{
    return SystemTable::isPlaceholderDeveloper(developer, system);
}
inline const QHash<QString, QString>& canonicalSystemDisplayNames()
{
    return SystemTable::canonicalSystemDisplayNames();
}
inline const QHash<QString, QString>& scanPlaceholderDeveloper()
{
    return SystemTable::scanPlaceholderDeveloper();
}

// --- The ROM root ---

// The configured root: the bookmarked folder, or the stored path when there is no bookmark or
// when the stored path differs from it and still exists. Nullopt when neither is set.
std::optional<QString> resolvedLibraryRoot();

struct LibraryPathChoice {
    std::optional<QString> path; // what the user picked, also when it could not be stored
    bool success = false;
};
// Asks for a new root and stores it (bookmark, then path) without announcing a root change.
LibraryPathChoice chooseAndConfigureLibraryPath(ModalPrompts& prompts);
// Asks whether `count` ROMs should be imported; true only for the first (proceed) button.
bool confirmROMImport(qint64 count, ModalPrompts& prompts);

// The names, as spelled on disk, of the root's sub-folders that belong to the system: its canonical
// name or an alias in any letter case ("SNES" and "snes" side by side are both found), in code-point
// order. Empty when the root cannot be listed.
QStringList findAllFoldersCaseInsensitive(const QString& root, const QString& canonicalName,
                                          const FileSystem& files = LocalFileSystem::shared());
// Whether a scan of `root` takes the file at `path` as a game: it lies at any depth in a system's
// folder and that system accepts its name. Only the paths are read.
bool scanTakes(const QString& root, const QString& path);
// The extensions (lower case, without the period) a scan of `root` takes in the system folder
// that holds `path`; empty when it lies in none.
QStringList scannedExtensions(const QString& root, const QString& path);
// A library has at least one system folder; other files and folders do not matter.
bool validateLibraryStructure(const QString& root, const FileSystem& files = LocalFileSystem::shared());
// The health of the root before a scan. A root on a volume that is not mounted is unavailable,
// never missing.
ScanRootStatus classifyRoot(const std::optional<QString>& path,
                            const FileSystem& files = LocalFileSystem::shared(),
                            const MountTable& mounts = MountTable::read());

// Posts one scan-progress event (progress clamped into [0, 1]) without waiting for its delivery.
void postProgress(double progress, const QString& message);

// --- Titles ---

// Words that start the names of the discs and tracks of multi-file games.
const QStringList& genericTitlePrefixes();
// A name made only of such a word and a number ("Track 01", "Disc 2", "CD1"): it says nothing
// about the game, so the folder's name is used instead.
bool isGenericDiscName(const QString& title);
// Display title from a file or folder name: extension and common region tags removed,
// underscores to blanks, every word capitalised.
QString cleanGameName(const QString& name);

// --- Media of new games ---

// The Neo Geo CD cover in Covers/NeoGeoCD named after the ROM ("_covercd" first). Only the ROM's
// path decides; the names are accepted for the callers' sake.
std::optional<QString> neoGeoCDCover(const QString& romPath, const QString& displayName = {},
                                     const QString& folderBase = {});
// The video in Videos/<systemFolder> whose name starts like the ROM's name.
std::optional<QString> resolveVideoPath(const QString& romPath, const QString& systemFolder);

// --- Games from files ---

// Library games by ROM path, pointing into the caller's list (which must outlive their use).
using GamesByPath = QHash<QString, const Game*>;

// The library games a scan may take over unchanged, by ROM path: plain games, and games whose only
// variant is their own ROM. Of two games with the same ROM the later one is the entry.
GamesByPath reusableGamesByPath(const QList<Game>& games);

// The games of a GamesByPath in the order a scan lists games (see scanFiles), found ahead of a
// scan that takes most of them over.
struct KnownOrder {
    std::vector<const Game*> games;
    const Game* base = nullptr;         // the first game of the list they are in
    std::vector<qsizetype> rankOfIndex; // per game of that list: its place in `games`, or -1
};
// `byPath` points into `games`.
KnownOrder knownOrder(const QList<Game>& games, const GamesByPath& byPath);
// The place of `game` in `order.games`; -1 when it is not one of them.
qsizetype rankIn(const KnownOrder& order, const Game* game);

// The games of the given ROM files: known unchanged files keep their record (not copied: it
// points into the library), others get a new one with digests from `hashing`. One game per path,
// sorted by title (the composed text in code-point order), then by path. Reports progress from
// 0.5 to 0.9. `mediaLister` lists the media folders (tests). `stamps`, index by index, are the
// files' stamps as the walk read them; without them they are read again. `knownOrder`, made from
// `existingGamesByPath`, spares sorting the known games.
ScannedGames scanFiles(const QStringList& paths, const GamesByPath& existingGamesByPath,
                       const ScanHashing& hashing,
                       const FolderIndex::Lister& mediaLister = FolderIndex::listFolder,
                       const QList<FileSystem::Stamp>& stamps = {}, const KnownOrder* knownOrder = nullptr);

// --- The scan ---

// What a scan reads and writes besides the preferences; tests replace parts of it.
struct ScanEnvironment {
    const FileSystem* files = &LocalFileSystem::shared();
    std::function<MountTable()> mountTable = [] { return MountTable::read(); };
    ScanHashing hashing = ScanHashing::shared();
    FolderIndex::Lister mediaLister = FolderIndex::listFolder;
};

struct FolderEnumeration {
    QString folder; // root + "/" + the folder's name on disk
    DirectoryEnumeration enumeration;
    bool onDisk = true; // false: the system's canonical folder, walked although the root has none
};

struct ROMCollection {
    QStringList urls;                       // system-table order, then folder order, then walk order
    QList<FileSystem::Stamp> stamps;        // of `urls`, index by index
    QHash<QString, qsizetype> systemCounts; // canonical folder name -> accepted files (all 29 names)
    QList<FolderEnumeration> enumerations;  // one per walked folder, in walk order
    QStringList undecodableNames; // shown paths of ROMs and folders whose names are not valid UTF-8,
                                  // where they lie, each once
};

// Collects, system by system, the files under the system's folders (at any depth) whose extension
// the system accepts. A system without a folder has its canonical folder walked anyway, so the
// walk reports it absent. Folders are walked one after another on the thread pool; start it on the
// GUI thread. A folder found in `walked` (by its path) is taken from there instead of walked again.
QCoro::Task<ROMCollection> collectSystemROMURLs(QString root, bool postsProgress,
                                                ScanEnvironment environment = {},
                                                QList<FolderEnumeration> walked = {});

struct StructuredScan {
    ScannedGames games;
    QList<FolderEnumeration> enumerations;
    QStringList undecodableNames;
};
// The library games a scan may take over unchanged, and their order (see scanFiles) while it is
// being found.
struct ExistingGames {
    GamesByPath byPath;
    QFuture<std::shared_ptr<const KnownOrder>> knownOrder;
};

// Collects the files of a valid root and turns them into games. `existingLater`, when it gives a
// result, takes the place of `existingGamesByPath` and `knownOrder`: it is waited for only once
// the files are listed, so the games may be indexed while the folders are.
QCoro::Task<StructuredScan>
scanStructuredLibraryAsync(QString root, GamesByPath existingGamesByPath, ScanEnvironment environment = {},
                           QList<FolderEnumeration> walked = {},
                           QFuture<std::shared_ptr<const KnownOrder>> knownOrder = {},
                           QFuture<ExistingGames> existingLater = {});

// Work done for the scan before it starts, and what it may leave running.
struct ScanOptions {
    // Folders walked just before (by the cache manifest's check): taken over, not walked again.
    // What changed since is not seen, but the walks go on into the scan's `walkedFolders`, so
    // whatever they vouch for is what the scan found.
    QList<FolderEnumeration> walked;
    // The scan ends without waiting for the hash cache's save; `hashCacheSaved` tells when it is
    // on disk.
    bool saveHashesInBackground = false;
    // The order of the existing games given to the scan (knownOrder), when it is being found:
    // waited for once the files are read.
    QFuture<std::shared_ptr<const KnownOrder>> knownOrder;
    // The existing games, when they are still being indexed: see scanStructuredLibraryAsync.
    QFuture<ExistingGames> existingLater;
};

struct ROMScanResult {
    ScannedGames games; // empty when the root could not be scanned; may point into the library
    ScanReport report;
    QList<FolderEnumeration> walkedFolders; // the system folders as this scan found them
    QFuture<void> hashCacheSaved;           // finished when the scan waited for the save
};
// A full scan of the configured root. `existingGamesByPath` holds the library games that may be
// taken over unchanged (build it with reusableGamesByPath; the games must outlive the scan). Posts the
// scan-progress events from 0.0
// ("Inizializzazione...") to 1.0 ("Completa"), and saves the hash cache on every way out. The file
// work runs on the thread pool; start it on the GUI thread.
QCoro::Task<ROMScanResult> scanForROMsWithReportAsync(GamesByPath existingGamesByPath,
                                                      ScanEnvironment environment = {},
                                                      ScanOptions options = {});

} // namespace ROMScanner
