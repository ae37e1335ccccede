#pragma once

#include "core/Game.h"
#include "launching/OpenBORLauncher.h"
#include "launching/RetroArchLauncher.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// What the main window plays games with: the launchers, whether the launcher is busy, and the
// play statistics. Tests replace parts.
struct PlayServices {
    using RetroArchLaunch = std::function<QCoro::Task<std::optional<RetroArchLauncher::LaunchError>>(
        RetroArchLauncher::LaunchRequest)>;

    // A game runs or is being started, so a launch now would be refused.
    std::function<bool()> launcherBusy;
    RetroArchLaunch launchRetroArch;
    std::function<std::optional<OpenBORLauncher::LaunchError>(const QString& rom)> launchOpenBOR;
    // The game with its counters once the launch or the play time is recorded.
    std::function<QCoro::Task<Game>(const Game&)> recordLaunch;
    std::function<QCoro::Task<Game>(qint64 seconds, const Game&)> recordPlaytime;

    // The real launchers, each RetroArch launch in the environment `environment` gives at that
    // moment; the session's busy state; the shared statistics.
    static PlayServices standard(std::function<RetroArchLauncher::LaunchEnvironment()> environment);
};
