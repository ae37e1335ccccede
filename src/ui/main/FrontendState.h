#pragma once

#include "core/ConsoleType.h"
#include "core/Game.h"
#include "ui/input/GameControllerManager.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class GameLibraryManager;
class LibraryIndexer;
class LibrarySearchIndex;

// The frontend's navigation: which systems the sidebar lists, the chosen one, the games of the
// whole library that match the top bar's search, and the controller moving through the systems.
// The lists are computed once per change of their inputs.
class FrontendState : public QObject {
    Q_OBJECT
  public:
    FrontendState(GameLibraryManager& library, LibraryIndexer& indexer, GameControllerManager& controller,
                  QObject* parent = nullptr);

    const QList<ConsoleType>& availableConsoles() const { return m_availableConsoles; }
    const std::optional<ConsoleType>& selectedConsole() const { return m_selectedConsole; }
    void setSelectedConsole(const std::optional<ConsoleType>& console);

    void setSearchText(const QString& text);
    // The whole library's matches, favourites first, then by title.
    QList<Game> visibleGames() const;
    qsizetype visibleGameCount() const { return m_visibleRows.size(); }

    // The frontend content came on screen: the first system is chosen when none is, and the
    // controller drives the system list until the content goes.
    void appear();
    void disappear();

    // The systems list: the cached list as it is; without one, the systems holding the games
    // by folder, by name, after favourites and recently played. The folder test needs no ROM
    // root, so a library can be entered before one is set.
    static QList<ConsoleType> computeAvailableConsoles(const QList<ConsoleType>& cached,
                                                       const QList<Game>& games,
                                                       const LibrarySearchIndex& index);
    // Whether that list has an entry, without an index and stopping at the first game that
    // gives one.
    static bool hasAvailableConsoles(const QList<ConsoleType>& cached, const QList<Game>& games);
    // The choice after a controller move in the system zone; `focusGames` says whether the
    // controller moves on to the games.
    struct Move {
        std::optional<ConsoleType> selection;
        bool focusGames = false;
    };
    static Move controllerMove(const QList<ConsoleType>& available,
                               const std::optional<ConsoleType>& selected,
                               GameControllerManager::Direction direction);

  signals:
    void availableConsolesChanged();
    void selectedConsoleChanged();
    void visibleGamesChanged();

  private:
    void recomputeConsoles();
    void recomputeVisible();
    void direction(GameControllerManager::Direction direction);
    void confirm();

    GameLibraryManager& m_library;
    LibraryIndexer& m_indexer;
    GameControllerManager& m_controller;
    QList<ConsoleType> m_availableConsoles;
    std::optional<ConsoleType> m_selectedConsole;
    QString m_searchText;
    mutable QList<qsizetype> m_visibleRows;
    mutable bool m_visibleSorted = true;
    QList<QMetaObject::Connection> m_controllerConnections;
};
