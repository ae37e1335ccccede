/*
 * Works out which games the browser lists and in what order, passing rows from step to step
 * instead of copying games. In displayedGames an AI list is returned at once; otherwise search
 * matches or a console's games become the base, which is filtered and then sorted. A row is a
 * position in both the games list and the index, so the two must hold the same library in the same
 * order. Nothing is kept between calls.
 */
#include "ui/browser/BrowserRules.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

qint64 lastOpenedMs(const Game& game)
{
    // A game with no opening date gets the smallest value, so it comes last when the newest date
    // is first.
    return game.lastOpened ? game.lastOpened->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// The title orders, favourites first in the default one. A long list in library order is
// picked out of the index's title order; any other is sorted by title rank.
Rows byTitle(const LibrarySearchIndex& index, Rows rows, LibrarySortOption option)
{
    const bool favouritesFirst = option == LibrarySortOption::defaultOrder;
    const bool descending = option == LibrarySortOption::titleZA;
    // True only for strictly rising rows: 3, 5, 9 passes, while 3, 5, 5 does not. The walk below
    // marks rows in a bitmap, which would drop duplicates and forget the incoming order of equal
    // titles, so other lists must be sorted.
    const bool inListOrder =
        std::adjacent_find(rows.cbegin(), rows.cend(), std::greater_equal<>()) == rows.cend();
    // The walk visits the whole index however few rows are listed, so short lists are sorted
    // instead. With 1600 entries, 99 rows are sorted (1584 < 1600) and 100 rows are walked.
    if (!inListOrder || rows.size() * 16 < index.size()) {
        std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
            if (favouritesFirst) {
                const bool favA = index.entry(a).favorite;
                const bool favB = index.entry(b).favorite;
                if (favA != favB)
                    return favA;
            }
            return descending ? index.titleRank(a) > index.titleRank(b)
                              : index.titleRank(a) < index.titleRank(b);
        });
        return rows;
    }
    // Rows are used as subscripts here, so each must be below index.size().
    std::vector<bool> listed(std::size_t(index.size()), false);
    for (qsizetype row : std::as_const(rows))
        listed[std::size_t(row)] = true;
    Rows favourites;
    Rows others;
    others.reserve(rows.size());
    const auto take = [&](qsizetype row) {
        if (listed[std::size_t(row)])
            (favouritesFirst && index.entry(row).favorite ? favourites : others).append(row);
    };
    const std::vector<qsizetype>& order = index.titleOrder();
    if (!descending) {
        for (qsizetype row : order)
            take(row);
    } else {
        // Titles from last to first; equal titles still in list order.
        for (std::size_t end = order.size(); end > 0;) {
            // For ranks 0, 1, 1, 2 the runs taken are position 3, then 1 and 2, then 0. A plain
            // backward walk would turn the equal pair round and differ from the stable sort above.
            std::size_t begin = end - 1;
            while (begin > 0 && index.titleRank(order[begin - 1]) == index.titleRank(order[end - 1]))
                --begin;
            for (std::size_t k = begin; k < end; ++k)
                take(order[k]);
            end = begin;
        }
    }
    if (favourites.isEmpty())
        return others;
    favourites.append(others);
    return favourites;
}

} // namespace

double starValue(const Game& game)
{
    // A score of 33 gives 8.25, rounded to 8, so 4 stars; 34 gives 8.5, rounded to 9, so 4.5
    // stars. The vote is halved without rounding.
    const double tenPoint =
        game.famitsuScore ? std::round(double(*game.famitsuScore) / 4.0) : double(game.voto);
    return tenPoint * 0.5;
}

Rows searchMatches(const LibrarySearchIndex& index, const QString& needle)
{
    return index.matchingRows(needle);
}

Rows consoleGames(const QList<Game>& games, const LibrarySearchIndex& index,
                  const std::optional<ConsoleType>& console, bool hasROMRoot)
{
    Rows rows;
    rows.reserve(games.size());
    for (qsizetype i = 0; i < games.size(); ++i) {
        const Game& game = games.at(i);
        // Every game stays when no console is chosen, and also when a system is chosen but there
        // is no ROM root. The recent view needs both an open count above zero and a date.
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
    if (!filters.isActive())
        return rows;
    Rows kept;
    kept.reserve(rows.size());
    for (qsizetype row : rows) {
        const Game& game = games.at(row);
        // A missing genre compares as an empty string. The trimming matches availableGenres, so a
        // genre offered there finds its games here.
        if (filters.genre && game.genere.value_or(QString()).trimmed() != *filters.genre)
            continue;
        if (filters.year && game.anno != *filters.year)
            continue;
        // A minimum of 4 stars keeps a score of 30 (7.5 rounds to 8) and drops 29 (7.25 rounds to
        // 7, so 3.5 stars). A minimum of 0 drops nothing.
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
    const auto sortBy = [&rows](auto less) { std::stable_sort(rows.begin(), rows.end(), less); };
    switch (option.value()) {
    case LibrarySortOption::defaultOrder:
    case LibrarySortOption::titleAZ:
    case LibrarySortOption::titleZA:
        return byTitle(index, std::move(rows), option);
    case LibrarySortOption::yearNewest:
        sortBy([&](qsizetype a, qsizetype b) { return games.at(a).anno > games.at(b).anno; });
        break;
    case LibrarySortOption::yearOldest:
        sortBy([&](qsizetype a, qsizetype b) { return games.at(a).anno < games.at(b).anno; });
        break;
    case LibrarySortOption::ratingHighest:
        // Unlike the star filter, both rating orders look at the score alone, so a game with only
        // a vote counts as unrated.
        sortBy([&](qsizetype a, qsizetype b) {
            return games.at(a).famitsuScore.value_or(-1) > games.at(b).famitsuScore.value_or(-1);
        });
        break;
    case LibrarySortOption::ratingLowest: {
        // The largest value puts unrated games last here too, where -1 would put them first.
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

Rows aiGames(const LibrarySearchIndex& index, const QList<QUuid>& ids)
{
    Rows rows;
    QSet<qsizetype> seen;
    for (const QUuid& id : ids) {
        const qsizetype row = index.indexOf(id);
        // A negative row means the index has no game for the id, so it is left out.
        if (row >= 0 && !seen.contains(row)) {
            seen.insert(row);
            rows.append(row);
        }
    }
    return rows;
}

bool listsSearchMatches(const QString& searchQuery, const std::optional<QList<QUuid>>& aiGameIDs)
{
    return !aiGameIDs && !LibrarySearchIndex::needle(searchQuery).isEmpty();
}

Rows displayedGames(const QList<Game>& games, const LibrarySearchIndex& index, const DisplayInputs& inputs)
{
    // The AI list keeps its own order: search, console, filters and sort are all passed over.
    if (inputs.aiGameIDs)
        return aiGames(index, *inputs.aiGameIDs);
    const QString needle = LibrarySearchIndex::needle(inputs.searchQuery);
    Rows base;
    if (!needle.isEmpty()) {
        // Matches handed in are used without a check against the needle, so they must belong to
        // this query and this index.
        base = inputs.searchMatches ? *inputs.searchMatches : searchMatches(index, needle);
    } else {
        base = consoleGames(games, index, inputs.console, inputs.hasROMRoot);
        // The cut to the limit comes before the filters and the chosen sort. If only 3 of the 10
        // latest games pass a filter, 3 are listed; older games do not fill the gap.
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
        // Years of zero or below are not offered as a choice.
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
    // One pass merges the system bits of all entries, so each system then needs a single mask test
    // rather than its own search through the library.
    quint32 present = 0;
    for (qsizetype i = 0; i < index.size(); ++i)
        present |= index.entry(i).systems;
    for (ConsoleType console : ConsoleType::allCases())
        if (present & LibrarySearchIndex::bit(console))
            systems.append(console);
    return systems;
}

std::optional<QUuid> selectFirstIfNeeded(const std::optional<QUuid>& selected, const QList<Game>& games,
                                         const Rows& displayed)
{
    if (selected)
        for (qsizetype row : displayed)
            if (games.at(row).id == *selected)
                return selected;
    // An empty list clears the selection, even one that was set before.
    if (displayed.isEmpty())
        return std::nullopt;
    return games.at(displayed.first()).id;
}

} // namespace BrowserRules
