#include "ui/main/PlayServices.h"

#include "launching/RetroArchSession.h"
#include "library/BackgroundRelease.h"
#include "sync/GameStatsSyncManager.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The statistics file is read and written on a worker: it holds an entry per game ever played
// or cleared.
QCoro::Task<Game> recorded(GameStatsSyncManager::Recording steps)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    co_await QtConcurrent::run(&pool, steps.run);
    Game counted = steps.finish();
    BackgroundRelease::release(std::move(steps), pool);
    co_return counted;
}

} // namespace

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
    services.recordLaunch = [](const Game& game) {
        return recorded(GameStatsSyncManager::prepareLaunch(game));
    };
    services.recordPlaytime = [](qint64 seconds, const Game& game) {
        return recorded(GameStatsSyncManager::preparePlaytime(seconds, game));
    };
    return services;
}
