#include "ui/main/PlayServices.h"

#include "launching/RetroArchSession.h"
#include "sync/GameStatsSyncManager.h"

PlayServices PlayServices::standard(std::function<RetroArchLauncher::LaunchEnvironment()> environment)
{
    PlayServices services;
    services.launcherBusy = [] {
        return RetroArchSession::trackedProcess() == RetroArchSession::Tracked::running ||
               RetroArchSession::isLaunchInProgress();
    };
    services.launchRetroArch = [environment =
                                    std::move(environment)](RetroArchLauncher::LaunchRequest request) {
        return RetroArchLauncher::launch(std::move(request), environment());
    };
    services.launchOpenBOR = [](const QString& rom) { return OpenBORLauncher::launch(rom); };
    services.recordLaunch = [](const Game& game) { return GameStatsSyncManager::recordLaunch(game); };
    services.recordPlaytime = [](qint64 seconds, const Game& game) {
        return GameStatsSyncManager::recordPlaytime(seconds, game);
    };
    return services;
}
