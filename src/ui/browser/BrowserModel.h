#pragma once

#include "core/ConsoleType.h"
#include "core/Game.h"
#include "library/GameListChange.h"
#include "ui/browser/BrowserFilters.h"
#include "ui/browser/BrowserRules.h"
#include "ui/browser/LibrarySortOption.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class BrowserContext;
class LibraryIndexer;
class Preferences;

// The game browser of one system: what it lists for the system, the search text or the AI
// result, the sort option and filters, and the selected game. Re-lists on every change of its
// inputs; the library, the system, the search and the AI list also re-select, while a sort or
// filter change keeps the selection even when it is no longer listed.
class BrowserModel : public QObject {
    Q_OBJECT
  public:
    using ROMRootCheck = std::function<bool()>;

    BrowserModel(ConsoleType console, LibraryIndexer& indexer, BrowserContext& context,
                 Preferences& preferences, ROMRootCheck hasROMRoot, QObject* parent = nullptr);

    const std::optional<ConsoleType>& currentConsole() const { return m_currentConsole; }
    void setCurrentConsole(const std::optional<ConsoleType>& console);

    // The stored option; an unknown stored text reads as the default order.
    LibrarySortOption sortOption() const;
    // Stores the option's raw value; choosing the current one changes nothing on screen.
    void chooseSortOption(LibrarySortOption option);

    const BrowserFilters& filters() const { return m_filters; }
    void setFilters(const BrowserFilters& filters);
    void resetFilters() { setFilters({}); }
    bool hasActiveFilters() const { return m_filters.isActive(); }
    bool showingFilterPopover() const { return m_showingFilterPopover; }
    void setShowingFilterPopover(bool showing);

    // Positions in the indexer's list, in display order.
    const BrowserRules::Rows& displayedRows() const { return m_displayed; }
    qsizetype displayedCount() const { return m_displayed.size(); }
    const Game& displayedGame(qsizetype row) const;
    QList<QUuid> displayedIDs() const;
    // The list shows the top bar's search matches (of every system).
    bool listsSearchMatches() const;

    const std::optional<QUuid>& selectedGameID() const { return m_selectedGameID; }
    std::optional<Game> selectedGame() const;
    void selectGame(const QUuid& id);

    QStringList availableGenres() const;
    QList<qint64> availableYears() const;
    QList<ConsoleType> availableSystems() const;

    // The browser came on screen: a real system the library lacks becomes the first system
    // found (or Neo Geo), then the list and the selection are computed.
    void appear();

  signals:
    // `libraryChange` names the games a library change touched (empty for other changes).
    void displayedGamesChanged(const GameListChange& libraryChange);
    void selectionChanged();
    void filtersChanged();
    void sortOptionChanged();
    void filterPopoverChanged(bool showing);

  private:
    void relist(const GameListChange& libraryChange = {});
    void reselect();
    BrowserRules::Rows currentConsoleRows() const;

    LibraryIndexer& m_indexer;
    BrowserContext& m_context;
    Preferences& m_preferences;
    ROMRootCheck m_hasROMRoot;
    std::optional<ConsoleType> m_currentConsole;
    BrowserFilters m_filters;
    bool m_showingFilterPopover = false;
    BrowserRules::Rows m_displayed;
    std::optional<QUuid> m_selectedGameID;
};
