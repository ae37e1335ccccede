#include "scanning/ROMScanner.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "core/LocalizationManager.h"
#include "core/ParallelBlocks.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "media/CoverResolver.h"
#include "media/CoverSearchPass.h"
#include "media/MediaFolderCache.h"
#include "platform/MemoryTuning.h"
#include "platform/ModalPrompts.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"
#include "scanning/DirectoryScanner.h"
#include "scanning/NeoGeoNameMapping.h"
#include "scanning/PathResolver.h"

#include <QFileInfo>
#include <QMap>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace ROMScanner {
namespace {

// New records made together: each is a file read, so blocks stay small enough to share well.
constexpr qsizetype newRecordBlockSize = 64;
// Blocks of new records made ahead of the one taken, per thread of the pool.
constexpr qsizetype newRecordBlocksAheadPerThread = 16;

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether the system takes the file, by its extension in lower case.
bool acceptsExtension(const SystemEntry& system, const QString& path)
{
    const qsizetype dot = FileName::extensionDot(path);
    const QStringView extension = dot < 0 ? QStringView() : QStringView(path).mid(dot + 1);
    const bool ascii =
        std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.unicode() < 0x80; });
    // The table's extensions are ASCII in lower case: for ASCII text the comparison without
    // case is the comparison in lower case.
    if (ascii)
        return system.extensions.contains(extension, Qt::CaseInsensitive);
    return system.extensions.contains(extension.toString().toLower());
}

// Word by word, words being separated by white space: the first character of a word title-cased,
// every other character lower-cased, so "x-men" becomes "X-men" and "(usa)" stays "(usa)".
QString capitalized(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (const char32_t c : text.toUcs4()) {
        const char32_t mapped = wordStart ? QChar::toTitleCase(c) : QChar::toLower(c);
        if (QChar::requiresSurrogates(mapped)) {
            result.append(QChar(QChar::highSurrogate(mapped)));
            result.append(QChar(QChar::lowSurrogate(mapped)));
        } else {
            result.append(QChar(static_cast<char16_t>(mapped)));
        }
        wordStart = QChar::isSpace(c);
    }
    return result;
}

const QStringList& removedTags()
{
    static const QStringList tags{
        QStringLiteral(" (Japan)"), QStringLiteral(" (USA)"),   QStringLiteral(" (Europe)"),
        QStringLiteral(" (World)"), QStringLiteral(" (En,Ja)"), QStringLiteral(" (Rev 1)"),
        QStringLiteral(" (Rev A)"), QStringLiteral(" (Rev B)"),
    };
    return tags;
}

const QStringList& amigaDiskExtensions()
{
    static const QStringList extensions{QStringLiteral("lha"), QStringLiteral("hdf"), QStringLiteral("adf")};
    return extensions;
}

bool hasRoot(const std::optional<QString>& root)
{
    return root && !root->isEmpty();
}

std::optional<QString> findNeoGeoCDCover(const QString& romPath, const std::optional<QString>& root,
                                         MediaFolderCache& media)
{
    if (!hasRoot(root))
        return std::nullopt;
    const auto folder =
        media.folder(*root, {QStringLiteral("Covers"), SystemTable::of(ConsoleType::neogeocd).folder});
    if (!folder)
        return std::nullopt;
    const QString base = FileName::baseName(romPath);
    for (const QString& name : QStringList{base + QStringLiteral("_covercd"), base})
        for (const char* extension : {"png", "jpg", "jpeg"})
            if (auto found = media.findFile(*folder, name + QLatin1Char('.') + QLatin1String(extension)))
                return found;
    return std::nullopt;
}

// The ROM's name without its bracketed tags and extra blanks: "Sonic (USA) [!]" -> "Sonic".
QString withoutBracketedGroups(const QString& name)
{
    static thread_local const QRegularExpression brackets(QStringLiteral(R"(\s*[\(\[][\s\S]*?[\)\]])"));
    static thread_local const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QString cleaned = name;
    cleaned.remove(brackets);
    cleaned.replace(blanks, QStringLiteral(" "));
    return cleaned.trimmed();
}

std::optional<QString> findVideo(const QString& romPath, const QString& systemFolder,
                                 const std::optional<QString>& root, MediaFolderCache& media)
{
    if (!hasRoot(root))
        return std::nullopt;
    const auto folder = media.folder(*root, {QStringLiteral("Videos"), systemFolder});
    if (!folder)
        return std::nullopt;
    const QString base = FileName::baseName(romPath);
    const QString cleaned = withoutBracketedGroups(base);
    for (const QString& prefix : QStringList{base + QStringLiteral("_video."), base + QLatin1Char('.'),
                                             cleaned + QStringLiteral("_video."), cleaned + QLatin1Char('.')})
        if (auto found = media.findFileWithPrefix(*folder, prefix))
            return found;
    return std::nullopt;
}

// A new record for a file that is not in the library (or changed), all but the media the scan's
// folder cache finds (addFolderMedia); nullopt for a file whose folder names no system. Made side
// by side with others: the file is read for its digests here, as far as the walk's `stamp` saw it.
std::optional<Game> newRecord(const QString& path, const ScanHashing::Stamp& stamp,
                              const ScanHashing& hashing, CoverSearchPass& thumbs)
{
    const QString fileName = lastComponent(path);
    const QString folderName = lastComponent(path.left(path.lastIndexOf(QLatin1Char('/'))));
    const QString key = canonicalFolderKey(folderName);
    const QString extension = FileName::lowerExtension(fileName);

    // Amiga disk images are often kept one game per folder, so their folder need not name a system.
    const bool amigaDisk = amigaDiskExtensions().contains(extension);
    const SystemEntry* row = SystemTable::entry(amigaDisk ? QStringLiteral("Amiga") : key);
    if (!row) {
        // This is how the files in a game's own sub-folder are left out.
        AppLog::scanner().warning(QStringLiteral("Sistema non riconosciuto per cartella: ") + key);
        return std::nullopt;
    }

    QString title = cleanGameName(fileName);
    if (isGenericDiscName(title) && folderName.size() >= 4)
        title = cleanGameName(folderName);
    const bool neoGeo = row->type == ConsoleType::neogeo || row->type == ConsoleType::neogeocd;
    if (!amigaDisk && neoGeo)
        if (auto setTitle = NeoGeoNameMapping::title(fileName))
            title = *setTitle;

    Game game;
    game.id = QUuid::createUuid();
    game.titolo = title;
    game.anno = 1990;
    game.sviluppatore = row->developer;
    game.voto = 7;
    if (row->type != ConsoleType::neogeocd)
        game.immagine = CoverResolver::findThumb(path, thumbs);
    game.rom = path;
    game.core = row->core;
    game.system = row->system;
    game.romSHA1 = hashing.sha1(path, stamp);
    if (extension == QLatin1String("zip"))
        game.romSHA1s = hashing.zipMemberSHA1s(path, stamp);
    return game;
}

// The new record's video, and a Neo Geo CD game's cover, through the scan's one folder cache.
void addFolderMedia(Game& game, const std::optional<QString>& root, MediaFolderCache& media)
{
    const QString& path = game.rom;
    const QString key = canonicalFolderKey(lastComponent(path.left(path.lastIndexOf(QLatin1Char('/')))));
    const SystemEntry* row = SystemTable::entry(
        amigaDiskExtensions().contains(FileName::lowerExtension(path)) ? QStringLiteral("Amiga") : key);
    const bool neoGeo = row && (row->type == ConsoleType::neogeo || row->type == ConsoleType::neogeocd);
    if (row && row->type == ConsoleType::neogeocd)
        game.immagine = findNeoGeoCDCover(path, root, media);
    game.video = findVideo(path, neoGeo ? QStringLiteral("NeoGeo") : key, root, media);
}

// The composed form of `text`; plain ASCII, the usual title, is composed already and shared as is.
QString composed(const QString& text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? text : text.normalized(QString::NormalizationForm_C);
}

// Sorts large lists in parts side by side, then merges the parts pairwise. Only for orders in
// which no two items are equal: the result is then the one std::sort gives.
template <typename Item, typename Less> void sortInParts(std::vector<Item>& items, const Less& less)
{
    constexpr std::size_t smallestPart = 4096;
    const std::size_t parts =
        std::min(std::size_t(std::max(QThread::idealThreadCount(), 1)), items.size() / smallestPart);
    if (parts < 2) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i <= parts; ++i)
        bounds.push_back(items.size() * i / parts);
    for (std::size_t width = 1; width < parts; width *= 2) {
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < parts; i += 2 * width)
            starts.push_back(i);
        // Each part sorted (first round), then each pair of sorted neighbours merged.
        ParallelRun::each(ParallelPool::shared(), starts, [&](std::size_t i) {
            const auto begin = items.begin() + std::ptrdiff_t(bounds[i]);
            if (width == 1) {
                std::sort(begin, items.begin() + std::ptrdiff_t(bounds[i + 1]), less);
                if (i + 1 < parts)
                    std::sort(items.begin() + std::ptrdiff_t(bounds[i + 1]),
                              items.begin() + std::ptrdiff_t(bounds[i + 2]), less);
            }
            if (i + width < parts)
                std::inplace_merge(begin, items.begin() + std::ptrdiff_t(bounds[i + width]),
                                   items.begin() + std::ptrdiff_t(bounds[std::min(i + 2 * width, parts)]),
                                   less);
        });
    }
}

// The order of a scan: by title in code-point order of the composed text, equal titles by path.
bool scanOrderLess(const QString& titleA, const Game& a, const QString& titleB, const Game& b)
{
    if (titleA != titleB)
        return FolderIndex::codePointLess(titleA, titleB);
    return FolderIndex::codePointLess(a.rom, b.rom);
}

// One game per ROM path (the first one), in scan order, so the order is the same on every scan.
// Only the places of the games move.
void keepUniqueSortedByTitle(ScannedGames& games)
{
    const qsizetype count = games.size();
    // The first game of each path is picked (the first item, handed out first) while the titles
    // are composed side by side in blocks (the other items).
    std::vector<bool> firstOfPath(static_cast<std::size_t>(count), false);
    std::vector<QString> titles(static_cast<std::size_t>(count));
    const auto pickOrCompose = [&](qsizetype item) {
        if (item > 0) {
            const qsizetype from = (item - 1) * ParallelBlocks::kBlockSize;
            const qsizetype to = std::min(from + ParallelBlocks::kBlockSize, count);
            for (qsizetype i = from; i < to; ++i)
                titles[std::size_t(i)] = composed(games[i].titolo);
            return;
        }
        QSet<QStringView> seen;
        seen.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const QString& rom = games[i].rom;
            if (seen.contains(rom))
                continue;
            seen.insert(rom);
            firstOfPath[std::size_t(i)] = true;
        }
    };
    ParallelRun::ranges(
        ParallelPool::shared(), 1 + ParallelBlocks::blockCount(count),
        [&pickOrCompose](qsizetype item, qsizetype) { pickOrCompose(item); }, 1);

    std::vector<std::pair<QString, qsizetype>> kept;
    kept.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        if (firstOfPath[std::size_t(i)])
            kept.emplace_back(std::move(titles[std::size_t(i)]), i);
    }
    // No two entries are equal (the paths differ), so sorting in parts and merging them gives
    // the one order there is.
    sortInParts(kept, [&games](const auto& a, const auto& b) {
        return scanOrderLess(a.first, games[a.second], b.first, games[b.second]);
    });
    std::vector<qsizetype> positions;
    positions.reserve(kept.size());
    for (const auto& entry : kept)
        positions.push_back(entry.second);
    games.reorder(positions);
}

// The same for games taken over from `known` (placed by its order) and a few made by the scan:
// the made games are sorted and each is put among the known ones by a binary search. False,
// with nothing moved, when a game points into the library but not at one of `known`'s games.
bool keepUniqueInKnownOrder(ScannedGames& games, const KnownOrder& known, const GamesByPath& byPath)
{
    const qsizetype count = games.size();
    // The first place of each known game, and the made games.
    std::vector<qsizetype> firstPlace(known.games.size(), -1);
    std::vector<qsizetype> made;
    for (qsizetype i = 0; i < count; ++i) {
        const Game& game = games[i];
        const qsizetype rank = rankIn(known, &game);
        if (rank < 0) {
            if (byPath.value(game.rom) == &game)
                return false;
            made.push_back(i);
        } else if (firstPlace[std::size_t(rank)] < 0) {
            firstPlace[std::size_t(rank)] = i;
        }
    }
    // A made game whose path a known game taken earlier has is left out, and the known game when
    // the made one comes first.
    std::vector<std::pair<QString, qsizetype>> madeKept;
    QSet<QStringView> madePaths;
    for (const qsizetype i : made) {
        const QString& rom = games[i].rom;
        if (madePaths.contains(rom))
            continue;
        madePaths.insert(rom);
        if (const auto sharing = byPath.constFind(rom); sharing != byPath.constEnd()) {
            if (const qsizetype rank = rankIn(known, *sharing); rank >= 0) {
                qsizetype& place = firstPlace[std::size_t(rank)];
                if (place >= 0 && place < i)
                    continue;
                place = -1;
            }
        }
        madeKept.emplace_back(composed(games[i].titolo), i);
    }
    std::sort(madeKept.begin(), madeKept.end(), [&games](const auto& a, const auto& b) {
        return scanOrderLess(a.first, games[a.second], b.first, games[b.second]);
    });

    std::vector<qsizetype> knownPlaces;
    knownPlaces.reserve(firstPlace.size());
    for (const qsizetype place : firstPlace) {
        if (place >= 0)
            knownPlaces.push_back(place);
    }
    std::vector<qsizetype> positions;
    positions.reserve(knownPlaces.size() + madeKept.size());
    auto next = knownPlaces.cbegin();
    for (const auto& [title, i] : madeKept) {
        const Game& game = games[i];
        const auto end = std::partition_point(next, knownPlaces.cend(), [&](qsizetype place) {
            return scanOrderLess(composed(games[place].titolo), games[place], title, game);
        });
        positions.insert(positions.end(), next, end);
        positions.push_back(i);
        next = end;
    }
    positions.insert(positions.end(), next, knownPlaces.cend());
    games.reorder(positions);
    return true;
}

// Resumes once everything already queued on the GUI thread has run: an event posted directly after
// it cannot overtake progress events still waiting in the queue.
QCoro::Task<> afterQueuedEvents()
{
    auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> queueDrained = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        &AppEventBus::shared(), [promise] { promise->finish(); }, Qt::QueuedConnection);
    co_await queueDrained;
}

// One folder's walk and the files in it the system takes.
struct AcceptedFiles {
    DirectoryEnumeration enumeration;
    QStringList urls;
    QList<FileSystem::Stamp> stamps; // of `urls`, index by index
};

// The Neo Geo BIOS archive sits beside the games but is not one.
QStringList biosBesideGames(const SystemEntry& system)
{
    return system.type == ConsoleType::neogeo ? system.bios : QStringList();
}

// Whether the system's scan takes the file as a game; `bios` is biosBesideGames(system).
bool takesAsGame(const SystemEntry& system, const QStringList& bios, const QString& file)
{
    return acceptsExtension(system, file) &&
           (bios.isEmpty() || !bios.contains(lastComponent(file).toLower()));
}

AcceptedFiles acceptedFiles(const SystemEntry& system, DirectoryEnumeration enumeration)
{
    const QStringList bios = biosBesideGames(system);
    AcceptedFiles accepted;
    for (qsizetype f = 0; f < enumeration.files.size(); ++f) {
        const QString& file = enumeration.files[f];
        if (!takesAsGame(system, bios, file))
            continue;
        accepted.urls.append(file);
        accepted.stamps.append(enumeration.stamps[f]);
    }
    accepted.enumeration = std::move(enumeration);
    return accepted;
}

} // namespace

std::optional<QString> resolvedLibraryRoot()
{
    const std::optional<QString> stored = AppPrefs::romRootPath();
    const auto bookmarked =
        SecurityScopedBookmarkManager::resolveBookmark(SecurityScopedBookmarkManager::romRootBookmarkKey);
    if (!bookmarked)
        return stored;
    if (stored && *stored != *bookmarked && QFileInfo::exists(*stored))
        return stored;
    return bookmarked;
}

LibraryPathChoice chooseAndConfigureLibraryPath(ModalPrompts& prompts)
{
    const auto chosen = prompts.chooseFolder(
        {localizedText(QStringLiteral("choose")), localizedText(QStringLiteral("select_roms_root_message"))});
    if (!chosen || chosen->isEmpty())
        return {};
    const QString path = *chosen;
    if (!SecurityScopedBookmarkManager::saveBookmark(path,
                                                     SecurityScopedBookmarkManager::romRootBookmarkKey)) {
        AppLog::scanner().error(QStringLiteral("Failed to save security-scoped bookmark for: ") + path);
        return {path, false};
    }
    // Written directly: choosing a root here must not start a rescan through the change event.
    AppPrefs::setValue(AppPrefs::romRootKey, path);
    AppLog::scanner().info(QStringLiteral("Nuova cartella ROM configurata: ") + path);
    return {path, true};
}

bool confirmROMImport(qint64 count, ModalPrompts& prompts)
{
    const int button = prompts.showAlert({
        localizedText(QStringLiteral("rom_import_confirm_title")),
        localizedCountText(QStringLiteral("rom_import_confirm_message"), count, {QVariant::fromValue(count)}),
        {localizedText(QStringLiteral("rom_import_confirm_proceed")),
         localizedText(QStringLiteral("cancel"))},
    });
    return button == 0;
}

QStringList findAllFoldersCaseInsensitive(const QString& root, const QString& canonicalName,
                                          const FileSystem& files)
{
    const FileResult<QStringList> listing = files.list(root);
    if (!listing.ok())
        return {};
    QSet<QString> wanted{canonicalName.toLower()};
    for (const QString& alias : folderAliases(canonicalName))
        wanted.insert(alias.toLower());
    QStringList names;
    for (const QString& name : *listing) {
        if (!wanted.contains(name.toLower()))
            continue;
        const FileResult<FileSystem::Info> item =
            files.info(FileSystem::childPath(root, name), FileSystem::Links::follow);
        if (item.ok() && item->isFolder())
            names.append(name);
    }
    // The listing's order is the disk's; code-point order makes every scan walk the same way.
    std::sort(names.begin(), names.end(), FolderIndex::codePointLess);
    return names;
}

namespace {

// The systems whose folder (its canonical name or an alias, in any letter case) holds `path` at
// any depth below `root`.
QList<const SystemEntry*> systemsHolding(const QString& root, const QString& path)
{
    const QString below = FileSystem::childPath(root, QString());
    if (root.isEmpty() || !path.startsWith(below))
        return {};
    const qsizetype slash = path.indexOf(u'/', below.size());
    if (slash < 0)
        return {};
    const QString folder = path.mid(below.size(), slash - below.size()).toLower();
    QList<const SystemEntry*> systems;
    for (const SystemEntry& system : systemTable()) {
        if (system.folder.toLower() == folder ||
            std::any_of(system.aliases.cbegin(), system.aliases.cend(),
                        [&folder](const QString& alias) { return alias.toLower() == folder; }))
            systems.append(&system);
    }
    return systems;
}

} // namespace

bool scanTakes(const QString& root, const QString& path)
{
    const QList<const SystemEntry*> systems = systemsHolding(root, path);
    return std::any_of(systems.cbegin(), systems.cend(), [&path](const SystemEntry* system) {
        return takesAsGame(*system, biosBesideGames(*system), path);
    });
}

QStringList scannedExtensions(const QString& root, const QString& path)
{
    QStringList extensions;
    for (const SystemEntry* system : systemsHolding(root, path))
        for (const QString& extension : system->extensions)
            if (!extensions.contains(extension))
                extensions.append(extension);
    return extensions;
}

bool validateLibraryStructure(const QString& root, const FileSystem& files)
{
    return std::any_of(systemTable().cbegin(), systemTable().cend(), [&](const SystemEntry& system) {
        return !findAllFoldersCaseInsensitive(root, system.folder, files).isEmpty();
    });
}

ScanRootStatus classifyRoot(const std::optional<QString>& path, const FileSystem& files,
                            const MountTable& mounts)
{
    if (!path || path->isEmpty())
        return ScanRootStatus::notConfigured;
    const FileResult<FileSystem::Info> status = files.info(*path, FileSystem::Links::follow);
    if (status.ok() && status->isFolder()) {
        const FileResult<QStringList> listing = files.list(*path);
        if (!listing.ok()) {
            switch (DirectoryScanner::classify(listing.error().code)) {
            case ScanFolderStatus::absent:
                return ScanRootStatus::missing;
            case ScanFolderStatus::permissionDenied:
                return ScanRootStatus::permissionDenied;
            case ScanFolderStatus::unavailable:
                return ScanRootStatus::unavailable;
            default:
                return ScanRootStatus::ioError;
            }
        }
        if (validateLibraryStructure(*path, files))
            return ScanRootStatus::ok;
        // A mount point whose disk is away is usually an empty folder: the disk is missing, not
        // the system folders.
        return mounts.isOnUnmountedVolume(*path, files) ? ScanRootStatus::unavailable
                                                        : ScanRootStatus::invalidStructure;
    }
    if (AppPrefs::romRootPath() &&
        !SecurityScopedBookmarkManager::resolveBookmark(SecurityScopedBookmarkManager::romRootBookmarkKey))
        return ScanRootStatus::bookmarkUnresolved;
    return mounts.isOnUnmountedVolume(*path, files) ? ScanRootStatus::unavailable : ScanRootStatus::missing;
}

void postProgress(double progress, const QString& message)
{
    // NaN counts as nothing done.
    const double clamped = progress > 1 ? 1.0 : (progress > 0 ? progress : 0.0);
    AppEventBus::postQueued(AppEvent::scanProgressUpdate,
                            {{AppEventKey::progress, clamped}, {AppEventKey::message, message}});
}

const QStringList& genericTitlePrefixes()
{
    static const QStringList prefixes{QStringLiteral("track"), QStringLiteral("disc"), QStringLiteral("disk"),
                                      QStringLiteral("cd"), QStringLiteral("game")};
    return prefixes;
}

bool isGenericDiscName(const QString& title)
{
    static thread_local const QRegularExpression pattern(
        QStringLiteral(R"(^(?:%1)[\s\-]*\d+$)").arg(genericTitlePrefixes().join(QLatin1Char('|'))),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(title.trimmed()).hasMatch();
}

QString cleanGameName(const QString& name)
{
    QString title = FileName::withoutExtension(name);
    for (const QString& tag : removedTags())
        title.remove(tag, Qt::CaseSensitive);
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    return capitalized(title);
}

std::optional<QString> neoGeoCDCover(const QString& romPath, const QString&, const QString&)
{
    MediaFolderCache media;
    return findNeoGeoCDCover(romPath, AppPrefs::romRootPath(), media);
}

std::optional<QString> resolveVideoPath(const QString& romPath, const QString& systemFolder)
{
    MediaFolderCache media;
    return findVideo(romPath, systemFolder, AppPrefs::romRootPath(), media);
}

GamesByPath reusableGamesByPath(const QList<Game>& games)
{
    GamesByPath byPath;
    byPath.reserve(games.size());
    for (const Game& game : games) {
        const bool plain = !game.variants || game.variants->isEmpty() ||
                           (game.variants->size() == 1 && game.variants->first().rom == game.rom);
        if (plain)
            byPath.insert(game.rom, &game);
    }
    return byPath;
}

KnownOrder knownOrder(const QList<Game>& games, const GamesByPath& byPath)
{
    std::vector<const Game*> pointers;
    pointers.reserve(std::size_t(byPath.size()));
    for (const Game* game : byPath)
        pointers.push_back(game);
    std::vector<std::pair<QString, const Game*>> items(pointers.size());
    ParallelBlocks::run(qsizetype(pointers.size()), [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            items[std::size_t(i)] = {composed(pointers[std::size_t(i)]->titolo), pointers[std::size_t(i)]};
    });
    // The paths differ, so no two items are equal.
    sortInParts(items, [](const auto& a, const auto& b) {
        return scanOrderLess(a.first, *a.second, b.first, *b.second);
    });
    KnownOrder order;
    order.base = games.constData();
    order.rankOfIndex.assign(std::size_t(games.size()), -1);
    order.games.reserve(items.size());
    for (const auto& item : items) {
        order.rankOfIndex[std::size_t(item.second - order.base)] = qsizetype(order.games.size());
        order.games.push_back(item.second);
    }
    return order;
}

qsizetype rankIn(const KnownOrder& order, const Game* game)
{
    const std::less<const Game*> before;
    if (order.rankOfIndex.empty() || before(game, order.base) ||
        !before(game, order.base + order.rankOfIndex.size()))
        return -1;
    return order.rankOfIndex[std::size_t(game - order.base)];
}

namespace {

// The games of the files, in the order of `paths`, a path given twice giving two games.
ScannedGames readFiles(const QStringList& paths, const GamesByPath& existingGamesByPath,
                       const ScanHashing& hashing, const FolderIndex::Lister& mediaLister,
                       const QList<FileSystem::Stamp>& stamps)
{
    const qsizetype total = paths.size();
    const qsizetype step = total >= 20 ? total / 20 : 1;
    const std::optional<QString> root = AppPrefs::romRootPath();
    MediaFolderCache media(mediaLister);

    // A known, unchanged file keeps its record wherever it lies: one attribute read, no hashing.
    // Unchanged means the hash cache knows its stamp and the record holds the digest kept for it.
    // Those are found first, side by side in parts of the list.
    std::vector<const Game*> unchanged(std::size_t(total), nullptr);
    const auto stampOf = [&stamps](qsizetype i) {
        return i < stamps.size() ? ScanHashing::Stamp(stamps[i]) : std::nullopt;
    };
    const auto findUnchanged = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const auto known = existingGamesByPath.constFind(paths[i]);
            if (known != existingGamesByPath.constEnd() &&
                hashing.isUnchanged(paths[i], stampOf(i), (*known)->romSHA1))
                unchanged[std::size_t(i)] = *known;
        }
    };
    ParallelBlocks::run(total, findUnchanged);

    // New records are made side by side in blocks (each file read for its digests), and taken
    // in list order here, where their media is found through the one folder cache. A block holds
    // the records of its new files alone, in order: the unchanged ones need no room.
    const std::unique_ptr<CoverSearchPass> thumbs = CoverResolver::beginPass();
    const qsizetype blocks = ParallelBlocks::blockCount(total, newRecordBlockSize);
    std::vector<std::vector<std::optional<Game>>> made(static_cast<std::size_t>(blocks));
    const auto blockEnd = [&](qsizetype from) { return std::min(from + newRecordBlockSize, total); };
    const auto make = [&](qsizetype block) {
        const qsizetype from = block * newRecordBlockSize;
        const qsizetype to = blockEnd(from);
        std::vector<std::optional<Game>>& records = made[std::size_t(block)];
        for (qsizetype i = from; i < to; ++i)
            if (!unchanged[std::size_t(i)])
                records.push_back(newRecord(paths[i], stampOf(i), hashing, *thumbs));
    };
    ScannedGames games;
    const auto take = [&](qsizetype block) {
        std::vector<std::optional<Game>> records = std::exchange(made[std::size_t(block)], {});
        const qsizetype from = block * newRecordBlockSize;
        const qsizetype to = blockEnd(from);
        std::size_t next = 0;
        for (qsizetype k = from + 1; k <= to; ++k) {
            if (const Game* known = unchanged[std::size_t(k - 1)]) {
                games.appendKnown(*known);
            } else if (std::optional<Game>& game = records[next++]) {
                addFolderMedia(*game, root, media);
                games.appendMade(std::move(*game));
            }
            if (k % step == 0 || k == total)
                postProgress(std::min(0.5 + 0.4 * static_cast<double>(k) / static_cast<double>(total), 0.9),
                             QStringLiteral("Elaborazione %1/%2 giochi...").arg(k).arg(total));
        }
    };
    // Blocks are small and their files uneven: a long window keeps every worker hashing.
    ParallelRun::inOrder(ParallelPool::shared(), blocks, make, take, newRecordBlocksAheadPerThread);
    return games;
}

// One game per path, in scan order.
void putInScanOrder(ScannedGames& games, const GamesByPath& existingGamesByPath, const KnownOrder* knownOrder)
{
    if (!knownOrder || !keepUniqueInKnownOrder(games, *knownOrder, existingGamesByPath))
        keepUniqueSortedByTitle(games);
}

// One folder of a system, walked and sorted out on the thread pool.
struct Walk {
    QString folder;
    bool onDisk = true;
    QFuture<AcceptedFiles> walking;
};

// The system folders under the root, by system in table order, found off the GUI thread: the root
// may be a slow share.
QFuture<QList<QStringList>> findSystemFolders(const QString& root, const FileSystem* files)
{
    return QtConcurrent::run([root, files] {
        QList<QStringList> found;
        for (const SystemEntry& system : systemTable())
            found.append(findAllFoldersCaseInsensitive(root, system.folder, *files));
        return found;
    });
}

// Every folder's walk started at once, by system in table order; a folder walked already is only
// sorted out again. A system without a folder still has its folder walked, so the report names it
// absent.
QList<QList<Walk>> startWalks(const QString& root, const QList<QStringList>& foldersBySystem,
                              const QList<FolderEnumeration>& walked, const FileSystem* files)
{
    QHash<QString, qsizetype> walkedAt;
    for (qsizetype i = 0; i < walked.size(); ++i)
        walkedAt.insert(walked[i].folder, i);
    const QList<SystemEntry>& systems = systemTable();
    QList<QList<Walk>> walks;
    walks.reserve(systems.size());
    for (qsizetype i = 0; i < systems.size(); ++i) {
        const SystemEntry* system = &systems[i];
        QStringList folders = foldersBySystem[i];
        const bool onDisk = !folders.isEmpty();
        if (!onDisk)
            folders.append(system->folder);
        QList<Walk>& systemWalks = walks.emplace_back();
        for (const QString& name : std::as_const(folders)) {
            const QString folder = FileSystem::childPath(root, name);
            if (const auto earlier = walkedAt.constFind(folder); earlier != walkedAt.constEnd()) {
                systemWalks.append(
                    {folder, onDisk, QtConcurrent::run([system, enumeration = walked[*earlier].enumeration] {
                         return acceptedFiles(*system, enumeration);
                     })});
                continue;
            }
            systemWalks.append({folder, onDisk, QtConcurrent::run([system, folder, files] {
                                    return acceptedFiles(*system,
                                                         DirectoryScanner::enumerate(folder, *files));
                                })});
        }
    }
    return walks;
}

// Takes one finished walk into the collection: its names that are not valid UTF-8 (the folders
// and the files of the system's extensions) not met before, and its enumeration. `named`: the
// names taken so far; a folder that two walks reach through links is named once.
void takeWalk(const SystemEntry& system, const Walk& walk, AcceptedFiles& found, ROMCollection& result,
              QSet<QString>& named)
{
    for (const UndecodableEntry& entry : found.enumeration.undecodable) {
        if (!entry.name.isFolder && !system.extensions.contains(entry.extension()))
            continue;
        const QString shown = entry.shownPath();
        if (named.contains(shown))
            continue;
        named.insert(shown);
        AppLog::scanner().warning(
            QStringLiteral("Skipped, name is not valid UTF-8 (rename it): %1").arg(shown));
        result.undecodableNames.append(shown);
    }
    result.enumerations.append({walk.folder, std::move(found.enumeration), walk.onDisk});
}

using JoinedFiles = std::pair<QStringList, QList<FileSystem::Stamp>>;

// The folders' accepted files joined in order, off the GUI thread.
QFuture<JoinedFiles> joinParts(std::vector<AcceptedFiles> parts)
{
    return QtConcurrent::run([parts = std::move(parts)]() mutable {
        qsizetype total = 0;
        for (const AcceptedFiles& part : parts)
            total += part.urls.size();
        JoinedFiles joined;
        joined.first.reserve(total);
        joined.second.reserve(total);
        for (AcceptedFiles& part : parts) {
            joined.first.append(std::move(part.urls));
            joined.second.append(std::move(part.stamps));
        }
        return joined;
    });
}

} // namespace

ScannedGames scanFiles(const QStringList& paths, const GamesByPath& existingGamesByPath,
                       const ScanHashing& hashing, const FolderIndex::Lister& mediaLister,
                       const QList<FileSystem::Stamp>& stamps, const KnownOrder* knownOrder)
{
    ScannedGames games = readFiles(paths, existingGamesByPath, hashing, mediaLister, stamps);
    putInScanOrder(games, existingGamesByPath, knownOrder);
    return games;
}

QCoro::Task<ROMCollection> collectSystemROMURLs(QString root, bool postsProgress, ScanEnvironment environment,
                                                QList<FolderEnumeration> walked)
{
    // Every folder's walk starts at once on the thread pool (unless it was walked already), and
    // its files are sorted out there too; the results are taken in order.
    const QList<SystemEntry>& systems = systemTable();
    const FileSystem* files = environment.files;
    const QFuture<QList<QStringList>> finding = findSystemFolders(root, files);
    const QList<QStringList> foldersBySystem = co_await finding;
    const QList<QList<Walk>> walks = startWalks(root, foldersBySystem, walked, files);

    ROMCollection result;
    QSet<QString> undecodableNamed;
    // Each folder's accepted files, in order; joined in one step at the end, off this thread.
    std::vector<AcceptedFiles> parts;
    const double systemCount = static_cast<double>(systems.size());
    for (qsizetype i = 0; i < systems.size(); ++i) {
        const SystemEntry& system = systems[i];
        if (postsProgress)
            postProgress(0.05 + 0.4 * static_cast<double>(i) / systemCount,
                         QStringLiteral("Scansione ") + system.folder + QStringLiteral("..."));

        qsizetype accepted = 0;
        for (const Walk& walk : walks[i]) {
            // Awaited through named objects: GCC 12 mishandles temporaries inside co_await. The
            // result is moved out of the future, so nothing of it is copied.
            QFuture<AcceptedFiles> walking = walk.walking;
            const QFuture<void> finished = QFuture<void>(walking);
            co_await finished;
            AcceptedFiles& found = parts.emplace_back(walking.takeResult());
            accepted += found.urls.size();
            takeWalk(system, walk, found, result, undecodableNamed);
        }
        result.systemCounts.insert(system.folder, accepted);
        if (postsProgress && accepted > 0)
            postProgress(0.05 + 0.4 * static_cast<double>(i + 1) / systemCount,
                         QStringLiteral("Trovati %1 file %2").arg(accepted).arg(system.folder));
    }
    QFuture<JoinedFiles> joining = joinParts(std::move(parts));
    const QFuture<void> joined = QFuture<void>(joining);
    co_await joined;
    std::tie(result.urls, result.stamps) = joining.takeResult();
    co_return result;
}

QCoro::Task<StructuredScan> scanStructuredLibraryAsync(QString root, GamesByPath existingGamesByPath,
                                                       ScanEnvironment environment,
                                                       QList<FolderEnumeration> walked,
                                                       QFuture<std::shared_ptr<const KnownOrder>> knownOrder,
                                                       QFuture<ExistingGames> existingLater)
{
    QCoro::Task<ROMCollection> collecting = collectSystemROMURLs(root, true, environment, std::move(walked));
    ROMCollection collection = co_await collecting;
    const QFuture<void> indexed = QFuture<void>(existingLater);
    co_await indexed;
    if (existingLater.resultCount() > 0) {
        ExistingGames existing = existingLater.takeResult();
        existingGamesByPath = std::move(existing.byPath);
        knownOrder = std::move(existing.knownOrder);
    }
    postProgress(0.5, QStringLiteral("Trovati %1 file ROM — elaborazione...").arg(collection.urls.size()));

    QFuture<ScannedGames> reading =
        QtConcurrent::run([urls = collection.urls, stamps = collection.stamps, existing = existingGamesByPath,
                           hashing = environment.hashing, mediaLister = environment.mediaLister] {
            QMap<QString, qsizetype> filesByExtension;
            for (const QString& url : std::as_const(urls))
                ++filesByExtension[FileName::lowerExtension(url)];
            for (auto it = filesByExtension.cbegin(); it != filesByExtension.cend(); ++it)
                AppLog::scanner().info(QStringLiteral("  Trovati %1 file. %2").arg(it.value()).arg(it.key()));
            return readFiles(urls, existing, hashing, mediaLister, stamps);
        });
    // Awaited through named objects: GCC 12 mishandles temporaries inside co_await. Results are
    // moved out of their futures.
    const QFuture<void> read = QFuture<void>(reading);
    co_await read;
    ScannedGames games = reading.takeResult();
    // The known order, found meanwhile on the pool, is awaited here rather than by a task there.
    const QFuture<void> ordered = QFuture<void>(knownOrder);
    co_await ordered;
    std::shared_ptr<const KnownOrder> order = knownOrder.resultCount() > 0 ? knownOrder.resultAt(0) : nullptr;
    QFuture<ScannedGames> sorting =
        QtConcurrent::run([games = std::move(games), existing = std::move(existingGamesByPath),
                           order = std::move(order)]() mutable {
            putInScanOrder(games, existing, order.get());
            return std::move(games);
        });
    const QFuture<void> sorted = QFuture<void>(sorting);
    co_await sorted;
    co_return StructuredScan{sorting.takeResult(), std::move(collection.enumerations),
                             std::move(collection.undecodableNames)};
}

namespace {

// The configured library root as the scan finds it.
struct RootCheck {
    std::optional<QString> root;
    std::optional<QString> location; // the root with links resolved
    ScanRootStatus status = ScanRootStatus::notConfigured;
    bool exists = false;
    bool valid = false;
};

// The root looked at off the GUI thread: it may be a slow share.
QFuture<RootCheck> checkRoot(const ScanEnvironment& environment)
{
    return QtConcurrent::run([files = environment.files, mountTable = environment.mountTable] {
        RootCheck result;
        result.root = resolvedLibraryRoot();
        result.status = classifyRoot(result.root, *files, mountTable());
        if (result.root && !result.root->isEmpty()) {
            result.location = PathResolver::real(*result.root);
            result.exists = files->exists(*result.root);
            result.valid = result.exists && validateLibraryStructure(*result.root, *files);
        }
        return result;
    });
}

// Whether the root can be scanned; when not, the reason is logged.
bool scannableRoot(const RootCheck& check)
{
    if (!check.root || check.root->isEmpty()) {
        AppLog::scanner().info(QStringLiteral("No ROM root configured. Using empty game library."));
    } else if (!check.exists) {
        AppLog::scanner().error(
            QStringLiteral("Configured ROM root does not exist: %1. Needs configuration.").arg(*check.root));
    } else if (!check.valid) {
        AppLog::scanner().error(
            QStringLiteral(
                "Library structure invalid at: %1. Strict mode requires exact folders. No fallback.")
                .arg(*check.root));
    } else {
        return true;
    }
    return false;
}

// Takes the structured scan of `root` into the result: its games, the folders' states and the
// paths that could not be read.
void takeScan(StructuredScan scan, const QString& root, ROMScanResult& result)
{
    result.games = std::move(scan.games);
    ScanReport& report = result.report;
    report.undecodableNames = std::move(scan.undecodableNames);
    QSet<QString> unreadable; // two walks may reach one folder through links
    for (const FolderEnumeration& walked : std::as_const(scan.enumerations)) {
        report.folderStatuses.insert(walked.folder, walked.enumeration.status);
        for (const DirectoryFailure& failure : walked.enumeration.failures) {
            if (failure.path == walked.folder && failure.status == ScanFolderStatus::absent) {
                report.vanishedFolders.append(failure.path);
            } else {
                report.unreliablePaths.append(failure.path);
                if (!unreadable.contains(failure.location)) {
                    unreadable.insert(failure.location);
                    report.unreadableFolders.append(failure.location);
                }
            }
        }
    }
    result.walkedFolders = std::move(scan.enumerations);
    if (result.games.isEmpty()) {
        AppLog::scanner().error(QStringLiteral("Structured library present but no games found under expected "
                                               "subfolders at: %1. Strict mode: no generic scan.")
                                    .arg(root));
    } else {
        AppLog::scanner().info(QStringLiteral("Using structured library at: %1 -> found %2 games")
                                   .arg(root)
                                   .arg(result.games.size()));
        AppLog::scanner().info(QStringLiteral("Preflight check: scanned %1 games").arg(result.games.size()));
    }
}

} // namespace

QCoro::Task<ROMScanResult> scanForROMsWithReportAsync(GamesByPath existingGamesByPath,
                                                      ScanEnvironment environment, ScanOptions options)
{
    AppEventBus::post(
        AppEvent::scanProgressUpdate,
        {{AppEventKey::progress, 0.0}, {AppEventKey::message, QStringLiteral("Inizializzazione...")}});
    postProgress(0.05, QStringLiteral("Validating library…"));

    const QFuture<RootCheck> checking = checkRoot(environment);
    const RootCheck check = co_await checking;

    ROMScanResult result;
    result.report.rootPath = check.root;
    result.report.rootLocation = check.location;
    result.report.rootStatus = check.status;
    if (scannableRoot(check)) {
        postProgress(0.1, QStringLiteral("Enumerating ROMs…"));
        QCoro::Task<StructuredScan> scanning = scanStructuredLibraryAsync(
            *check.root, std::move(existingGamesByPath), environment, std::move(options.walked),
            std::move(options.knownOrder), std::move(options.existingLater));
        StructuredScan scan = co_await scanning;
        takeScan(std::move(scan), *check.root, result);
    }

    // Saved, then let go: nothing asks for it again until the next scan.
    result.hashCacheSaved = QtConcurrent::run([hashing = environment.hashing] {
        hashing.save();
        if (hashing.release) {
            hashing.release();
            // Its tens of megabytes stay resident in the heaps otherwise, under the list the
            // rescan builds next.
            MemoryTuning::releaseFreeRoom();
        }
    });
    if (!options.saveHashesInBackground) {
        const QFuture<void> saving = result.hashCacheSaved;
        co_await saving;
    }
    co_await afterQueuedEvents();
    AppEventBus::post(AppEvent::scanProgressUpdate,
                      {{AppEventKey::progress, 1.0}, {AppEventKey::message, QStringLiteral("Completa")}});
    co_return result;
}

} // namespace ROMScanner
