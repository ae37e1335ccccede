/*
 * Decides which games the browser lists and in which order, through functions that keep no state
 * and pass rows, the positions of games in the library's list. displayedGames runs the whole
 * chain: a given list of ids wins outright, otherwise the search matches or the console's games
 * are taken, filtered and then sorted. The other functions work out the choices of the filters and
 * the selection. The game list and the search index must describe the same games in the same
 * order, because one row number is used in both.
 */
#include "ui/library/BrowserRules.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace BrowserRules {

namespace {

bool isFavorite(const Game& game)
{
    return game.favorite.value_or(false);
}

bool wasOpened(const Game& game)
{
    return game.openCount.value_or(0) > 0;
}

// A game that was never opened gets the smallest possible time, so it comes last when the newest
// goes first.
qint64 lastOpenedMs(const Game& game)
{
    return game.lastOpened ? game.lastOpened->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

// Half stars out of a ten-point score: a famitsuScore of 34 gives 8.5, which rounds to 9 and so
// 4.5 stars. Without that score voto is taken as the ten-point value, so 7 gives 3.5.
double starValue(const Game& game)
{
    const double tenPoint =
        game.famitsuScore ? std::round(double(*game.famitsuScore) / 4.0) : double(game.voto);
    return tenPoint * 0.5;
}

Rows searchMatches(const LibrarySearchIndex& index, const QString& needle)
{
    return index.matchingRows(needle);
}

// Favorites and recently played depend on the game alone, so they are tested first and work
// without a ROM root. With no console, or with another console but no ROM root, every game is
// kept. The rows come out in library order.
Rows consoleGames(const QList<Game>& games, const LibrarySearchIndex& index,
                  const std::optional<ConsoleType>& console, bool hasROMRoot)
{
    Rows rows;
    rows.reserve(games.size());
    for (qsizetype i = 0; i < games.size(); ++i) {
        const Game& game = games.at(i);
        bool keep = true;
        if (console == ConsoleType::favorites)
            keep = isFavorite(game);
        else if (console == ConsoleType::recentlyPlayed)
            keep = wasOpened(game) && game.lastOpened.has_value();
        else if (console && hasROMRoot)
            keep = index.belongs(i, *console);
        if (keep)
            rows.append(i);
    }
    return rows;
}

Rows applyFilters(const QList<Game>& games, const Rows& rows, const BrowserFilters& filters)
{
    Rows kept;
    kept.reserve(rows.size());
    for (qsizetype row : rows) {
        const Game& game = games.at(row);
        // Only the game's genre is trimmed, which fits the choices from availableGenres, as those
        // are trimmed already.
        if (filters.genre && game.genere.value_or(QString()).trimmed() != *filters.genre)
            continue;
        if (filters.year && game.anno != *filters.year)
            continue;
        // A minimum of 0 switches this filter off. With a minimum of 4, a score of 30 passes (7.5
        // rounds to 8, so 4.0 stars) and 29 does not (7.25 rounds to 7, so 3.5).
        if (filters.minRatingStars > 0 && starValue(game) < filters.minRatingStars)
            continue;
        if (filters.onlyCompleted && !game.completato.value_or(false))
            continue;
        kept.append(row);
    }
    return kept;
}

Rows sortGames(const QList<Game>& games, const LibrarySearchIndex& index, Rows rows, LibrarySortOption option)
{
    const auto title = [&index](qsizetype row) -> const QCollatorSortKey& {
        return index.entry(row).titleKey;
    };
    // The sort is stable, so games that compare equal, such as those of one year, keep the order
    // in which the rows came in.
    const auto sortBy = [&rows](auto less) { std::stable_sort(rows.begin(), rows.end(), less); };
    switch (option.value()) {
    case LibrarySortOption::defaultOrder:
        sortBy([&](qsizetype a, qsizetype b) {
            // Favorites form a first group; the title decides only within each group.
            const bool favA = isFavorite(games.at(a));
            const bool favB = isFavorite(games.at(b));
            if (favA != favB)
                return favA;
            return title(a).compare(title(b)) < 0;
        });
        break;
    case LibrarySortOption::titleAZ:
        sortBy([&](qsizetype a, qsizetype b) { return title(a).compare(title(b)) < 0; });
        break;
    case LibrarySortOption::titleZA:
        sortBy([&](qsizetype a, qsizetype b) { return title(a).compare(title(b)) > 0; });
        break;
    case LibrarySortOption::yearNewest:
        sortBy([&](qsizetype a, qsizetype b) { return games.at(a).anno > games.at(b).anno; });
        break;
    case LibrarySortOption::yearOldest:
        sortBy([&](qsizetype a, qsizetype b) { return games.at(a).anno < games.at(b).anno; });
        break;
    case LibrarySortOption::ratingHighest:
        // A missing score counts as -1, below any score from 0 up, so unrated games end last.
        sortBy([&](qsizetype a, qsizetype b) {
            return games.at(a).famitsuScore.value_or(-1) > games.at(b).famitsuScore.value_or(-1);
        });
        break;
    case LibrarySortOption::ratingLowest: {
        // Going upwards, the missing score has to be the largest value instead, or unrated games
        // would lead the list.
        constexpr qint64 unrated = std::numeric_limits<qint64>::max();
        sortBy([&](qsizetype a, qsizetype b) {
            return games.at(a).famitsuScore.value_or(unrated) < games.at(b).famitsuScore.value_or(unrated);
        });
        break;
    }
    case LibrarySortOption::lastPlayed:
        sortBy(
            [&](qsizetype a, qsizetype b) { return lastOpenedMs(games.at(a)) > lastOpenedMs(games.at(b)); });
        break;
    case LibrarySortOption::mostPlayed:
        sortBy([&](qsizetype a, qsizetype b) {
            return games.at(a).openCount.value_or(0) > games.at(b).openCount.value_or(0);
        });
        break;
    }
    return rows;
}

// Keeps the order of the ids, which is why nothing sorts these rows later. Ids the index does not
// know and repeated ids are dropped.
Rows aiGames(const LibrarySearchIndex& index, const QList<QUuid>& ids)
{
    Rows rows;
    QSet<qsizetype> seen;
    for (const QUuid& id : ids) {
        const qsizetype row = index.indexOf(id);
        if (row >= 0 && !seen.contains(row)) {
            seen.insert(row);
            rows.append(row);
        }
    }
    return rows;
}

Rows displayedGames(const QList<Game>& games, const LibrarySearchIndex& index, const DisplayInputs& inputs)
{
    // A list that is set but empty still wins and shows no games. Search, filters and sort option
    // do not apply to it.
    if (inputs.aiGameIDs)
        return aiGames(index, *inputs.aiGameIDs);
    const QString needle = LibrarySearchIndex::needle(inputs.searchQuery);
    Rows base;
    if (!needle.isEmpty()) {
        // A search replaces the console's rows instead of narrowing them. Matches handed in are
        // used as they are, so they must belong to this same query.
        base = inputs.searchMatches ? *inputs.searchMatches : searchMatches(index, needle);
    } else {
        base = consoleGames(games, index, inputs.console, inputs.hasROMRoot);
        // The cut to the latest games comes before the filters, so a filter narrows the recent
        // games and does not fill the gaps with older ones. The chosen sort then orders what is
        // left.
        if (inputs.console == ConsoleType::recentlyPlayed) {
            base = sortGames(games, index, base, LibrarySortOption::lastPlayed);
            if (base.size() > recentLimit)
                base.resize(recentLimit);
        }
    }
    return sortGames(games, index, applyFilters(games, base, inputs.filters), inputs.sort);
}

QStringList availableGenres(const QList<Game>& games, const Rows& rows)
{
    QSet<QString> seen;
    QStringList genres;
    for (qsizetype row : rows) {
        const Game& game = games.at(row);
        if (!game.genere)
            continue;
        const QString genre = game.genere->trimmed();
        if (!genre.isEmpty() && !seen.contains(genre)) {
            seen.insert(genre);
            genres.append(genre);
        }
    }
    std::sort(genres.begin(), genres.end());
    return genres;
}

QList<qint64> availableYears(const QList<Game>& games, const Rows& rows)
{
    QSet<qint64> seen;
    QList<qint64> years;
    for (qsizetype row : rows) {
        const qint64 year = games.at(row).anno;
        // A year of 0 or less is not offered as a choice.
        if (year > 0 && !seen.contains(year)) {
            seen.insert(year);
            years.append(year);
        }
    }
    std::sort(years.begin(), years.end(), std::greater<>());
    return years;
}

QList<ConsoleType> availableSystems(const LibrarySearchIndex& index, bool hasROMRoot)
{
    QList<ConsoleType> systems;
    if (!hasROMRoot)
        return systems;
    // Collects the system bits of all entries in one pass, so each console then needs a single
    // test and the result follows the order of allCases.
    quint32 present = 0;
    for (qsizetype i = 0; i < index.size(); ++i)
        present |= index.entry(i).systems;
    for (ConsoleType console : ConsoleType::allCases())
        if (present & LibrarySearchIndex::bit(console))
            systems.append(console);
    return systems;
}

// Keeps the selection while its game is still displayed, otherwise moves it to the first row, or
// to nothing when the list is empty.
std::optional<QUuid> selectFirstIfNeeded(const std::optional<QUuid>& selected, const QList<Game>& games,
                                         const Rows& displayed)
{
    if (selected)
        for (qsizetype row : displayed)
            if (games.at(row).id == *selected)
                return selected;
    if (displayed.isEmpty())
        return std::nullopt;
    return games.at(displayed.first()).id;
}

} // namespace BrowserRules
