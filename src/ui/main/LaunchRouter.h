#pragma once

#include "core/ConsoleType.h"
#include "core/Game.h"
#include "launching/OpenBORLauncher.h"
#include "launching/RetroArchLauncher.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class GameLibraryManager;
class MainWindowState;
struct PlayServices;

// Every game start of the main window: records the launch, chooses the engine, the core and the
// system, starts the game and turns a refusal into the sheet or alert that deals with it.
class LaunchRouter {
  public:
    // A launch request as the window receives it.
    struct Request {
        QString rom;
        QString core;
        std::optional<QString> system;
        std::optional<QUuid> gameID;
    };

    enum class Engine { retroArch, openBOR };

    // What to start.
    struct Plan {
        QString rom;
        QString core;
        std::optional<QString> system;
        Engine engine = Engine::retroArch;
        // The requested game's place in the list: its launch is recorded and its title shown.
        std::optional<qsizetype> gameIndex;

        bool operator==(const Plan&) const = default;
    };

    // The routing: the game's or its variant's own core, the system from the ROM's folder, the
    // Neo Geo AES or CD copy of the game when that system is chosen, the fixed cores of some
    // systems, and the engine. Never builds a path: the ROMs come from the request or the list.
    static Plan plan(const Request& request, const QList<Game>& games,
                     const std::optional<ConsoleType>& selectedConsole);
    // A folder name compared in lower case without spaces and hyphens ("Neo-Geo AES" → "neogeoaes").
    static QString routingKey(const QString& folderName);
    // The routing key of the folder holding a file.
    static QString routingKeyOfPath(const QString& path);

    // The window state a refused launch sets.
    static void applyRefusal(MainWindowState& state, const RetroArchLauncher::LaunchError& error);
    static void applyRefusal(MainWindowState& state, const OpenBORLauncher::LaunchError& error);

    LaunchRouter(MainWindowState& state, GameLibraryManager& library, PlayServices& services);

    // Routes and starts one request; every outcome is a change of the window state. A request
    // that arrives while a game runs or is being started is not counted as a launch.
    QCoro::Task<> handleLaunchGame(Request request);

  private:
    MainWindowState& m_state;
    GameLibraryManager& m_library;
    PlayServices& m_services;
};
