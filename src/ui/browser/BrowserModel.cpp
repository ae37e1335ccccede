/*
 * Keeps the browser's list and selection in step with the library, the searches, the system, the
 * sort option and the filters. Each input's handler calls relist(), which gathers the inputs and
 * has BrowserRules compute m_displayed; those that may move the selection then call reselect().
 * The list holds positions in the indexer's games, not games, so it is only good until the library
 * changes. The constructor lists nothing: the list stays empty until appear() or a first change of
 * input.
 */
#include "ui/browser/BrowserModel.h"

#include "ui/Preferences.h"
#include "ui/browser/BrowserContext.h"
#include "ui/browser/LibraryIndexer.h"

// The indexer, context and preferences are held by reference and must outlive the model.
BrowserModel::BrowserModel(ConsoleType console, LibraryIndexer& indexer, BrowserContext& context,
                           Preferences& preferences, ROMRootCheck hasROMRoot, QObject* parent)
    : QObject(parent), m_indexer(indexer), m_context(context), m_preferences(preferences),
      m_hasROMRoot(std::move(hasROMRoot)), m_currentConsole(console)
{
    // Listing comes before selecting here and in the other handlers, because reselect() reads the
    // new m_displayed.
    connect(&m_indexer, &LibraryIndexer::changed, this, [this](const GameListChange& change) {
        relist(change);
        reselect();
    });
    connect(&m_context, &BrowserContext::globalSearchQueryChanged, this, [this] {
        relist();
        reselect();
    });
    connect(&m_context, &BrowserContext::aiSearchGameIDsChanged, this, [this] {
        relist();
        reselect();
    });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        // Preferences announces every key through one signal; the others do not touch the list.
        if (key != LibrarySortOption::preferenceKey)
            return;
        // Emitted before the list is rebuilt: a handler reads the new option but still the old
        // rows.
        emit sortOptionChanged();
        relist();
    });
}

void BrowserModel::setCurrentConsole(const std::optional<ConsoleType>& console)
{
    if (console == m_currentConsole)
        return;
    m_currentConsole = console;
    relist();
    reselect();
}

LibrarySortOption BrowserModel::sortOption() const
{
    return LibrarySortOption::parseStored(m_preferences.string(LibrarySortOption::preferenceKey));
}

void BrowserModel::chooseSortOption(LibrarySortOption option)
{
    // Nothing is listed here: the handler of Preferences::changed does that, so a change made
    // elsewhere in the preferences takes the same path.
    m_preferences.setValue(LibrarySortOption::preferenceKey, option.rawValue());
}

void BrowserModel::setFilters(const BrowserFilters& filters)
{
    if (filters == m_filters)
        return;
    m_filters = filters;
    // As with the sort option, handlers of this signal still see the rows of the old filters.
    emit filtersChanged();
    relist();
}

void BrowserModel::setShowingFilterPopover(bool showing)
{
    if (showing == m_showingFilterPopover)
        return;
    m_showingFilterPopover = showing;
    emit filterPopoverChanged(showing);
}

const Game& BrowserModel::displayedGame(qsizetype row) const
{
    // `row` counts in display order and must be below displayedCount(). With m_displayed holding 5
    // and 2, row 1 gives the game at position 2 of the library.
    return m_indexer.games().at(m_displayed.at(row));
}

bool BrowserModel::listsSearchMatches() const
{
    return BrowserRules::listsSearchMatches(m_context.globalSearchQuery(), m_context.aiSearchGameIDs());
}

QList<QUuid> BrowserModel::displayedIDs() const
{
    QList<QUuid> ids;
    ids.reserve(m_displayed.size());
    // Unlike in displayedGame(), `row` is already a position in the indexer's list.
    for (qsizetype row : m_displayed)
        ids.append(m_indexer.index().entry(row).id);
    return ids;
}

std::optional<Game> BrowserModel::selectedGame() const
{
    if (!m_selectedGameID)
        return std::nullopt;
    const qsizetype row = m_indexer.index().indexOf(*m_selectedGameID);
    // The selected game may have left the library; the id alone does not prove it is there.
    if (row < 0)
        return std::nullopt;
    return m_indexer.games().at(row);
}

void BrowserModel::selectGame(const QUuid& id)
{
    if (m_selectedGameID == id)
        return;
    // The id is taken as given, listed or not; selectedGame() is empty for one the library lacks.
    m_selectedGameID = id;
    emit selectionChanged();
}

QStringList BrowserModel::availableGenres() const
{
    // Drawn from the system's games before search and filters, so choosing one genre does not
    // empty the choice of the others.
    return BrowserRules::availableGenres(m_indexer.games(), currentConsoleRows());
}

QList<qint64> BrowserModel::availableYears() const
{
    return BrowserRules::availableYears(m_indexer.games(), currentConsoleRows());
}

QList<ConsoleType> BrowserModel::availableSystems() const
{
    return BrowserRules::availableSystems(m_indexer.index(), m_hasROMRoot());
}

void BrowserModel::appear()
{
    // These two are lists across the library rather than systems, so they are kept without looking
    // for them among the available systems.
    const bool isView =
        m_currentConsole == ConsoleType::favorites || m_currentConsole == ConsoleType::recentlyPlayed;
    if (!isView) {
        const QList<ConsoleType> systems = availableSystems();
        // Set directly, not through setCurrentConsole(), which would list once here and again
        // below. If the library has systems A and B, a current C becomes A, while B stays.
        if (!m_currentConsole || !systems.contains(*m_currentConsole))
            m_currentConsole = systems.isEmpty() ? ConsoleType(ConsoleType::neogeo) : systems.first();
    }
    relist();
    reselect();
}

// Every listing goes through here and reads all inputs afresh, so no caller has to say what
// changed beyond the library's own change.
void BrowserModel::relist(const GameListChange& libraryChange)
{
    BrowserRules::DisplayInputs inputs;
    inputs.console = m_currentConsole;
    inputs.searchQuery = m_context.globalSearchQuery();
    // The indexer matches the prepared needle, while the rules also get the query as typed.
    inputs.searchMatches = m_indexer.searchMatches(LibrarySearchIndex::needle(inputs.searchQuery));
    inputs.aiGameIDs = m_context.aiSearchGameIDs();
    inputs.sort = sortOption();
    inputs.filters = m_filters;
    inputs.hasROMRoot = m_hasROMRoot();
    m_displayed = BrowserRules::displayedGames(m_indexer.games(), m_indexer.index(), inputs);
    // Emitted even when the rows come out the same, and before any reselect(), so handlers still
    // see the previous selection.
    emit displayedGamesChanged(libraryChange);
}

void BrowserModel::reselect()
{
    // The rule gets the current selection along with the new rows; a signal follows only when its
    // answer differs.
    const std::optional<QUuid> selection =
        BrowserRules::selectFirstIfNeeded(m_selectedGameID, m_indexer.games(), m_displayed);
    if (selection == m_selectedGameID)
        return;
    m_selectedGameID = selection;
    emit selectionChanged();
}

BrowserRules::Rows BrowserModel::currentConsoleRows() const
{
    return BrowserRules::consoleGames(m_indexer.games(), m_indexer.index(), m_currentConsole, m_hasROMRoot());
}
