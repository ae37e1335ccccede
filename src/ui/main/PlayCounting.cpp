/*
 * Records a launch or play time through the services, then copies only the resulting figures into
 * the library's present entry for that game.
 */
#include "ui/main/PlayCounting.h"

#include "core/AppLog.h"
#include "core/PlainText.h"

namespace PlayCounting {

// Services and game are taken by value because the coroutine outlives its caller's arguments.
QCoro::Task<> countLaunch(PlayServices services, Game game, QPointer<GameLibraryManager> library)
{
    const Game counted = co_await services.recordLaunch(game);
    // The entry is read again after the wait, so edits made meanwhile, such as a new title,
    // survive. If the library or the game has gone, the launch stays recorded but nothing is
    // updated here.
    std::optional<Game> current = library ? library->game(game.id) : std::nullopt;
    if (!current)
        co_return;
    current->openCount = counted.openCount;
    current->lastOpened = counted.lastOpened;
    library->update(*current);
    consoleLine(QStringLiteral("📊 [Stats] Updated openCount to %1 and lastOpened for game: %2")
                    .arg(current->openCount.value_or(0))
                    .arg(PlainText::traced(current->titolo)));
}

QCoro::Task<> countPlaytime(PlayServices services, qint64 seconds, Game game,
                            QPointer<GameLibraryManager> library)
{
    const Game counted = co_await services.recordPlaytime(seconds, game);
    std::optional<Game> current = library ? library->game(game.id) : std::nullopt;
    if (!current)
        co_return;
    // Replaces the total instead of adding the seconds to it.
    current->totalPlayTimeSeconds = counted.totalPlayTimeSeconds;
    library->update(*current);
}

} // namespace PlayCounting
