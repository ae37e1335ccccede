#pragma once

#include "core/Game.h"
#include "library/GameLibraryManager.h"
#include "ui/main/PlayServices.h"

#include <QCoroTask>
#include <QPointer>

// A launch or a play time counted in the shared statistics, then in the library. Only the
// counters are taken over, so an edit made to the game while the statistics were written stays.
namespace PlayCounting {

QCoro::Task<> countLaunch(PlayServices services, Game game, QPointer<GameLibraryManager> library);
QCoro::Task<> countPlaytime(PlayServices services, qint64 seconds, Game game,
                            QPointer<GameLibraryManager> library);

} // namespace PlayCounting
