#include "scraper/ScreenScraperDownloader.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/ConsoleType.h"
#include "core/EnumTable.h"
#include "core/FileSystemActor.h"
#include "library/GameFields.h"
#include "library/GameLibraryManager.h"
#include "media/CoverResolver.h"
#include "platform/CancelToken.h"
#include "platform/LocalFileSystem.h"
#include "platform/OffThread.h"
#include "platform/TaskCancelled.h"
#include "scraper/ApplyInfoUpdate.h"
#include "scraper/ExistingMediaDetector.h"
#include "scraper/LookupOutage.h"
#include "scraper/ScreenScraperAPI.h"
#include "scraper/ScreenScraperError.h"
#include "scraper/ScreenScraperMediaPipeline.h"
#include "scraper/ScreenScraperSystemMapper.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

const QString cancelledText = QStringLiteral("Cancelled");
const QString cancelledByUserText = QStringLiteral("Cancelled by user");
// The system id searched when the mapper knows none for the game's system.
constexpr int fallbackSystemID = 75;
// Games in a row that find ScreenScraper not answering before the run stops asking for the rest:
// one may meet a passing fault, three with no answer between them mean the service is down, and
// each has cost only its few unanswered requests.
constexpr int notAnsweringGamesToStop = 3;

// The requested types in declaration order, so that runs handle them the same way each time.
QList<SSMediaType> inOrder(const QSet<SSMediaType>& types)
{
    QList<SSMediaType> ordered;
    for (SSMediaType type : SSMediaTypes::allCases())
        if (types.contains(type))
            ordered.append(type);
    return ordered;
}

bool isBoxArt(SSMediaType type)
{
    return type == SSMediaType::boxFront || type == SSMediaType::box3D;
}

// Puts a media file present for the game into the record's field for it, if the type has one.
void applyMediaPath(Game& game, SSMediaType type, const QString& path)
{
    if (isBoxArt(type))
        game.immagine = path;
    else if (type == SSMediaType::video)
        game.video = path;
}

// Why a game failed, as its entry shows it.
struct Failure {
    QString text;
    std::optional<ScreenScraperError::Kind> reason;

    static Failure of(const ScreenScraperError& error) { return {error.description(), error.kind()}; }
    static Failure of(ScreenScraperError::Kind kind, const QString& payload = {})
    {
        return of(ScreenScraperError(kind, payload));
    }
};

// Where a game's scrape stops short.
enum class ScrapeStop { noRomRoot, noConsole, notFound, regionUnavailable, noMedia };

// What the game's entry says when its scrape stops: the error of `kind` with `text` as its payload
// (the caller's payload when given), or `text` alone without a kind; and the lines logged first.
struct ScrapeStopText {
    ScrapeStop stop;
    std::optional<ScreenScraperError::Kind> kind;
    QStringView text;
    std::array<QStringView, 2> log;
};

constexpr ScrapeStopText scrapeStopTexts[] = {
    {ScrapeStop::noRomRoot,
     std::nullopt,
     u"ROM root path not configured. Please set it in Settings.",
     {u"❌ FATAL: ROM root path not configured! Cannot save downloaded files.",
      u"   Go to Settings and configure the ROM root path."}},
    {ScrapeStop::noConsole, ScreenScraperError::Kind::apiError, u"Cannot detect console type", {}},
    {ScrapeStop::notFound, ScreenScraperError::Kind::gameNotFound, {}, {}},
    {ScrapeStop::regionUnavailable, ScreenScraperError::Kind::coverRegionUnavailable, {}, {}},
    {ScrapeStop::noMedia, ScreenScraperError::Kind::noMediaAvailable, {}, {}},
};

static_assert(EnumTable::inOrder(scrapeStopTexts, &ScrapeStopText::stop, ScrapeStop::noMedia));

} // namespace

// The state of one run. Games hold it, not the downloader, so a run outlives a released downloader.
struct ScreenScraperDownloader::Run : std::enable_shared_from_this<Run> {
    QPointer<GameLibraryManager> library;
    int maxConcurrentDownloads = 0;
    Environment environment;
    ScreenScraperDownloadOptions options;
    ProgressCallback callback;
    QList<Game> games;
    CancelToken cancelToken;
    bool cancelled = false;
    qsizetype next = 0; // the list position of the next game to start
    std::shared_ptr<ExistingMediaDetector> detector;

    // One entry per game id, in the order the ids first appear in the list.
    QList<GameDownloadProgress> entries;
    QHash<QUuid, qsizetype> rows;
    // Rows changed since the last report sent.
    std::vector<bool> dirty;
    QList<qsizetype> dirtyRows;
    int completed = 0;
    int failed = 0;
    // Games in a row whose lookups found the service not answering.
    int notAnsweringInARow = 0;
    int cancelledCount = 0;
    std::optional<Clock::time_point> lastReport;
    // A report of the changes held back is due.
    bool reportDue = false;

    static QCoro::Task<ScreenScraperRunState> execute(std::shared_ptr<Run> run);
    static QCoro::Task<> worker(std::shared_ptr<Run> run);
    static QCoro::Task<> downloadForGame(std::shared_ptr<Run> run, Game game);
    static QCoro::Task<> scrape(std::shared_ptr<Run> run, Game game);

    // One game's scrape, handed from stage to stage.
    struct Scrape {
        Game original;
        QUuid id;
        QString romPath;
        Game game; // with the run's results
        std::optional<SSGame> record;
        QMap<SSMediaType, QUrl> urls;
        QSet<SSMediaType> downloaded;
        QSet<SSMediaType> failedTypes;
        // The service not answering, when that is why every failed type failed.
        std::optional<ScreenScraperError> mediaOutage;
        bool mediaFailedOtherwise = false;
        // The game's entry has its final status.
        bool ended = false;
    };
    // The stages of a game's scrape, in the order they run; each but the last may end it.
    bool start(Scrape& scrape);
    static QCoro::Task<> takeFromDisk(std::shared_ptr<Run> run, Scrape& scrape);
    static QCoro::Task<> identify(std::shared_ptr<Run> run, Scrape& scrape);
    static QCoro::Task<> chooseMedia(std::shared_ptr<Run> run, Scrape& scrape);
    static QCoro::Task<> downloadMedia(std::shared_ptr<Run> run, Scrape& scrape);
    void finish(Scrape& scrape);
    static void noteMediaFailure(Scrape& scrape, const ScreenScraperError& error);

    void cancel();

    OverallProgress totals() const
    {
        return OverallProgress::fromCounts(int(entries.size()), completed, failed, cancelledCount);
    }
    ScreenScraperRunState state() const { return {totals(), entries}; }

    void markDirty(qsizetype row)
    {
        if (dirty[size_t(row)])
            return;
        dirty[size_t(row)] = true;
        dirtyRows.append(row);
    }
    int* counterOf(DownloadStatus::Kind kind)
    {
        switch (kind) {
        case DownloadStatus::Kind::completed:
            return &completed;
        case DownloadStatus::Kind::failed:
            return &failed;
        case DownloadStatus::Kind::cancelled:
            return &cancelledCount;
        case DownloadStatus::Kind::pending:
        case DownloadStatus::Kind::searching:
        case DownloadStatus::Kind::downloading:
            break;
        }
        return nullptr;
    }
    // Replaces a row's entry, keeping the totals in step with the statuses.
    void store(qsizetype row, GameDownloadProgress entry)
    {
        if (int* counter = counterOf(entries[row].status.kind()))
            --*counter;
        if (int* counter = counterOf(entry.status.kind()))
            ++*counter;
        entries[row] = std::move(entry);
        markDirty(row);
    }
    // A new status and error text for the game's row; the rest of the entry stays.
    void setStatus(const QUuid& id, DownloadStatus status, std::optional<QString> error = std::nullopt)
    {
        const auto row = rows.constFind(id);
        if (row == rows.constEnd())
            return;
        GameDownloadProgress entry = entries[*row];
        entry.status = std::move(status);
        entry.error = std::move(error);
        store(*row, std::move(entry));
    }
    void fail(const QUuid& id, const Failure& failure)
    {
        setStatus(id, DownloadStatus::failed(failure.text, failure.reason), failure.text);
        notify(false);
    }
    // A game found the service not answering; after a few in a row, the games not started yet
    // fail with the same error without being looked up.
    void notAnswering(const ScreenScraperError& error)
    {
        if (++notAnsweringInARow < notAnsweringGamesToStop || next >= games.size())
            return;
        consoleLine(QStringLiteral("🛑 [Batch] ScreenScraper is not answering - the %1 games left are not "
                                   "looked up")
                        .arg(games.size() - next));
        const Failure failure = Failure::of(error);
        for (; next < games.size(); ++next) {
            const QUuid& id = games[next].id;
            if (entries[rows.value(id)].status.kind() == DownloadStatus::Kind::pending)
                setStatus(id, DownloadStatus::failed(failure.text, failure.reason), failure.text);
        }
        notify(false);
    }
    void stopCancelled(const QUuid& id)
    {
        setStatus(id, DownloadStatus::cancelled(), cancelledText);
        notify(false);
    }
    void stop(Scrape& scrape, ScrapeStop which, const std::optional<QString>& payload = std::nullopt)
    {
        const ScrapeStopText& text = EnumTable::row(scrapeStopTexts, which);
        for (QStringView line : text.log)
            if (!line.isEmpty())
                AppLog::general().errorEntry(line.toString());
        fail(scrape.id, text.kind ? Failure::of(*text.kind, payload.value_or(text.text.toString()))
                                  : Failure{text.text.toString(), std::nullopt});
        scrape.ended = true;
    }
    // The game's final entry.
    void complete(const QUuid& id, GameDownloadProgress entry)
    {
        if (const auto row = rows.constFind(id); row != rows.constEnd())
            store(*row, std::move(entry));
        notify(false);
    }

    // Sends the totals and the rows changed since the last report. A report that is not forced
    // waits for the throttle interval; its changes then go with the next one.
    void notify(bool force)
    {
        if (!callback)
            return;
        const Clock::time_point now = environment.now();
        if (!force && lastReport && now - *lastReport < notifyThrottleInterval) {
            reportLater(notifyThrottleInterval - (now - *lastReport));
            return;
        }
        lastReport = now;
        ScreenScraperProgressReport report;
        report.overall = totals();
        std::sort(dirtyRows.begin(), dirtyRows.end());
        report.changed.reserve(dirtyRows.size());
        for (qsizetype row : std::as_const(dirtyRows)) {
            report.changed.append({row, entries[row]});
            dirty[size_t(row)] = false;
        }
        dirtyRows.clear();
        // A copy: the receiver may start another report (by cancelling) while this one is delivered.
        const ProgressCallback receiver = callback;
        receiver(report);
    }

    // Sends the changes held back once the rest of the interval has passed, unless a report
    // has carried them by then.
    void reportLater(Clock::duration rest)
    {
        if (reportDue)
            return;
        reportDue = true;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(rest);
        environment.later(wait, [weak = weak_from_this()] {
            const std::shared_ptr<Run> run = weak.lock();
            if (!run)
                return;
            run->reportDue = false;
            if (!run->dirtyRows.isEmpty())
                run->notify(false);
        });
    }

    // The library's copy of the game with the run's results merged in, stored on the GUI thread
    // in one step, so no edit made meanwhile is lost: media paths only where the library still
    // holds the value the run started from, metadata filled against the library's values.
    void writeBack(const Game& original, const Game& working, const std::optional<GameInfoUpdate>& info) const
    {
        if (!library)
            return;
        const std::optional<Game> current = library->game(original.id);
        if (!current)
            return;
        Game merged = *current;
        if (working.immagine != original.immagine && current->immagine == original.immagine)
            merged.immagine = working.immagine;
        if (working.video != original.video && current->video == original.video)
            merged.video = working.video;
        if (info)
            applyInfoUpdate(merged, *info);
        if (GameFields::anyDiffers(*current, merged))
            library->update(merged);
    }
};

ScreenScraperDownloader::ScreenScraperDownloader(GameLibraryManager* libraryManager,
                                                 int maxConcurrentDownloads, QObject* parent)
    : ScreenScraperDownloader(libraryManager, maxConcurrentDownloads, Environment(), parent)
{
}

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
    if (!m_environment.later)
        m_environment.later = [](std::chrono::milliseconds wait, std::function<void()> task) {
            QTimer::singleShot(wait, QCoreApplication::instance(), std::move(task));
        };
    if (!m_environment.fileSystem)
        m_environment.fileSystem = &LocalFileSystem::shared();
}

ScreenScraperDownloader::~ScreenScraperDownloader() = default;

QCoro::Task<ScreenScraperRunState>
ScreenScraperDownloader::downloadForGames(QList<Game> games, ScreenScraperDownloadOptions options,
                                          ProgressCallback progressCallback)
{
    auto run = std::make_shared<Run>();
    run->library = m_library;
    run->maxConcurrentDownloads = m_maxConcurrentDownloads;
    run->environment = m_environment;
    run->options = std::move(options);
    run->callback = std::move(progressCallback);
    run->games = std::move(games);
    m_run = run;
    return Run::execute(std::move(run));
}

void ScreenScraperDownloader::cancel()
{
    if (m_run)
        m_run->cancel();
}

void ScreenScraperDownloader::Run::cancel()
{
    cancelled = true;
    cancelToken.cancel();
    for (qsizetype row = 0; row < entries.size(); ++row) {
        const DownloadStatus::Kind kind = entries[row].status.kind();
        if (kind == DownloadStatus::Kind::completed || kind == DownloadStatus::Kind::failed)
            continue;
        GameDownloadProgress entry = entries[row];
        entry.status = DownloadStatus::cancelled();
        entry.error = cancelledByUserText;
        store(row, std::move(entry));
    }
    notify(true);
}

QCoro::Task<ScreenScraperRunState> ScreenScraperDownloader::Run::execute(std::shared_ptr<Run> run)
{
    run->detector = std::make_shared<ExistingMediaDetector>(*run->environment.fileSystem);
    for (const Game& game : std::as_const(run->games)) {
        GameDownloadProgress entry;
        entry.game = game;
        const auto known = run->rows.constFind(game.id);
        if (known != run->rows.constEnd()) {
            run->entries[*known] = entry;
            continue;
        }
        run->rows.insert(game.id, run->entries.size());
        run->entries.append(entry);
    }
    run->dirty.assign(size_t(run->entries.size()), false);
    for (qsizetype row = 0; row < run->entries.size(); ++row)
        run->markDirty(row);
    run->notify(true);

    std::vector<QCoro::Task<>> workers;
    const qsizetype inFlight =
        std::min<qsizetype>(std::max(run->maxConcurrentDownloads, 0), run->games.size());
    for (qsizetype i = 0; i < inFlight; ++i)
        workers.push_back(worker(run));
    for (QCoro::Task<>& running : workers)
        co_await std::move(running);

    if (run->library) {
        auto saving = run->library->saveGamesAsync();
        co_await std::move(saving);
    }
    run->notify(true);
    co_return run->state();
}

QCoro::Task<> ScreenScraperDownloader::Run::worker(std::shared_ptr<Run> run)
{
    while (!run->cancelled && run->next < run->games.size()) {
        const Game game = run->games[run->next++];
        auto scraping = downloadForGame(run, game);
        co_await std::move(scraping);
    }
}

QCoro::Task<> ScreenScraperDownloader::Run::downloadForGame(std::shared_ptr<Run> run, Game game)
{
    const QUuid id = game.id;
    try {
        auto scraping = scrape(run, std::move(game));
        co_await std::move(scraping);
    } catch (const TaskCancelled&) {
        run->stopCancelled(id);
    } catch (const ScreenScraperError& error) {
        run->fail(id, Failure::of(error));
        if (error.kind() == ScreenScraperError::Kind::serviceNotAnswering)
            run->notAnswering(error);
    } catch (const std::exception& error) {
        run->fail(id, Failure{QString::fromUtf8(error.what()), std::nullopt});
    } catch (...) {
        run->fail(id, Failure{QStringLiteral("Unexpected error"), std::nullopt});
    }
}

QCoro::Task<> ScreenScraperDownloader::Run::scrape(std::shared_ptr<Run> run, Game game)
{
    Scrape scrape;
    scrape.original = game;
    scrape.id = game.id;
    scrape.romPath = game.rom;
    scrape.game = std::move(game);
    if (!run->start(scrape))
        co_return;
    for (const auto stage : {&Run::takeFromDisk, &Run::identify, &Run::chooseMedia, &Run::downloadMedia}) {
        auto running = stage(run, scrape);
        co_await std::move(running);
        if (scrape.ended)
            co_return;
    }
    run->finish(scrape);
}

bool ScreenScraperDownloader::Run::start(Scrape& scrape)
{
    if (cancelled) {
        stopCancelled(scrape.id);
        return false;
    }
    if (!AppPrefs::romRootPath()) {
        stop(scrape, ScrapeStop::noRomRoot);
        return false;
    }
    setStatus(scrape.id, DownloadStatus::searching());
    notify(false);
    return true;
}

QCoro::Task<> ScreenScraperDownloader::Run::takeFromDisk(std::shared_ptr<Run> run, Scrape& scrape)
{
    const ScreenScraperDownloadOptions& options = run->options;
    const QList<SSMediaType> requested = inOrder(options.mediaTypes);
    // Everything already on disk: done without asking the service.
    if (options.overwriteExisting || options.updateGameInfo || requested.isEmpty())
        co_return;
    auto checking = runOffThread([detector = run->detector, romPath = scrape.romPath, requested] {
        QMap<SSMediaType, QString> found;
        for (SSMediaType type : requested) {
            const std::optional<QString> path = detector->existingFile(romPath, type);
            if (!path)
                break;
            found.insert(type, *path);
        }
        return found;
    });
    const QMap<SSMediaType, QString> found = co_await std::move(checking);
    if (found.size() != requested.size())
        co_return;
    Game& game = scrape.game;
    GameDownloadProgress entry;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        applyMediaPath(game, it.key(), it.value());
        entry.mediaDownloaded.insert(it.key());
    }
    if (game.immagine != scrape.original.immagine || game.video != scrape.original.video)
        run->writeBack(scrape.original, game, std::nullopt);
    entry.game = game;
    entry.status = DownloadStatus::completed();
    run->complete(scrape.id, std::move(entry));
    scrape.ended = true;
}

QCoro::Task<> ScreenScraperDownloader::Run::identify(std::shared_ptr<Run> run, Scrape& scrape)
{
    auto detecting = runOffThread([romPath = scrape.romPath] {
        return ConsoleType::detectConsole(romPath, FileSystemActor::shared());
    });
    const std::optional<ConsoleType> console = co_await std::move(detecting);
    if (!console) {
        run->stop(scrape, ScrapeStop::noConsole);
        co_return;
    }
    const int systemID = ScreenScraperSystemMapper::systemID(console->rawValue()).value_or(fallbackSystemID);

    const std::shared_ptr<ScreenScraperAPI> api = run->environment.api;
    const GameLookupInput input = GameLookupInput::rom(scrape.romPath, scrape.romPath);
    auto searching = api->searchGameSimple(input, systemID, ScreenScraperAccountType::basic,
                                           run->options.preferredLanguage, run->cancelToken);
    scrape.record = co_await std::move(searching);
    run->notAnsweringInARow = 0;
    if (!scrape.record)
        run->stop(scrape, ScrapeStop::notFound);
}

QCoro::Task<> ScreenScraperDownloader::Run::chooseMedia(std::shared_ptr<Run> run, Scrape& scrape)
{
    const ScreenScraperDownloadOptions& options = run->options;
    scrape.urls = ScreenScraperAPI::getMediaURLs(*scrape.record, options.mediaTypes, options.preferredRegion,
                                                 options.strictRegion);
    if (scrape.urls.isEmpty() && options.strictRegion)
        run->stop(scrape, ScrapeStop::regionUnavailable, options.preferredRegion);
    else if (scrape.urls.isEmpty() && !options.updateGameInfo)
        run->stop(scrape, ScrapeStop::noMedia);
    co_return;
}

QCoro::Task<> ScreenScraperDownloader::Run::downloadMedia(std::shared_ptr<Run> run, Scrape& scrape)
{
    const ScreenScraperDownloadOptions& options = run->options;
    const std::shared_ptr<ExistingMediaDetector> detector = run->detector;
    const QString& romPath = scrape.romPath;
    const std::shared_ptr<ScreenScraperAPI> api = run->environment.api;
    const CancelToken cancel = run->cancelToken;
    FileSystem& fileSystem = *run->environment.fileSystem;
    const ScreenScraperMediaPipeline::Download download =
        [api, cancel](QUrl url, qint64 maxBytes) -> QCoro::Task<ScreenScraperMediaPipeline::DownloadedMedia> {
        auto downloading = api->downloadMediaToTemp(url, maxBytes, cancel);
        const ScreenScraperAPI::TempMedia media = co_await std::move(downloading);
        co_return ScreenScraperMediaPipeline::DownloadedMedia{media.path, media.contentType};
    };
    for (auto it = scrape.urls.cbegin(); it != scrape.urls.cend(); ++it) {
        const SSMediaType type = it.key();
        if (run->cancelled) {
            run->stopCancelled(scrape.id);
            scrape.ended = true;
            co_return;
        }
        run->setStatus(scrape.id, DownloadStatus::downloading(type));
        run->notify(false);

        if (!options.overwriteExisting) {
            auto checking =
                runOffThread([detector, romPath, type] { return detector->existingFile(romPath, type); });
            const std::optional<QString> existing = co_await std::move(checking);
            if (existing) {
                scrape.downloaded.insert(type);
                applyMediaPath(scrape.game, type, *existing);
                if (type != SSMediaType::video)
                    CoverResolver::invalidateCache(romPath);
                continue;
            }
        }

        std::optional<QString> installed;
        try {
            auto installing = ScreenScraperMediaPipeline::downloadAndInstall(
                download, it.value(), scrape.id, romPath, type, options.overwriteExisting, fileSystem);
            installed = co_await std::move(installing);
        } catch (const TaskCancelled&) {
            throw;
        } catch (const ScreenScraperError& error) {
            noteMediaFailure(scrape, error);
            scrape.failedTypes.insert(type);
            continue;
        } catch (...) {
            // The game goes on with the next type.
            scrape.mediaFailedOtherwise = true;
            scrape.failedTypes.insert(type);
            continue;
        }
        scrape.downloaded.insert(type);
        applyMediaPath(scrape.game, type, *installed);
        if (type != SSMediaType::video)
            CoverResolver::invalidateCache(romPath);
    }
}

void ScreenScraperDownloader::Run::noteMediaFailure(Scrape& scrape, const ScreenScraperError& error)
{
    const std::optional<QString> serverError =
        error.status() ? LookupOutage::serverError(*error.status()) : std::nullopt;
    if (serverError)
        scrape.mediaOutage = ScreenScraperError(ScreenScraperError::Kind::serviceNotAnswering, *serverError);
    else
        scrape.mediaFailedOtherwise = true;
}

void ScreenScraperDownloader::Run::finish(Scrape& scrape)
{
    std::optional<GameInfoUpdate> info;
    if (options.updateGameInfo) {
        info = ScreenScraperAPI::extractGameInfo(*scrape.record, options.preferredLanguage);
        applyInfoUpdate(scrape.game, *info);
    } else if (scrape.downloaded.isEmpty() && scrape.mediaOutage && !scrape.mediaFailedOtherwise) {
        // The service never said there is no media: it did not answer.
        fail(scrape.id, Failure::of(*scrape.mediaOutage));
        scrape.ended = true;
        return;
    } else if (scrape.downloaded.isEmpty()) {
        stop(scrape, ScrapeStop::noMedia);
        return;
    }

    writeBack(scrape.original, scrape.game, info);

    GameDownloadProgress entry;
    entry.game = scrape.game;
    entry.status = DownloadStatus::completed();
    entry.mediaDownloaded = scrape.downloaded;
    entry.mediaFailed = scrape.failedTypes;
    entry.infoUpdated = options.updateGameInfo;
    complete(scrape.id, std::move(entry));
}
