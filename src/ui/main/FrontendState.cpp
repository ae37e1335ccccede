/*
 * Keeps two derived lists, the available systems and the rows matching the search, and announces
 * their changes by signal. A change of the index refreshes both, a change of the cached systems
 * only the first, and a new search text only the second. Matches are kept as row numbers into the
 * indexer's games and sorted when the games are first asked for. Between appear() and disappear()
 * the controller's signals also move the selection and hand the focus zone to the games.
 */
#include "ui/main/FrontendState.h"

#include "core/AppLog.h"
#include "library/GameLibraryManager.h"
#include "ui/browser/BrowserRules.h"
#include "ui/browser/LibraryIndexer.h"

#include <QCollator>

#include <algorithm>

FrontendState::FrontendState(GameLibraryManager& library, LibraryIndexer& indexer,
                             GameControllerManager& controller, QObject* parent)
    : QObject(parent), m_library(library), m_indexer(indexer), m_controller(controller)
{
    // The rows point into the indexer's games, so they must be found anew whenever the index
    // changes.
    connect(&m_indexer, &LibraryIndexer::changed, this, [this] {
        recomputeConsoles();
        recomputeVisible();
    });
    connect(&m_library, &GameLibraryManager::cachedAvailableConsolesChanged, this,
            &FrontendState::recomputeConsoles);
    recomputeConsoles();
}

// Setting the same value emits nothing, so a listener may set it back without a loop. The value is
// not checked against the available systems.
void FrontendState::setSelectedConsole(const std::optional<ConsoleType>& console)
{
    if (console == m_selectedConsole)
        return;
    m_selectedConsole = console;
    emit selectedConsoleChanged();
}

void FrontendState::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    recomputeVisible();
}

// The sorted order replaces m_visibleRows and stays until recomputeVisible() clears the flag, so
// repeated calls sort once. This is why a const method writes to mutable members.
QList<Game> FrontendState::visibleGames() const
{
    if (!m_visibleSorted) {
        // Ordered on demand: a keystroke needs only the count.
        m_visibleRows = BrowserRules::sortGames(m_indexer.games(), m_indexer.index(), m_visibleRows,
                                                LibrarySortOption::defaultOrder);
        m_visibleSorted = true;
    }
    QList<Game> games;
    games.reserve(m_visibleRows.size());
    for (qsizetype row : m_visibleRows)
        games.append(m_indexer.games().at(row));
    return games;
}

void FrontendState::appear()
{
    // Drops connections left by an earlier appear(); with two sets, one press would move the
    // selection two systems.
    disappear();
    const QString selected = m_selectedConsole ? m_selectedConsole->displayName() : QStringLiteral("nil");
    consoleLine(QStringLiteral("\n📺 ContentView mainContent.onAppear (Frontend Mode)"));
    consoleLine(QStringLiteral("   - availableConsoles.count: %1").arg(m_availableConsoles.size()));
    consoleLine(QStringLiteral("   - selectedConsole: ") + selected);
    consoleLine(QStringLiteral("   - libraryManager.games.count: %1").arg(m_library.games().size()));
    consoleLine(QStringLiteral("   - isCacheWarm: ") +
                (m_library.isCacheWarm() ? QStringLiteral("true") : QStringLiteral("false")));
    // An existing choice is kept; only an empty one is filled.
    if (!m_selectedConsole && !m_availableConsoles.isEmpty()) {
        consoleLine(QStringLiteral("   → Auto-selecting first console: ") +
                    m_availableConsoles.first().displayName());
        setSelectedConsole(m_availableConsoles.first());
    }
    m_controllerConnections = {
        connect(&m_controller, &GameControllerManager::direction, this, &FrontendState::direction),
        connect(&m_controller, &GameControllerManager::confirm, this, &FrontendState::confirm),
    };
}

void FrontendState::disappear()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_controllerConnections))
        disconnect(connection);
    m_controllerConnections.clear();
}

// Works from the index only when the cache is empty although there are games; otherwise the cached
// list is returned, even if empty. The fallback collects the systems in use, sorts them by name
// and then puts the two special entries in front.
QList<ConsoleType> FrontendState::computeAvailableConsoles(const QList<ConsoleType>& cached,
                                                           const QList<Game>& games,
                                                           const LibrarySearchIndex& index)
{
    if (!cached.isEmpty() || games.isEmpty())
        return cached;
    consoleLine(QStringLiteral("⚠️ Cache console vuota ma %1 giochi presenti - ricalcolo dinamico...")
                    .arg(games.size()));
    // Each entry carries a bit mask of its systems, so joining them with OR gives every system in
    // use after one pass, and each system then needs a single bit test.
    quint32 present = 0;
    for (qsizetype i = 0; i < index.size(); ++i)
        present |= index.entry(i).systems;
    QList<ConsoleType> systems;
    for (ConsoleType console : ConsoleType::allCases())
        if (console != ConsoleType::favorites && console != ConsoleType::recentlyPlayed &&
            (present & LibrarySearchIndex::bit(console)))
            systems.append(console);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode compares runs of digits as numbers, so a name ending in 2 sorts before one
    // ending in 10.
    collator.setNumericMode(true);
    std::stable_sort(systems.begin(), systems.end(), [&collator](ConsoleType a, ConsoleType b) {
        return collator.compare(a.displayName(), b.displayName()) < 0;
    });
    const bool anyRecent = std::any_of(games.cbegin(), games.cend(),
                                       [](const Game& game) { return game.openCount.value_or(0) > 0; });
    const bool anyFavorite = std::any_of(games.cbegin(), games.cend(),
                                         [](const Game& game) { return game.favorite.value_or(false); });
    // Prepended after the sort so that names do not move them, and in reverse of the final order:
    // [A, B] becomes [recentlyPlayed, A, B], then [favorites, recentlyPlayed, A, B].
    if (anyRecent)
        systems.prepend(ConsoleType::recentlyPlayed);
    if (anyFavorite)
        systems.prepend(ConsoleType::favorites);
    QStringList names;
    for (ConsoleType console : std::as_const(systems))
        names.append(console.displayName());
    consoleLine(QStringLiteral("✅ Ricalcolati %1 sistemi disponibili: ").arg(systems.size()) +
                names.join(QStringLiteral(", ")));
    return systems;
}

bool FrontendState::hasAvailableConsoles(const QList<ConsoleType>& cached, const QList<Game>& games)
{
    if (!cached.isEmpty())
        return true;
    return std::any_of(games.cbegin(), games.cend(), [](const Game& game) {
        return game.favorite.value_or(false) || game.openCount.value_or(0) > 0 ||
               LibrarySearchIndex::systemsOfGame(game) != 0;
    });
}

// Computes the move without touching any state; direction() applies it. With [A, B, C] and B
// chosen, down gives index min(1 + 1, 2) = 2, which is C, and down again stays on C, as the ends
// do not wrap.
FrontendState::Move FrontendState::controllerMove(const QList<ConsoleType>& available,
                                                  const std::optional<ConsoleType>& selected,
                                                  GameControllerManager::Direction direction)
{
    // Also keeps right from moving the focus when there is no system to enter, and guards first()
    // and at() below.
    if (available.isEmpty())
        return {selected, false};
    // No selection, or one that has left the list (indexOf gives -1), counts as index 0. Down then
    // leads to the second system, if there is one.
    const qsizetype current = selected ? std::max<qsizetype>(available.indexOf(*selected), 0) : 0;
    switch (direction) {
    case GameControllerManager::Direction::up:
        return {available.at(std::max<qsizetype>(current - 1, 0)), false};
    case GameControllerManager::Direction::down:
        return {available.at(std::min(current + 1, available.size() - 1)), false};
    case GameControllerManager::Direction::left:
        return {selected, false};
    case GameControllerManager::Direction::right:
        // Entering the games needs a system, so the first is taken when none is chosen.
        return {selected ? selected : std::optional<ConsoleType>(available.first()), true};
    }
    return {selected, false};
}

void FrontendState::recomputeConsoles()
{
    QList<ConsoleType> consoles =
        computeAvailableConsoles(m_library.cachedAvailableConsoles(), m_indexer.games(), m_indexer.index());
    // An unchanged list emits nothing, so listeners do not rebuild for nothing. The selection is
    // left alone, even if its system is no longer listed.
    if (consoles == m_availableConsoles)
        return;
    m_availableConsoles = std::move(consoles);
    emit availableConsolesChanged();
}

void FrontendState::recomputeVisible()
{
    const QString needle = LibrarySearchIndex::needle(m_searchText);
    m_visibleRows = m_indexer.searchMatches(needle);
    // Sorting is put off until visibleGames(); a listener that reads only visibleGameCount() never
    // pays for it.
    m_visibleSorted = false;
    emit visibleGamesChanged();
}

// Acts only on events meant for the systems zone; in other zones the press is ignored here.
void FrontendState::direction(GameControllerManager::Direction direction)
{
    if (m_controller.eventZone() != GameControllerManager::FocusZone::consoles)
        return;
    const Move move = controllerMove(m_availableConsoles, m_selectedConsole, direction);
    // The selection is set before the focus moves, so whoever reacts to the zone change already
    // finds the chosen system.
    setSelectedConsole(move.selection);
    if (move.focusGames)
        m_controller.setFocusZone(GameControllerManager::FocusZone::games);
}

// Unlike a move to the right, confirming does not choose a system: with none selected nothing
// happens.
void FrontendState::confirm()
{
    if (m_controller.eventZone() == GameControllerManager::FocusZone::consoles && m_selectedConsole)
        m_controller.setFocusZone(GameControllerManager::FocusZone::games);
}
