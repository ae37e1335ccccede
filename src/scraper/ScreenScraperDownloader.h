#pragma once

#include "core/Game.h"
#include "scraper/ScreenScraperDownloadOptions.h"
#include "scraper/ScreenScraperProgressReport.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class FileSystem;
class GameLibraryManager;
class ScreenScraperAPI;

// Scrapes a list of games on ScreenScraper: finds each game, installs the chosen media in the ROM
// tree, fills empty metadata and writes the result back into the library, with at most a given
// number of games in flight. Lives on the GUI thread; games interleave only where they wait (on
// the service, on file work off the GUI thread). One downloader serves one run at a time.
class ScreenScraperDownloader : public QObject {
    Q_OBJECT
  public:
    using Clock = std::chrono::steady_clock;
    // Called on the GUI thread, in order, while the run goes on.
    using ProgressCallback = std::function<void(const ScreenScraperProgressReport&)>;

    // What the downloader talks to; tests replace parts.
    struct Environment {
        // The client of every game of the downloader; a new one when null.
        std::shared_ptr<ScreenScraperAPI> api;
        // The clock of the report throttle; the steady clock when empty.
        std::function<Clock::time_point()> now;
        // Runs a task on the GUI thread after a wait: the report of changes the throttle held
        // back. A single-shot timer when empty.
        std::function<void(std::chrono::milliseconds, std::function<void()>)> later;
        // The local file system when null.
        FileSystem* fileSystem = nullptr;
    };

    // The shortest gap between two reports that are not forced.
    static constexpr std::chrono::milliseconds notifyThrottleInterval{150};

    // The library manager is not owned; once it is gone, results are no longer written back.
    ScreenScraperDownloader(GameLibraryManager* libraryManager, int maxConcurrentDownloads,
                            QObject* parent = nullptr);
    ScreenScraperDownloader(GameLibraryManager* libraryManager, int maxConcurrentDownloads,
                            Environment environment, QObject* parent = nullptr);
    ~ScreenScraperDownloader() override;

    // Runs the games with the options and returns, once every started game has ended and the
    // library is saved, the state the run ended in. Reports go to `progressCallback`: forced at the
    // start, after cancel() and at the end, otherwise at most one per throttle interval (the
    // changes of a report left out go into the next one, sent at the latest once the interval
    // has passed). Never throws.
    QCoro::Task<ScreenScraperRunState> downloadForGames(QList<Game> games,
                                                        ScreenScraperDownloadOptions options,
                                                        ProgressCallback progressCallback = {});

    // Starts no further game, stops the search or transfer in flight (a validation or install
    // already started finishes), marks every unfinished game cancelled and reports.
    void cancel();

  private:
    struct Run;

    QPointer<GameLibraryManager> m_library;
    int m_maxConcurrentDownloads;
    Environment m_environment;
    std::shared_ptr<Run> m_run;
};
