#include "scanning/ROMScanner.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "library/CoverResolver.h"
#include "platform/ModalPrompts.h"
#include "scanning/MediaFolderCache.h"
#include "scanning/NeoGeoNameMapping.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <deque>

namespace ROMScanner {
namespace {

const QString neoGeoAESFolder = QStringLiteral("NeoGeoAES");
const QString neoGeoCDFolder = QStringLiteral("NeoGeoCD");
const QString neoGeoSystem = QStringLiteral("Neo Geo");
const QString neoGeoCDSystem = QStringLiteral("Neo Geo CD");

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The period that starts the extension of the last component; -1 when there is none.
qsizetype extensionDot(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > nameStart ? dot : -1;
}

// Unicode's case-ignorable characters: they neither start nor end a word when capitalising.
bool isCaseIgnorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    switch (c) {
    case U'\'':
    case U'.':
    case U':':
    case U'\u00B7':
    case U'\u0387':
    case U'\u05F4':
    case U'\u2018':
    case U'\u2019':
    case U'\u2024':
    case U'\u2027':
    case U'\uFE13':
    case U'\uFE52':
    case U'\uFE55':
    case U'\uFF07':
    case U'\uFF0E':
    case U'\uFF1A':
        return true;
    default:
        return false;
    }
}

bool isCased(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
           category == QChar::Letter_Titlecase;
}

// A letter that follows another letter is lower-cased, any other letter title-cased; marks,
// apostrophes and periods in between do not count, so "hawk's" stays one word and
// "(rev 2)" becomes "(Rev 2)".
QString capitalized(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool afterLetter = false;
    for (const char32_t c : text.toUcs4()) {
        const char32_t mapped = afterLetter ? QChar::toLower(c) : QChar::toTitleCase(c);
        if (QChar::requiresSurrogates(mapped)) {
            result.append(QChar(QChar::highSurrogate(mapped)));
            result.append(QChar(QChar::lowSurrogate(mapped)));
        } else {
            result.append(QChar(static_cast<char16_t>(mapped)));
        }
        if (!isCaseIgnorable(c))
            afterLetter = isCased(c);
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
    const auto folder = media.folder(*root, {QStringLiteral("Covers"), neoGeoCDFolder});
    if (!folder)
        return std::nullopt;
    const QString base = deletingPathExtension(lastComponent(romPath));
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
    const QString base = deletingPathExtension(lastComponent(romPath));
    const QString cleaned = withoutBracketedGroups(base);
    for (const QString& prefix : QStringList{base + QStringLiteral("_video."), base + QLatin1Char('.'),
                                             cleaned + QStringLiteral("_video."), cleaned + QLatin1Char('.')})
        if (auto found = media.findFileWithPrefix(*folder, prefix))
            return found;
    return std::nullopt;
}

// A new record for a file that is not in the library (or changed); nullopt for a file whose folder
// names no system.
std::optional<Game> buildGame(const QString& path, const std::optional<QString>& root,
                              MediaFolderCache& media, const ScanHashing& hashing)
{
    const QString fileName = lastComponent(path);
    const QString folderName = lastComponent(path.left(path.lastIndexOf(QLatin1Char('/'))));
    const QString key = canonicalFolderKey(folderName);
    const QString extension = pathExtension(fileName).toLower();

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
    if (!amigaDisk && (key == neoGeoAESFolder || key == neoGeoCDFolder))
        if (auto setTitle = NeoGeoNameMapping::title(fileName))
            title = *setTitle;

    Game game;
    game.id = QUuid::createUuid();
    game.titolo = title;
    game.anno = 1990;
    game.sviluppatore = row->developer;
    game.voto = 7;
    game.immagine = row->system == neoGeoCDSystem ? findNeoGeoCDCover(path, root, media)
                                                  : CoverResolver::findThumb(path, title);
    const bool neoGeo = row->system == neoGeoSystem || row->system == neoGeoCDSystem;
    game.video = findVideo(path, neoGeo ? QStringLiteral("NeoGeo") : key, root, media);
    game.rom = path;
    game.core = row->core;
    game.system = row->system;
    game.romSHA1 = hashing.sha1(path);
    if (extension == QLatin1String("zip"))
        game.romSHA1s = hashing.zipMemberSHA1s(path);
    return game;
}

// One game per ROM path (the first one), ordered by title in code-point order of the composed
// text, games with equal titles by path, so the order is the same on every scan. Games are large
// and live in the caller's map or list: only pointers are sorted, and each kept game is copied once.
QList<Game> uniqueSortedByTitle(const std::vector<const Game*>& games)
{
    std::vector<std::pair<QString, const Game*>> kept;
    kept.reserve(games.size());
    QSet<QStringView> seen;
    seen.reserve(static_cast<qsizetype>(games.size()));
    for (const Game* game : games) {
        if (seen.contains(game->rom))
            continue;
        seen.insert(game->rom);
        kept.emplace_back(game->titolo.normalized(QString::NormalizationForm_C), game);
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return FolderIndex::codePointLess(a.first, b.first);
        return FolderIndex::codePointLess(a.second->rom, b.second->rom);
    });
    QList<Game> sorted;
    sorted.reserve(static_cast<qsizetype>(kept.size()));
    for (const auto& entry : kept)
        sorted.append(*entry.second);
    return sorted;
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
        localizedText(QStringLiteral("rom_import_confirm_message"), {QVariant::fromValue(count)}),
        {localizedText(QStringLiteral("rom_import_confirm_proceed")),
         localizedText(QStringLiteral("cancel"))},
    });
    return button == 0;
}

void postProgress(double progress, const QString& message)
{
    // NaN counts as nothing done.
    const double clamped = progress > 1 ? 1.0 : (progress > 0 ? progress : 0.0);
    AppEventBus::postQueued(AppEvent::scanProgressUpdate,
                            {{AppEventKey::progress, clamped}, {AppEventKey::message, message}});
}

QString pathExtension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString deletingPathExtension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? path : path.left(dot);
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
    QString title = deletingPathExtension(name);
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

QHash<QString, Game> reusableGamesByPath(const QList<Game>& games)
{
    QHash<QString, Game> byPath;
    for (const Game& game : games) {
        const bool plain = !game.variants || game.variants->isEmpty() ||
                           (game.variants->size() == 1 && game.variants->first().rom == game.rom);
        if (plain)
            byPath.insert(game.rom, game);
    }
    return byPath;
}

QList<Game> scanFiles(const QStringList& paths, const QHash<QString, Game>& existingGamesByPath,
                      const ScanHashing& hashing, const FolderIndex::Lister& mediaLister)
{
    const qsizetype total = paths.size();
    const qsizetype step = total >= 20 ? total / 20 : 1;
    const std::optional<QString> root = AppPrefs::romRootPath();
    MediaFolderCache media(mediaLister);

    std::vector<const Game*> games; // in the caller's map or in `built`
    games.reserve(total);
    std::deque<Game> built; // keeps its elements in place as it grows
    for (qsizetype k = 1; k <= total; ++k) {
        const QString& path = paths[k - 1];
        // A known, unchanged file keeps its record wherever it lies: one attribute read, no hashing.
        const auto known = existingGamesByPath.constFind(path);
        if (known != existingGamesByPath.constEnd() && hashing.isUnchanged(path))
            games.push_back(&*known);
        else if (auto game = buildGame(path, root, media, hashing))
            games.push_back(&built.emplace_back(std::move(*game)));

        if (k % step == 0 || k == total)
            postProgress(std::min(0.5 + 0.4 * static_cast<double>(k) / static_cast<double>(total), 0.9),
                         QStringLiteral("Elaborazione %1/%2 giochi...").arg(k).arg(total));
    }
    return uniqueSortedByTitle(games);
}

} // namespace ROMScanner
