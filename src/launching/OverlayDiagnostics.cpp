/*
 * Compares the game list with the "Overlay" folder under the ROM root and reports games without an
 * overlay, ".cfg" files that no game finds, and images lying among the ROMs. The first two reports
 * run the same resolver search from opposite sides and share one lazily filled cache of candidate
 * names per game. A leftover ".cfg" is paired with the nearest game title by a bounded edit
 * distance. The context carries the ROM root, folder lookup, lister and aliases, and without a ROM
 * root the reports come back empty. The asynchronous variants build aliases and context inside the
 * worker, then await the result.
 */
#include "launching/OverlayDiagnostics.h"

#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "launching/OverlaySystemFolders.h"
#include "launching/PerGameOverlayRule.h"

#include <QCollator>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace OverlayDiagnostics {
namespace {

// Entries must be lower case and without a dot, because they are compared with a lower-cased
// extension.
constexpr std::array<const char*, 4> imageExtensions{"png", "jpg", "jpeg", "bmp"};

// Takes the name by value because QString::remove edits in place. Just these three characters go,
// so "Pac-Man_2" becomes "PacMan2" while dots and brackets stay.
QString withoutSeparators(QString name)
{
    return name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
}

bool hasImageExtension(const QString& name)
{
    const QString extension = FileName::lowerExtension(name);
    return std::any_of(imageExtensions.begin(), imageExtensions.end(),
                       [&](const char* known) { return extension == QLatin1String(known); });
}

QString overlayRootOf(const QString& romRoot)
{
    return QDir::cleanPath(romRoot + QStringLiteral("/Overlay"));
}

// The folders directly inside the overlay root that stand for a per-game folder name.
QStringList systemFolders(const Context& context, const QString& overlayRoot, const QString& name)
{
    QStringList names =
        context.findSystemFolders ? context.findSystemFolders(overlayRoot, name) : QStringList();
    // With no finder, or nothing found, the name itself is used, so a returned path need not exist
    // on disk.
    if (names.isEmpty())
        names = {name};
    QStringList paths;
    for (const QString& folder : names)
        paths.append(overlayRoot + QLatin1Char('/') + folder);
    return paths;
}

// Listings come in whatever order the file system gives; sorted, every run reports alike.
std::optional<QList<FolderIndex::Entry>> sortedListing(const Context& context, const QString& folder)
{
    // None means there is no lister or the folder could not be listed, which callers skip; an
    // empty list is a folder without entries.
    auto listing = context.list ? context.list(folder) : std::nullopt;
    if (listing)
        std::stable_sort(listing->begin(), listing->end(),
                         [](const FolderIndex::Entry& a, const FolderIndex::Entry& b) {
                             return FolderIndex::codePointLess(a.name, b.name);
                         });
    return listing;
}

// The match-key index is built from the member `index`, not from the moved-from parameter. Members
// are initialised in declaration order, so `index` has to stay declared before `byMatchKey`.
struct SearchableIndex {
    OverlayResolver::OverlayIndex index;
    OverlayResolver::MatchKeyIndex byMatchKey;

    explicit SearchableIndex(OverlayResolver::OverlayIndex built)
        : index(std::move(built)), byMatchKey(OverlayResolver::matchKeyIndex(index))
    {
    }
    std::optional<QString> search(const QStringList& candidates) const
    {
        return OverlayResolver::searchForOverlay(candidates, index, byMatchKey);
    }
};

// Candidate names per game, worked out once however many folders are searched for them.
class Candidates {
  public:
    // Keeps references to the games and aliases, so both must outlive this object, and the game
    // list must not change, since results are stored by position in it.
    Candidates(const QList<Game>& games, const GameAliasManager& aliases)
        : m_games(games), m_aliases(aliases), m_names(games.size())
    {
    }
    const QStringList& of(qsizetype game)
    {
        // The vector gets its full size in the constructor and never grows, so the returned
        // reference stays valid while other games are looked up.
        std::optional<QStringList>& names = m_names[game];
        if (!names) {
            const Game& g = m_games[game];
            // The search compares lower-cased forms only, so one of each is enough and saves
            // lower-casing every candidate again for every folder searched.
            names = QStringList();
            QSet<QString> seen;
            for (const QString& name :
                 OverlayResolver::overlayCandidateNames(g.rom, g.system, g.titolo, m_aliases)) {
                const QString lower = name.toLower();
                if (!seen.contains(lower)) {
                    seen.insert(lower);
                    names->append(lower);
                }
            }
        }
        return *names;
    }

  private:
    const QList<Game>& m_games;
    const GameAliasManager& m_aliases;
    std::vector<std::optional<QStringList>> m_names;
};

// Each user-perceived character as one number; canonically equal characters get the same one.
class CharacterCodes {
  public:
    // Codes for characters that do not compose to one unit are handed out in order of appearance,
    // so two texts can be compared only when the same instance coded both.
    std::vector<int> of(const QString& text)
    {
        std::vector<int> codes;
        // CR is excluded because CR followed by LF forms a single character. The short path agrees
        // with the long one: "é" as U+00E9 gives 233 here, and "e" plus U+0301 composes to the
        // same 233 below.
        codes.reserve(text.size());
        // Below U+0300 (where combining marks begin) every code unit but CR is a character of its own.
        if (std::all_of(text.begin(), text.end(),
                        [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; })) {
            for (QChar c : text)
                codes.push_back(c.unicode());
            return codes;
        }
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        // The finder returns -1 past the last boundary, which ends the loop. Empty text has
        // already left through the branch above.
        for (qsizetype end = boundaries.toNextBoundary(); end > 0; end = boundaries.toNextBoundary()) {
            codes.push_back(code(text.mid(start, end - start)));
            start = end;
        }
        return codes;
    }

  private:
    int code(const QString& character)
    {
        const QString composed = character.normalized(QString::NormalizationForm_C);
        if (composed.size() == 1)
            return composed.at(0).unicode();
        // Above every code point, so never equal to a single-unit character.
        const auto known = m_others.constFind(composed);
        if (known != m_others.constEnd())
            return *known;
        // The table's size before the insert serves as the next number, so codes run 0x110000,
        // 0x110001 and so on without gaps, provided nothing is removed.
        const int next = firstOtherCode + int(m_others.size());
        m_others.insert(composed, next);
        return next;
    }

    static constexpr int firstOtherCode = 0x110000;
    QHash<QString, int> m_others;
};

// The edit distance, computed row by row with two rows, when it is at most `limit`; otherwise
// limit + 1. Only cells within `limit` of the diagonal can hold a distance that small, so each row
// stops there, and the whole computation stops once a row holds nothing that small.
class BoundedDistance {
  public:
    // For "cat" and "cart" with limit 1, the rows keep a minimum of 0 until "t" meets "r", and the
    // last cell gives 1. With limit 0 the lengths alone differ too much, so 1, meaning "over",
    // comes back at once.
    int operator()(const std::vector<int>& a, const std::vector<int>& b, int limit)
    {
        const int n = int(a.size());
        const int m = int(b.size());
        const int over = limit + 1;
        // Each unit of length difference costs at least one insertion or deletion, so such a pair
        // cannot come within the limit. The check also guarantees that the last cell lies inside
        // the band.
        if (limit < 0 || std::abs(n - m) > limit)
            return over;
        // The buffers are kept between calls to save allocations, so leftovers of the previous
        // pair must be cleared here.
        m_previous.assign(m + 1, over);
        m_current.assign(m + 1, over);
        // The first row is the cost of building b's prefixes from nothing; cells beyond the limit
        // stay at `over`.
        for (int j = 0; j <= std::min(m, limit); ++j)
            m_previous[j] = j;
        for (int i = 1; i <= n; ++i) {
            const int first = std::max(1, i - limit);
            const int last = std::min(m, i + limit);
            // The cell left of the band is read by the first step of the inner loop. While the
            // band touches column 0 it holds the cost of deleting i characters; later it must be
            // `over`, or a value from two rows earlier would leak in.
            m_current[first - 1] = first == 1 ? std::min(i, over) : over;
            int rowMinimum = m_current[first - 1];
            for (int j = first; j <= last; ++j) {
                const int substitution = m_previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
                // Capping at `over` keeps cells outside the limit from growing; their exact size
                // does not matter.
                m_current[j] = std::min({m_previous[j] + 1, m_current[j - 1] + 1, substitution, over});
                rowMinimum = std::min(rowMinimum, m_current[j]);
            }
            // The next row reaches one column further and reads this cell as its upper neighbour,
            // so it needs a defined value.
            if (last < m)
                m_current[last + 1] = over;
            // A later row's minimum cannot be smaller than this one's, so the distance can no
            // longer come back within the limit.
            if (rowMinimum > limit)
                return over;
            std::swap(m_previous, m_current);
        }
        // After the last swap the finished row is in m_previous. When `a` is empty the loop does
        // not run and this is the initial row's value, the length of b.
        return m_previous[m];
    }

  private:
    std::vector<int> m_previous;
    std::vector<int> m_current;
};

// Applied to titles and file names alike, so "Pac-Man" and "pac_man" are at distance 0.
QString normalizedForDistance(const QString& name)
{
    return withoutSeparators(name).toLower();
}

// The games' titles prepared once for many look-ups.
class TitleMatcher {
  public:
    void add(const QString& title)
    {
        std::vector<int> codes = m_codes.of(normalizedForDistance(title));
        // A title made only of separators would have a distance equal to the other name's length,
        // and so would falsely match any name of up to three characters at limit 3.
        if (!codes.empty())
            m_titles.push_back({title, std::move(codes)});
    }

    std::optional<QString> closest(const QString& name, int maxDistance)
    {
        const std::vector<int> wanted = m_codes.of(normalizedForDistance(name));
        if (wanted.empty() || maxDistance < 0)
            return std::nullopt;
        // Starts one above the permitted maximum, so a title at exactly maxDistance still wins.
        int best = maxDistance + 1;
        const QString* winner = nullptr;
        for (const Title& title : m_titles) {
            // Only a strictly smaller distance replaces the winner, so among equals the first stays.
            const int distance = m_distance(wanted, title.codes, best - 1);
            // The limit passed was best - 1, so a title that is no improvement returns exactly
            // `best`. After a hit at distance 2, for example, the next titles are computed with
            // limit 1 and give up sooner.
            if (distance < best) {
                best = distance;
                winner = &title.title;
                // Nothing can beat 0, and going on would pass a negative limit.
                if (best == 0)
                    break;
            }
        }
        return winner ? std::optional<QString>(*winner) : std::nullopt;
    }

  private:
    struct Title {
        QString title;
        std::vector<int> codes;
    };
    CharacterCodes m_codes;
    BoundedDistance m_distance;
    std::vector<Title> m_titles;
};

// A stable sort under the current locale's case-insensitive order, field by field.
template <typename Item, typename... Fields> void sortLocalized(QList<Item>& items, Fields... fields)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        // A later field decides only when the earlier ones compare equal. Items equal in all
        // fields keep their previous order, so the order in which a report was filled still shows.
        for (auto field : {fields...}) {
            const int order = collator.compare(a.*field, b.*field);
            if (order != 0)
                return order < 0;
        }
        return false;
    });
}

// Requires a ROM root, which the callers check. Games whose system is not eligible for overlays
// are left out rather than reported as missing.
QList<MissingOverlayGame> missingOverlays(const QList<Game>& games, const Context& context,
                                          Candidates& candidates)
{
    // The two lists run in parallel: if games 0 and 2 are eligible, `kept` is {0, 2} and
    // subfolders[1] belongs to games[2]. Candidates are looked up by the game's position, not by
    // k.
    QList<qsizetype> kept;
    QList<std::optional<QString>> subfolders;
    for (qsizetype i = 0; i < games.size(); ++i) {
        const OverlayResolver::Eligibility eligibility = OverlayResolver::overlayEligibility(games[i].system);
        if (eligibility.allowed) {
            kept.append(i);
            subfolders.append(eligibility.gameSearchSubfolder);
        }
    }
    // Leaves before the index of the overlay tree is built, which would serve no game.
    if (kept.isEmpty())
        return {};

    const QString overlayRoot = overlayRootOf(*context.romRoot);
    const SearchableIndex wholeTree(OverlayResolver::overlayCfgIndex(overlayRoot));
    QHash<QString, std::shared_ptr<const SearchableIndex>> bySubfolder;

    QList<MissingOverlayGame> missing;
    for (qsizetype k = 0; k < kept.size(); ++k) {
        const SearchableIndex* index = &wholeTree;
        if (const std::optional<QString>& subfolder = subfolders[k]) {
            // Games sharing a subfolder share one index, built when the first of them needs it. A
            // game without a subfolder is searched for in the whole tree.
            auto& group = bySubfolder[*subfolder];
            if (!group)
                group = std::make_shared<const SearchableIndex>(
                    OverlayResolver::mergedOverlayCfgIndex(systemFolders(context, overlayRoot, *subfolder)));
            index = group.get();
        }
        const Game& game = games[kept[k]];
        if (!index->search(candidates.of(kept[k])))
            missing.append({game.system, game.titolo});
    }
    sortLocalized(missing, &MissingOverlayGame::system, &MissingOverlayGame::title);
    return missing;
}

// Works rule by rule: gathers the games a rule matches, then lists the ".cfg" files directly in
// each of its folders that none of those games' searches returned. Requires a ROM root, like the
// report of missing overlays.
QList<UnmatchedOverlay> unmatchedOverlays(const QList<Game>& games, const Context& context,
                                          Candidates& candidates)
{
    const QString overlayRoot = overlayRootOf(*context.romRoot);
    // Lower-cased once here, since every rule tests every game's system.
    QList<QString> lowerSystems;
    for (const Game& game : games)
        lowerSystems.append(game.system.toLower());

    QList<UnmatchedOverlay> unmatched;
    for (const PerGameOverlayRule& row : PerGameOverlayRule::inReportOrder()) {
        const QString rowFolder = row.folder();
        QList<qsizetype> rowGames;
        for (qsizetype i = 0; i < games.size(); ++i) {
            if (row.matches(lowerSystems[i]))
                rowGames.append(i);
        }
        // Filled at the first unmatched file and reused for the rule's other folders, so a rule
        // whose files are all matched prepares no titles.
        std::optional<TitleMatcher> titles;

        for (const QString& folder : systemFolders(context, overlayRoot, rowFolder)) {
            // The folder may be just the rule's own name, returned when the lookup found nothing.
            if (!QFileInfo(folder).isDir())
                continue;
            const auto listing = sortedListing(context, folder);
            if (!listing)
                continue;
            QStringList cfgFiles;
            for (const FolderIndex::Entry& entry : *listing) {
                if (!entry.isDirectory && FileName::lowerExtension(entry.name) == QLatin1String("cfg"))
                    cfgFiles.append(entry.name);
            }
            // Files of a system without games are not reported at all.
            if (cfgFiles.isEmpty() || rowGames.isEmpty())
                continue;

            const SearchableIndex index(OverlayResolver::overlayCfgIndex(folder));
            // Holds cleaned paths as exact strings, to be compared with the absolute path of each
            // listed file. Several games may find the same file, which the set absorbs.
            QSet<QString> matched;
            for (qsizetype game : rowGames) {
                if (const auto found = index.search(candidates.of(game)))
                    matched.insert(QDir::cleanPath(*found));
            }
            for (const QString& fileName : cfgFiles) {
                if (matched.contains(QFileInfo(folder + QLatin1Char('/') + fileName).absoluteFilePath()))
                    continue;
                if (!titles) {
                    titles.emplace();
                    for (qsizetype game : rowGames)
                        titles->add(games[game].titolo);
                }
                // The suggestion allows up to three edits: "Galga.cfg" suggests "Galaga" at
                // distance 1. With no title that near, the file is still reported, without a
                // suggestion.
                unmatched.append(
                    {rowFolder, fileName, titles->closest(FileName::withoutExtension(fileName), 3)});
            }
        }
    }
    sortLocalized(unmatched, &UnmatchedOverlay::fileName);
    return unmatched;
}

} // namespace

// The context keeps a pointer to the aliases, so they must outlive it; do not pass a temporary.
Context currentContext(const GameAliasManager& aliases)
{
    return {AppPrefs::romRootPath(), OverlaySystemFolders::find, FolderIndex::listFolder, &aliases};
}

QList<MissingOverlayGame> findGamesMissingOverlays(const QList<Game>& games, const Context& context)
{
    if (!context.romRoot || !context.aliases)
        return {};
    Candidates candidates(games, *context.aliases);
    return missingOverlays(games, context, candidates);
}

QList<UnmatchedOverlay> findUnmatchedOverlays(const QList<Game>& games, const Context& context)
{
    if (!context.romRoot || !context.aliases)
        return {};
    Candidates candidates(games, *context.aliases);
    return unmatchedOverlays(games, context, candidates);
}

// Needs the aliases as well as the ROM root, although the search for stray images alone gets by
// with the root.
Reports allReports(const QList<Game>& games, const Context& context)
{
    if (!context.romRoot || !context.aliases)
        return {};
    // Both overlay reports search with the same candidate names: work them out once.
    Candidates candidates(games, *context.aliases);
    return {missingOverlays(games, context, candidates), unmatchedOverlays(games, context, candidates),
            findStrayOverlayImages(games, context)};
}

// Looks in the folders named after each ROM's parent folder, directly under the ROM root and
// without descending further. Hidden files and folders that cannot be listed are skipped.
QList<StrayImage> findStrayOverlayImages(const QList<Game>& games, const Context& context)
{
    if (!context.romRoot)
        return {};
    QStringList folderNames;
    QSet<QString> seen;
    for (const Game& game : games) {
        // For "roms/nes/Game.zip" the parent is "roms/nes" and the name "nes". A path without a
        // slash gives an empty name, which the loop below drops.
        const qsizetype slash = game.rom.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash < 0 ? QString() : game.rom.left(slash);
        const QString name = parent.mid(parent.lastIndexOf(QLatin1Char('/')) + 1);
        if (!seen.contains(name)) {
            seen.insert(name);
            folderNames.append(name);
        }
    }

    QList<StrayImage> stray;
    for (const QString& name : folderNames) {
        // A name that would lead anywhere but a folder inside the ROM root is no ROM folder.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const auto listing = sortedListing(context, *context.romRoot + QLatin1Char('/') + name);
        if (!listing)
            continue;
        for (const FolderIndex::Entry& entry : *listing) {
            if (!entry.isDirectory && !entry.name.startsWith(QLatin1Char('.')) &&
                hasImageExtension(entry.name))
                stray.append({name, entry.name});
        }
    }
    sortLocalized(stray, &StrayImage::fileName);
    return stray;
}

// The aliases are created inside the task and live until the reports are done, which the pointer
// in the context relies on. The games are moved in, so the worker does not depend on the caller's
// list.
QCoro::Task<Reports> allReportsAsync(QList<Game> games)
{
    // The future is made before the await: GCC destroys the temporaries of a co_await operand twice.
    const QFuture<Reports> reports = QtConcurrent::run([games = std::move(games)] {
        const GameAliasManager aliases;
        return allReports(games, currentContext(aliases));
    });
    co_return co_await reports;
}

GroupedReports grouped(const Reports& reports)
{
    return {groupedBySystem(reports.missing), groupedBySystem(reports.unmatched),
            groupedBySystem(reports.stray)};
}

// Grouping also runs on the worker, leaving nothing but the hand-over to the awaiting side. The
// pool is not owned here.
QCoro::Task<GroupedReports> groupedReportsAsync(QList<Game> games, QThreadPool* pool)
{
    const QFuture<GroupedReports> reports = QtConcurrent::run(pool, [games = std::move(games)] {
        const GameAliasManager aliases;
        return grouped(allReports(games, currentContext(aliases)));
    });
    co_return co_await reports;
}

// A system can match several rules, giving several folders in report order; none matching gives an
// empty list.
QStringList perGameFolders(const QString& system)
{
    const QString lower = system.toLower();
    QStringList folders;
    for (const PerGameOverlayRule& row : PerGameOverlayRule::inReportOrder()) {
        if (row.matches(lower))
            folders.append(row.folder());
    }
    return folders;
}

// Titles are prepared anew on each call, and among equally close ones the earliest game's title
// wins. A negative maxDistance gives none.
std::optional<QString> closestTitle(const QString& name, const QList<Game>& games, int maxDistance)
{
    TitleMatcher titles;
    for (const Game& game : games)
        titles.add(game.titolo);
    return titles.closest(name, maxDistance);
}

// Compares the texts as they are, with case and separators counting. The distance cannot exceed
// the longer length, so with that as the limit the result is exact.
int levenshtein(const QString& a, const QString& b)
{
    CharacterCodes codes;
    const std::vector<int> first = codes.of(a);
    const std::vector<int> second = codes.of(b);
    return BoundedDistance()(first, second, int(std::max(first.size(), second.size())));
}

} // namespace OverlayDiagnostics
