/*
 * Sets up batch download runs against a local service, with ROM files, library and hash cache
 * under temporary paths. A test creates games with rom, tells the service about them with
 * catalogue, then calls makeLibrary, makeDownloader, and start or run, in that order, because the
 * downloader takes the library pointer that exists when it is made. Progress reports collect in
 * reports, from which rowsFromReports and reported rebuild what a receiver would see. Time is
 * under the test's control: tick moves the clock at each reading, and delayed reports wait in
 * heldReports until a test calls them.
 */
#pragma once

#include "ServiceFixture.h"
#include "core/FileSystemActor.h"
#include "library/GameLibraryManager.h"
#include "scanning/MetadataCatalog.h"
#include "scanning/ROMHashCache.h"
#include "scraper/LookupNames.h"
#include "scraper/ScreenScraperDownloader.h"
#include "scraper/ScreenScraperSystemMapper.h"
#include "support/FileTree.h"
#include "support/GameBuilder.h"
#include "support/MediaSamples.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// Batch runs against the stand-in service: a ROM root in "roms", a real library manager over
// temporary files, and a downloader whose report clock the test moves.
class DownloaderFixture : public ServiceFixture {
  protected:
    using Downloader = ScreenScraperDownloader;

    void SetUp() override
    {
        // The base comes first, since the steps below build on it. Changes to env have to be made
        // after this SetUp and before makeLibrary, which hands env to the manager.
        ServiceFixture::SetUp();
        romRoot = path(QStringLiteral("roms"));
        ASSERT_TRUE(QDir().mkpath(romRoot));
        setRoot(romRoot);
        GameLibraryManager::resetSessionForTesting();
        env.libraryPath = path(QStringLiteral("library/Library.json"));
        env.backupsDirectory = path(QStringLiteral("library/Backups"));
        env.manifestPath = path(QStringLiteral("library/LibraryCache.json"));
        env.saveDelay = std::chrono::milliseconds(10);
        env.fileSystem = &fileSystemActor;
        env.catalog = &catalog;
        // Both hashing entries share one cache. A test can replace the scan's entry alone and
        // leave the other as it is.
        env.scanEnvironment.hashing = ScanHashing::cached(hashCache);
        env.hashing = ScanHashing::cached(hashCache);
        env.startOverlayRefresh = [] {};
        env.sync = LibrarySyncHooks::none();
    }
    void TearDown() override
    {
        // Stalled answers are let go first. The downloader is then destroyed before the library,
        // whose raw pointer it was given.
        service.releaseStalled();
        downloader.reset();
        library.reset();
        ServiceFixture::TearDown();
    }

    // A new ROM root starts a rescan in every library manager; none exists yet to hear it.
    static void setRoot(const std::optional<QString>& root)
    {
        AppPrefs::setRomRootPath(root);
        drainEvents();
    }

    // Replaces any earlier library, so the returned reference holds only until the next call or a
    // reset of library. A downloader made before this call was given the old manager; make a new
    // one afterwards.
    GameLibraryManager& makeLibrary(const QList<Game>& games = {})
    {
        library = std::make_unique<GameLibraryManager>(env);
        library->setGames(games);
        return *library;
    }

    Downloader& makeDownloader(int maxConcurrent = 1)
    {
        Downloader::Environment environment;
        environment.api = client;
        // Each reading first moves the clock by tick, and tick is looked up at that moment, so a
        // test can change the pace in the middle of a run. With the default of zero, time stands
        // still.
        environment.now = [this] {
            now += tick;
            return now;
        };
        // The delay is ignored and the task is only stored. Nothing held back is sent on a timer
        // unless the test calls it.
        environment.later = [this](std::chrono::milliseconds, std::function<void()> task) {
            heldReports.push_back(std::move(task));
        };
        downloader = std::make_unique<Downloader>(library.get(), maxConcurrent, environment);
        return *downloader;
    }

    // A ROM file under the root and the game the scanner would make of it.
    Game rom(const QString& relative, const QString& system = QStringLiteral("Megadrive"))
    {
        const QString file = romRoot + u'/' + relative;
        FileTree::write(file, "rom " + relative.toUtf8());
        return GameBuilder()
            .titolo(QFileInfo(file).completeBaseName())
            .rom(file)
            .system(system)
            .sviluppatore(QStringLiteral("Sega"))
            .anno(1990);
    }

    // The service's record of a game, with the media given as (type name, region, address).
    struct Media {
        QString type;
        QString region;
        QUrl url;
    };
    // Gives the bare game object, without the "response" and "jeu" levels that a scripted answer
    // spells out. An empty list makes a game that is found but has no media.
    static QByteArray record(const QList<Media>& medias)
    {
        QJsonArray list;
        for (const Media& m : medias)
            list.append(QJsonObject{{QStringLiteral("type"), m.type},
                                    {QStringLiteral("region"), m.region},
                                    {QStringLiteral("url"), m.url.toString()}});
        const QJsonObject game{
            {QStringLiteral("id"), QStringLiteral("4321")},
            {QStringLiteral("noms"),
             QJsonArray{QJsonObject{{QStringLiteral("region"), QStringLiteral("wor")},
                                    {QStringLiteral("text"), QStringLiteral("Found Title")}}}},
            {QStringLiteral("synopsis"),
             QJsonArray{QJsonObject{{QStringLiteral("langue"), QStringLiteral("it")},
                                    {QStringLiteral("text"), QStringLiteral("Found description")}}}},
            {QStringLiteral("developpeur"),
             QJsonObject{{QStringLiteral("text"), QStringLiteral("Found Dev")}}},
            {QStringLiteral("medias"), list},
        };
        return QJsonDocument(game).toJson(QJsonDocument::Compact);
    }
    // Makes the service know the ROM's game under every name a search may ask for.
    void catalogue(const Game& game, const QByteArray& json)
    {
        // The folder name decides the system here, not game.system. A folder without an id falls
        // back to 75.
        const QString system = QFileInfo(game.rom).dir().dirName();
        const int id = ScreenScraperSystemMapper::systemID(system).value_or(75);
        // The names come from the same LookupNames code the project uses, so the records do not
        // depend on a hand-written spelling.
        const QStringList names =
            LookupNames::of(GameLookupInput::rom(game.rom, game.rom)).candidates(categorize(id));
        for (const QString& name : names)
            service.addGame(QStringLiteral("romnom"), name, json);
    }

    static CannedResponse served(const QByteArray& body, const QByteArray& contentType = {})
    {
        CannedResponse response;
        response.body = body;
        if (!contentType.isEmpty())
            response.headers = {{"Content-Type", contentType}};
        return response;
    }
    static const QByteArray& png()
    {
        static const QByteArray bytes = MediaSamples::image("png", 32, 32);
        return bytes;
    }
    static const QByteArray& mp4()
    {
        // The body is over 20000 bytes, so a stall after 1024 or 4096 bytes falls inside the
        // transfer.
        static const QByteArray bytes = MediaSamples::movie(
            "isom", {MediaSamples::moov(), MediaSamples::box("mdat", QByteArray(20000, '\0'))});
        return bytes;
    }

    // Runs the downloader over the games, keeping every report.
    std::shared_ptr<TaskOutcome<ScreenScraperRunState>> start(const QList<Game>& games,
                                                              const ScreenScraperDownloadOptions& options)
    {
        // Returns without waiting for the end, so a test can act during the run. It needs a
        // downloader made beforehand.
        return startTask(downloader->downloadForGames(
            games, options, [this](const ScreenScraperProgressReport& report) { reports.append(report); }));
    }
    std::shared_ptr<TaskOutcome<ScreenScraperRunState>> run(const QList<Game>& games,
                                                            const ScreenScraperDownloadOptions& options)
    {
        auto outcome = start(games, options);
        // Waiting ends after 20 seconds even if the run has not, so callers check outcome->value
        // before using it.
        processEventsUntil([&] { return outcome->done; }, 20000);
        return outcome;
    }

    // The rows as a receiver that applies every report in order sees them.
    QList<GameDownloadProgress> rowsFromReports() const
    {
        QList<GameDownloadProgress> rows;
        for (const ScreenScraperProgressReport& report : reports)
            for (const ScreenScraperProgressReport::Row& row : report.changed) {
                // An index below the size replaces a row, one equal to the size appends, and a
                // larger one is a failure because a receiver would have a gap. All of reports is
                // replayed, so a test with several runs clears it between them.
                if (row.index < rows.size())
                    rows[row.index] = row.entry;
                else if (row.index == rows.size())
                    rows.append(row.entry);
                else
                    ADD_FAILURE() << "row " << row.index << " came before its place";
            }
        return rows;
    }
    // A row's entry as the run last reported it.
    const GameDownloadProgress* reported(const QUuid& id) const
    {
        // Searches from the newest report backwards. The pointer leads into reports and may dangle
        // once another report is appended, so ask again after events have run. A game not yet
        // reported gives nullptr.
        for (auto report = reports.crbegin(); report != reports.crend(); ++report)
            for (const ScreenScraperProgressReport::Row& row : report->changed)
                if (row.entry.game.id == id)
                    return &row.entry;
        return nullptr;
    }

    QString romRoot;
    // Delayed file system tasks run at once, with no timer involved.
    FileSystemActor fileSystemActor{[](std::chrono::milliseconds, std::function<void()> task) { task(); }};
    MetadataCatalog catalog{[] { return MetadataCatalog::Contents{}; }, std::chrono::milliseconds(0)};
    // Initialised while the fixture is constructed, before SetUp runs, so path must already work
    // at that point.
    ROMHashCache hashCache{path(QStringLiteral("support/ROMHashCache.json"))};
    GameLibraryManager::Environment env;
    std::unique_ptr<GameLibraryManager> library;
    // Declared after library, so it is also destroyed before it if TearDown has not reset the two.
    std::unique_ptr<Downloader> downloader;
    QList<ScreenScraperProgressReport> reports;
    Downloader::Clock::time_point now{};
    Downloader::Clock::duration tick{0};
    // The reports of held-back changes the run asked for; a test sends them.
    std::vector<std::function<void()>> heldReports;
};
