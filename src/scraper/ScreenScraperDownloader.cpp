#include "scraper/ScreenScraperDownloader.h"

#include "library/GameLibraryManager.h"
#include "platform/LocalFileSystem.h"
#include "scraper/ScreenScraperAPI.h"

struct ScreenScraperDownloader::Run {};

ScreenScraperDownloader::ScreenScraperDownloader(GameLibraryManager* libraryManager,
                                                 int maxConcurrentDownloads, Environment environment,
                                                 QObject* parent)
    : QObject(parent), m_library(libraryManager), m_maxConcurrentDownloads(maxConcurrentDownloads),
      m_environment(std::move(environment))
{
    if (!m_environment.api)
        m_environment.api = ScreenScraperAPI::create();
    if (!m_environment.now)
        m_environment.now = [] { return Clock::now(); };
    if (!m_environment.fileSystem)
        m_environment.fileSystem = &LocalFileSystem::shared();
}

ScreenScraperDownloader::~ScreenScraperDownloader() = default;

QCoro::Task<ScreenScraperRunState>
ScreenScraperDownloader::downloadForGames(QList<Game> games, ScreenScraperDownloadOptions options,
                                          ProgressCallback progressCallback)
{
    Q_UNUSED(options);
    Q_UNUSED(progressCallback);
    ScreenScraperRunState state;
    for (const Game& game : games) {
        GameDownloadProgress entry;
        entry.game = game;
        state.games.append(entry);
    }
    state.overall = OverallProgress::fromCounts(int(state.games.size()), 0, 0, 0);
    co_return state;
}

void ScreenScraperDownloader::cancel() {}
