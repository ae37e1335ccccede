/*
 * Builds the functions the main window plays games with, each a lambda that forwards to a
 * launcher, the session or the shared statistics. Both recording functions take one path: the
 * steps are prepared on the caller's thread, counted through the global thread pool, and the
 * counted game comes back as the task's result.
 */
#include "ui/main/PlayServices.h"

#include "launching/RetroArchSession.h"
#include "library/BackgroundRelease.h"
#include "sync/GameStatsSyncManager.h"

#include <QThreadPool>

namespace {

// The statistics file is read and written on a worker: it holds an entry per game ever played
// or cleared.
QCoro::Task<Game> recorded(GameStatsSyncManager::Recording steps)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    QCoro::Task<Game> counting = GameStatsSyncManager::count(steps, pool);
    Game counted = co_await std::move(counting);
    // Given up only after the await, once nothing here needs the steps any more.
    BackgroundRelease::release(std::move(steps), pool);
    co_return counted;
}

} // namespace

PlayServices PlayServices::standard(std::function<RetroArchLauncher::LaunchEnvironment()> environment)
{
    PlayServices services;
    // Either state is enough; a tracked process that has stopped does not count as busy.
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
