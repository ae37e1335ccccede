#pragma once

#include "core/ConsoleType.h"
#include "core/Game.h"
#include "ui/browser/BrowserFilters.h"
#include "ui/browser/LibrarySearchIndex.h"
#include "ui/browser/LibrarySortOption.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// The game browser's rules over the library list and its index. Lists of games are positions
// in the library list, in display order.
namespace BrowserRules {

using Rows = QList<qsizetype>;

// What decides the displayed list besides the library.
struct DisplayInputs {
    std::optional<ConsoleType> console;
    QString searchQuery;
    std::optional<QList<QUuid>> aiGameIDs;
    LibrarySortOption sort = LibrarySortOption::defaultOrder;
    BrowserFilters filters;
    bool hasROMRoot = true;
    // The whole library's matches of the search query when already found (the top bar's
    // count reads the same pass).
    std::optional<Rows> searchMatches;
};

// How many recently played games the browser lists.
inline constexpr qsizetype recentLimit = 10;

// Stars from a score of 40 (halves away from zero), else from the ten-point vote.
double starValue(const Game& game);

// Library order: the games matching the needle in any of their 14 fields.
Rows searchMatches(const LibrarySearchIndex& index, const QString& needle);
// The games of a system view: favourites, recently opened, or a system's games by folder.
Rows consoleGames(const QList<Game>& games, const LibrarySearchIndex& index,
                  const std::optional<ConsoleType>& console, bool hasROMRoot);
Rows applyFilters(const QList<Game>& games, const Rows& rows, const BrowserFilters& filters);
// Stable: games that compare equal keep their order.
Rows sortGames(const QList<Game>& games, const LibrarySearchIndex& index, Rows rows,
               LibrarySortOption option);
Rows displayedGames(const QList<Game>& games, const LibrarySearchIndex& index, const DisplayInputs& inputs);
// Whether the displayed list is the search's matches: a query with more than blanks, and no AI
// list, which sets the search aside.
bool listsSearchMatches(const QString& searchQuery, const std::optional<QList<QUuid>>& aiGameIDs);
// The games of the AI list in its order; an id named twice shows once, at its first position.
Rows aiGames(const LibrarySearchIndex& index, const QList<QUuid>& ids);

QStringList availableGenres(const QList<Game>& games, const Rows& rows);
QList<qint64> availableYears(const QList<Game>& games, const Rows& rows);
// Systems holding at least one game, in catalogue order; none without a ROM root.
QList<ConsoleType> availableSystems(const LibrarySearchIndex& index, bool hasROMRoot);

// The selection after the list changed: kept when still listed, else the first listed game.
std::optional<QUuid> selectFirstIfNeeded(const std::optional<QUuid>& selected, const QList<Game>& games,
                                         const Rows& displayed);

} // namespace BrowserRules
