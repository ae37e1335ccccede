/*
 * Runs whole batches through the downloader and compares what the run returns, what it reports on
 * the way, and what ends up in the library and on disk. Table-driven tests cover single outcomes,
 * outages and row handling, while others stop the service in the middle of a transfer to edit,
 * rescan, cancel or drop the library at a known moment. Waiting until requested sees a media file
 * is how those tests know the run has reached that transfer. The service and its call log last for
 * a whole test, so cases that share one use different ROM names.
 */
#include "DownloaderFixture.h"

#include "scanning/SHA1Calculator.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Kind = DownloadStatus::Kind;
using Types = QSet<SSMediaType>;

ScreenScraperDownloadOptions optionsFor(const Types& types, bool info = false)
{
    ScreenScraperDownloadOptions options;
    options.mediaTypes = types;
    options.updateGameInfo = info;
    return options;
}

// Gives assertion messages the title, the numeric status and the error, since the status alone
// would not say which game went wrong.
std::string describe(const GameDownloadProgress& entry)
{
    return QString(entry.game.titolo + QStringLiteral(" status ") +
                   QString::number(int(entry.status.kind())) + QStringLiteral(" error ") +
                   entry.error.value_or(QStringLiteral("none")))
        .toStdString();
}

class DownloaderTest : public DownloaderFixture {
  protected:
    // Matches a media file by the end of its endpoint and a lookup by part of the "romnom" query.
    // The match is case-sensitive and covers all calls since the test began, so names must not
    // contain one another: "game1" would also match "game10".
    bool requested(const QString& name) const
    {
        for (const MockScreenScraper::Call& call : service.calls())
            if (call.endpoint.endsWith(name) || call.query.value(QStringLiteral("romnom")).contains(name))
                return true;
        return false;
    }
    QList<Game> storedOnDisk() const
    {
        // A missing or unreadable library file gives an empty list, so the comparison fails
        // instead of the read.
        return gamesFromJsonData(FileTree::read(env.libraryPath)).value_or(QList<Game>());
    }
};

} // namespace

TEST_F(DownloaderTest, OutcomeOfOneGame)
{
    struct Case {
        const char* name;
        QString rom;
        // Called after the ROM file exists and before the library and downloader are made, which
        // is the time to put files in place or fill the service.
        std::function<void(const Game&)> prepare;
        ScreenScraperDownloadOptions options;
        Kind status;
        // Compared only for failed cases, as is the reason. A completed case must have no error at
        // all.
        QString error;
        std::optional<ScreenScraperError::Kind> reason;
        Types downloaded;
        Types failed;
        std::function<void(const Game& stored)> check;
    };
    const auto image = [this](const QString& name) {
        return service.serveMedia(name, served(png(), "image/png"));
    };
    const auto video = [this](const QString& name) {
        return service.serveMedia(name, served(mp4(), "video/mp4"));
    };
    const auto box = QStringLiteral("box-2D");
    const auto movie = QStringLiteral("video-normalized");
    const auto wor = QStringLiteral("wor");
    const auto none = [](const Game&) {};
    // The default answer with status 503 is shared by the cases below in which a media file cannot
    // be fetched.
    CannedResponse unavailable;
    unavailable.status = 503;
    const std::vector<Case> cases{
        {"everything on disk asks nothing",
         QStringLiteral("Megadrive/OnDisk.md"),
         [&](const Game&) {
             // The files lie where a download would have put them: the cover under the ROM's base
             // name, the video with "_video" added. They are then counted as downloaded although
             // nothing was fetched.
             FileTree::write(romRoot + QStringLiteral("/Covers/Megadrive/OnDisk.png"), png());
             FileTree::write(romRoot + QStringLiteral("/Videos/Megadrive/OnDisk_video.mp4"), mp4());
         },
         optionsFor({SSMediaType::boxFront, SSMediaType::video}),
         Kind::completed,
         {},
         {},
         {SSMediaType::boxFront, SSMediaType::video},
         {},
         [&](const Game& stored) {
             EXPECT_EQ(stored.immagine, romRoot + QStringLiteral("/Covers/Megadrive/OnDisk.png"));
             EXPECT_EQ(stored.video, romRoot + QStringLiteral("/Videos/Megadrive/OnDisk_video.mp4"));
             // This holds only while the case stays first in the table, because the call log is
             // not cleared between cases.
             EXPECT_TRUE(service.calls().isEmpty());
         }},
        {"media downloaded and installed",
         QStringLiteral("Megadrive/Fetched.md"),
         [&](const Game& g) {
             catalogue(g, record({{box, wor, image(QStringLiteral("f-box.png"))},
                                  {movie, wor, video(QStringLiteral("f-video.mp4"))}}));
         },
         optionsFor({SSMediaType::boxFront, SSMediaType::video}),
         Kind::completed,
         {},
         {},
         {SSMediaType::boxFront, SSMediaType::video},
         {},
         [&](const Game& stored) {
             EXPECT_EQ(stored.immagine, romRoot + QStringLiteral("/Covers/Megadrive/Fetched.png"));
             EXPECT_EQ(stored.video, romRoot + QStringLiteral("/Videos/Megadrive/Fetched_video.mp4"));
             EXPECT_EQ(FileTree::read(*stored.video), mp4());
             // Info was not asked for, so the description the service sent along is left out.
             EXPECT_FALSE(stored.descrizione);
         }},
        {"strict region without media fails even with metadata",
         QStringLiteral("Megadrive/Strict.md"),
         [&](const Game& g) {
             // The only cover is for "jp" while the options insist on "eu". The game fails and its
             // metadata is not stored either, although info was requested and found.
             catalogue(g, record({{box, QStringLiteral("jp"), image(QStringLiteral("s.png"))}}));
         },
         [] {
             auto options = optionsFor({SSMediaType::boxFront}, true);
             options.strictRegion = true;
             options.preferredRegion = QStringLiteral("eu");
             return options;
         }(),
         Kind::failed,
         QStringLiteral("ScreenScraper has no Europe cover for this game."),
         ScreenScraperError::Kind::coverRegionUnavailable,
         {},
         {},
         [](const Game& stored) { EXPECT_FALSE(stored.descrizione); }},
        {"no media and no metadata",
         QStringLiteral("Megadrive/Bare.md"),
         [&](const Game& g) { catalogue(g, record({})); },
         optionsFor({SSMediaType::boxFront}),
         Kind::failed,
         QStringLiteral("No media available for this game."),
         ScreenScraperError::Kind::noMediaAvailable,
         {},
         {},
         none},
        {"metadata only",
         QStringLiteral("Megadrive/Info.md"),
         [&](const Game& g) { catalogue(g, record({})); },
         optionsFor({}, true),
         Kind::completed,
         {},
         {},
         {},
         {},
         [](const Game& stored) {
             EXPECT_EQ(stored.descrizione, QStringLiteral("Found description"));
             // The found name goes into titoloOriginale, while sviluppatore changes from the
             // "Sega" that rom filled in.
             EXPECT_EQ(stored.titoloOriginale, QStringLiteral("Found Title"));
             EXPECT_EQ(stored.sviluppatore, QStringLiteral("Found Dev"));
         }},
        {"every media failing still completes with metadata",
         QStringLiteral("Megadrive/Broken.md"),
         [&](const Game& g) {
             // The header claims a PNG but the body is an HTML page of over 4000 bytes, and the
             // video address returns PNG bytes. Only the content shows that neither is usable, and
             // neither may reach its final place on disk.
             const QByteArray page = "<html><body>" + QByteArray(4000, ' ') + "busy</body></html>";
             catalogue(g,
                       record({{box, wor,
                                service.serveMedia(QStringLiteral("b-box.png"), served(page, "image/png"))},
                               {movie, wor, image(QStringLiteral("b-video.mp4"))}}));
         },
         optionsFor({SSMediaType::boxFront, SSMediaType::video}, true),
         Kind::completed,
         {},
         {},
         {},
         {SSMediaType::boxFront, SSMediaType::video},
         [&](const Game& stored) {
             EXPECT_FALSE(stored.immagine);
             EXPECT_FALSE(stored.video);
             EXPECT_EQ(stored.descrizione, QStringLiteral("Found description"));
             EXPECT_FALSE(QFile::exists(romRoot + QStringLiteral("/Covers/Megadrive/Broken.png")));
             EXPECT_FALSE(QFile::exists(romRoot + QStringLiteral("/Videos/Megadrive/Broken_video.mp4")));
         }},
        {"media the service does not answer are no proof that there is none",
         QStringLiteral("Megadrive/Down.md"),
         [&](const Game& g) {
             // Both media answer 503, so the game fails as "not answering" and not as "no media":
             // an outage says nothing about what exists. The set of failed media stays empty here.
             catalogue(
                 g, record({{box, wor, service.serveMedia(QStringLiteral("d-box.png"), unavailable)},
                            {movie, wor, service.serveMedia(QStringLiteral("d-video.mp4"), unavailable)}}));
         },
         optionsFor({SSMediaType::boxFront, SSMediaType::video}),
         Kind::failed,
         ScreenScraperError(ScreenScraperError::Kind::serviceNotAnswering, QStringLiteral("HTTP 503"))
             .description(),
         ScreenScraperError::Kind::serviceNotAnswering,
         {},
         {},
         none},
        {"a medium that fails otherwise leaves no media",
         QStringLiteral("Megadrive/HalfDown.md"),
         [&](const Game& g) {
             // One medium answers 503 and the other sends a page in place of a video. A single
             // failure of another kind is enough for the reason to change to noMediaAvailable.
             catalogue(g, record({{box, wor, service.serveMedia(QStringLiteral("h-box.png"), unavailable)},
                                  {movie, wor,
                                   service.serveMedia(QStringLiteral("h-video.mp4"),
                                                      served("<html>busy</html>", "video/mp4"))}}));
         },
         optionsFor({SSMediaType::boxFront, SSMediaType::video}),
         Kind::failed,
         QStringLiteral("No media available for this game."),
         ScreenScraperError::Kind::noMediaAvailable,
         {},
         {},
         none},
        {"not found",
         QStringLiteral("Megadrive/Nowhere.md"),
         none,
         optionsFor({SSMediaType::boxFront}, true),
         Kind::failed,
         QStringLiteral("Game not found in ScreenScraper database."),
         ScreenScraperError::Kind::gameNotFound,
         {},
         {},
         none},
        {"a system without an id is searched as 75",
         QStringLiteral("OpenBOR/Brawl.pak"),
         [&](const Game& g) {
             // The ROM lies in a folder that is recognised but has no service id. catalogue uses
             // the same fallback of 75, so the record is found under the names searched for.
             catalogue(g, record({{box, wor, image(QStringLiteral("o.png"))}}));
         },
         optionsFor({SSMediaType::boxFront}),
         Kind::completed,
         {},
         {},
         {SSMediaType::boxFront},
         {},
         [&](const Game&) {
             const auto searches = service.calls(QStringLiteral("jeuInfos.php"));
             ASSERT_FALSE(searches.isEmpty());
             // The log still holds the searches of earlier cases, so only the last one belongs to
             // this game.
             EXPECT_EQ(searches.last().query.value(QStringLiteral("systemeid")), QStringLiteral("75"));
         }},
        {"a folder of no system",
         QStringLiteral("Misc/Thing.bin"),
         none,
         optionsFor({SSMediaType::boxFront}),
         Kind::failed,
         QStringLiteral("ScreenScraper API error: Cannot detect console type"),
         ScreenScraperError::Kind::apiError,
         {},
         {},
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Library and downloader are new for each case, while the ROM root and the service carry
        // over. That is why every case has a ROM name of its own.
        const Game game = rom(c.rom);
        c.prepare(game);
        makeLibrary({game});
        makeDownloader();
        reports.clear();
        const auto outcome = run({game}, c.options);
        // Without a value the 20 second wait in run has expired, and the lines below would read an
        // empty optional.
        ASSERT_TRUE(outcome->value) << "the run did not end";
        ASSERT_EQ(outcome->value->games.size(), 1);
        const GameDownloadProgress& entry = outcome->value->games.first();
        EXPECT_EQ(entry.status.kind(), c.status) << describe(entry);
        if (c.status == Kind::failed) {
            EXPECT_EQ(entry.status.failureText(), c.error);
            EXPECT_EQ(entry.error, c.error);
            EXPECT_EQ(entry.status.failureReason(), c.reason);
        } else {
            EXPECT_FALSE(entry.error);
        }
        EXPECT_EQ(entry.mediaDownloaded, c.downloaded);
        EXPECT_EQ(entry.mediaFailed, c.failed);
        // Info counts as updated exactly when the game completed and the options asked for it. It
        // stays true when all media failed but the metadata arrived.
        EXPECT_EQ(entry.infoUpdated, c.status == Kind::completed && c.options.updateGameInfo);
        // Progress reaches 1.0 for failures too, because it measures games that have ended and not
        // games that succeeded.
        EXPECT_EQ(outcome->value->overall.currentProgress, 1.0);
        c.check(*library->game(game.id));
        // The last report shows what the run returned.
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last().overall, outcome->value->overall);
        // Replaying the reports has to lead to the returned status, otherwise a view fed only by
        // reports would end on a stale row.
        EXPECT_EQ(rowsFromReports().first().status, entry.status);
    }
}

TEST_F(DownloaderTest, WithoutARomRootEveryGameFails)
{
    const QList<Game> games{rom(QStringLiteral("Megadrive/A.md")), rom(QStringLiteral("Megadrive/B.md"))};
    // The root is removed before the library is made, so no manager is there to react to the
    // change.
    setRoot(std::nullopt);
    makeLibrary(games);
    makeDownloader();
    const auto outcome = run(games, optionsFor({SSMediaType::boxFront}, true));
    ASSERT_TRUE(outcome->value);
    for (const GameDownloadProgress& entry : outcome->value->games) {
        EXPECT_EQ(entry.status.kind(), Kind::failed);
        EXPECT_EQ(entry.error, QStringLiteral("ROM root path not configured. Please set it in Settings."));
    }
    // The counts are total, completed, failed and cancelled: two games, both failed. No request
    // was sent, since the missing root is noticed before the service is needed.
    EXPECT_EQ(outcome->value->overall, OverallProgress::fromCounts(2, 0, 2, 0));
    EXPECT_EQ(outcome->value->overall.currentProgress, 1.0);
    EXPECT_TRUE(service.calls().isEmpty());
}

TEST_F(DownloaderTest, ABatchStopsAskingOnceThreeGamesInARowFindTheServiceNotAnswering)
{
    const CannedResponse unavailable = [] {
        CannedResponse response;
        response.status = 503;
        return response;
    }();
    // A record with nothing but an id is enough to complete a game here, because the run asks for
    // info only and no media.
    const CannedResponse found = served(R"({"response": {"jeu": {"id": "7"}}})");
    using Reason = ScreenScraperError::Kind;
    struct Case {
        const char* name;
        std::optional<int> outage;           // every unscripted call
        std::vector<CannedResponse> answers; // the first calls' answers
        int games;
        std::vector<std::optional<Reason>> reasons; // per game; none: completed
        // A game can fail with serviceNotAnswering without being listed here: once the batch has
        // given up, the remaining games get the same reason without a request.
        QList<int> asked;                           // the games whose names were looked up
    };
    const auto down = std::optional<Reason>(Reason::serviceNotAnswering);
    const std::vector<Case> cases{
        {"503 on every call", 503, {}, 5, {down, down, down, down, down}, {1, 2, 3}},
        {"an answered game starts the count again",
         std::nullopt,
         {unavailable, unavailable, unavailable, unavailable, found, unavailable, unavailable, unavailable,
          unavailable, unavailable, unavailable},
         7,
         {down, down, std::nullopt, down, down, down, down},
         {1, 2, 3, 4, 5, 6}},
        {"404 stays not found and asks for every game",
         std::nullopt,
         {},
         4,
         {Reason::gameNotFound, Reason::gameNotFound, Reason::gameNotFound, Reason::gameNotFound},
         {1, 2, 3, 4}},
    };
    int batch = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++batch;
        QList<Game> games;
        // The batch number is part of the name because the call log covers all cases. Otherwise a
        // lookup from an earlier case could pass for one of this case.
        for (int i = 1; i <= c.games; ++i)
            games.append(rom(QStringLiteral("Megadrive/Batch%1Game%2.md").arg(batch).arg(i)));
        service.setOutage(c.outage);
        for (const CannedResponse& answer : c.answers)
            service.script(answer);
        makeLibrary(games);
        makeDownloader();
        const auto outcome = run(games, optionsFor({}, true));
        // Lifted before the assertions, so that an outage does not carry into the next case.
        service.setOutage(std::nullopt);
        ASSERT_TRUE(outcome->value);
        ASSERT_EQ(outcome->value->games.size(), c.games);
        for (int i = 0; i < c.games; ++i) {
            const GameDownloadProgress& entry = outcome->value->games[i];
            SCOPED_TRACE(describe(entry));
            const std::optional<Reason> reason = c.reasons[size_t(i)];
            EXPECT_EQ(entry.status.kind(), reason ? Kind::failed : Kind::completed);
            EXPECT_EQ(entry.status.failureReason(), reason);
            if (reason == Reason::serviceNotAnswering) {
                EXPECT_EQ(entry.error,
                          ScreenScraperError(Reason::serviceNotAnswering, QStringLiteral("HTTP 503"))
                              .description());
                // A game the service could not answer for must not be marked as missing from its
                // database.
                EXPECT_FALSE(entry.status.isGameNotFound());
            }
            // The ROM is named "Batch1Game2.md" but looked for as "batch1game2", since the service
            // is asked for lower-case names and requested compares case.
            const QString name = QStringLiteral("batch%1game%2").arg(batch).arg(i + 1);
            EXPECT_EQ(requested(name), c.asked.contains(i + 1)) << name.toStdString();
        }
    }
}

TEST_F(DownloaderTest, RowsOfARun)
{
    setRoot(std::nullopt); // every game that starts ends at once
    const Game a = rom(QStringLiteral("Megadrive/A.md"));
    const Game b = rom(QStringLiteral("Megadrive/B.md"));
    struct Case {
        const char* name;
        QList<Game> games;
        int maxConcurrent;
        int rows;
        OverallProgress end;
    };
    const std::vector<Case> cases{
        {"no game", {}, 1, 0, {}},
        {"no game may run", {a, b}, 0, 2, OverallProgress::fromCounts(2, 0, 0, 0)},
        {"a game listed twice has one row, at its first place",
         {a, b, a},
         2,
         2,
         OverallProgress::fromCounts(2, 0, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeLibrary(c.games);
        makeDownloader(c.maxConcurrent);
        reports.clear();
        const auto outcome = run(c.games, optionsFor({SSMediaType::boxFront}));
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->games.size(), c.rows);
        EXPECT_EQ(outcome->value->overall, c.end);
        // There is an opening report and a closing one even when the list is empty. The opening
        // one carries every row, so a receiver knows the whole table before anything changes.
        ASSERT_GE(reports.size(), 2);
        EXPECT_EQ(reports.first().changed.size(), c.rows);
        // The first case has no rows, and first() on an empty list is not allowed.
        if (c.rows > 0) {
            EXPECT_EQ(outcome->value->games.first().game.id, a.id);
        }
    }
}

TEST_F(DownloaderTest, ReportsAreThrottledAndCarryEveryChange)
{
    QList<Game> games;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("Game%1").arg(i);
        games.append(rom(QStringLiteral("Megadrive/") + name + QStringLiteral(".md")));
        // With the cover already on disk each game ends without a transfer, so a game brings just
        // two changes: its search and its end.
        FileTree::write(romRoot + QStringLiteral("/Covers/Megadrive/") + name + QStringLiteral(".png"),
                        png());
    }
    makeLibrary(games);
    makeDownloader();
    // Each report asks the clock once and finds it 0.1 s further on: every game's search is left
    // out, and its change goes with the report of the game's end.
    tick = std::chrono::milliseconds(100);
    // If the opening report reads 0.1 s, the first game's search reads 0.2 s and its end 0.3 s.
    // The search comes 0.1 s after the last report sent and is held back; the end comes 0.2 s
    // after it and goes out. The next game repeats the pattern from there.
    const auto outcome = run(games, optionsFor({SSMediaType::boxFront}));
    ASSERT_TRUE(outcome->value);
    const qsizetype atReturn = reports.size();

    struct Expected {
        QList<qsizetype> rows;
        int completed;
    };
    // Seven reports for five games: one with all rows, one for each game's end, and a closing one
    // without rows that repeats the final count.
    const std::vector<Expected> expected{
        {{0, 1, 2, 3, 4}, 0}, {{0}, 1}, {{1}, 2}, {{2}, 3}, {{3}, 4}, {{4}, 5}, {{}, 5}};
    ASSERT_EQ(reports.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        QList<qsizetype> rows;
        for (const auto& row : reports[qsizetype(i)].changed)
            rows.append(row.index);
        // Each row appears once per report, even though the search and the end of the game were
        // merged into it.
        EXPECT_EQ(rows, expected[i].rows);
        EXPECT_EQ(reports[qsizetype(i)].overall.totalGames, 5);
        EXPECT_EQ(reports[qsizetype(i)].overall.completedGames, expected[i].completed);
    }
    const QList<GameDownloadProgress> rows = rowsFromReports();
    ASSERT_EQ(rows.size(), 5);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].game.id, games[i].id);
        // Throttling may drop steps in between, but the replayed rows must still end with the
        // returned status and the media found.
        EXPECT_EQ(rows[i].status, outcome->value->games[i].status);
        EXPECT_EQ(rows[i].mediaDownloaded, Types{SSMediaType::boxFront});
    }

    // Nothing is reported once the run has returned.
    processEventsUntil([] { return false; }, 50);
    // The condition above is never true, so events ran for the full 50 ms and a late report would
    // have shown up.
    EXPECT_EQ(reports.size(), atReturn);
}

TEST_F(DownloaderTest, TheRowShowsTheSearchAndEachDownload)
{
    const Game game = rom(QStringLiteral("Megadrive/Staged.md"));
    catalogue(game,
              record({{QStringLiteral("box-2D"), QStringLiteral("wor"),
                       service.serveMedia(QStringLiteral("s-box.png"), served(png(), "image/png"))},
                      {QStringLiteral("video-normalized"), QStringLiteral("wor"),
                       service.serveMedia(QStringLiteral("s-video.mp4"), served(mp4(), "video/mp4"))}}));
    makeLibrary({game});
    makeDownloader();
    // Far enough apart that no report is held back.
    tick = std::chrono::seconds(1);
    const auto outcome = run({game}, optionsFor({SSMediaType::boxFront, SSMediaType::video}));
    ASSERT_TRUE(outcome->value);

    // Equal neighbours are collapsed, because a report can repeat a row whose status has not
    // changed. What remains is the order of distinct stages.
    QList<DownloadStatus> shown;
    for (const ScreenScraperProgressReport& report : std::as_const(reports))
        for (const ScreenScraperProgressReport::Row& row : report.changed)
            if (shown.isEmpty() || shown.last() != row.entry.status)
                shown.append(row.entry.status);
    // The cover comes before the video. The options hold the media types in a QSet, which keeps no
    // order of its own, so the sequence comes from the downloader.
    const QList<DownloadStatus> expected{DownloadStatus::pending(), DownloadStatus::searching(),
                                         DownloadStatus::downloading(SSMediaType::boxFront),
                                         DownloadStatus::downloading(SSMediaType::video),
                                         DownloadStatus::completed()};
    // Checked with ASSERT because the loop below indexes shown by the expected length.
    ASSERT_EQ(shown.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(shown[i], expected[i]) << i << ": kind " << int(shown[i].kind());
}

TEST_F(DownloaderTest, ChangesHeldBackAreReportedOnceTheIntervalHasPassed)
{
    const Game game = rom(QStringLiteral("Megadrive/Held.md"));
    CannedResponse stalled = served(png(), "image/png");
    // The transfer stops after 10 bytes and stays open until releaseStalled, which keeps the row
    // in its downloading stage for as long as the test needs.
    stalled.stallAfter = 10;
    catalogue(game, record({{QStringLiteral("box-2D"), QStringLiteral("wor"),
                             service.serveMedia(QStringLiteral("h-box.png"), stalled)}}));
    makeLibrary({game});
    makeDownloader();
    // The search and the download start within the interval of the first report.
    tick = std::chrono::milliseconds(10);
    const auto outcome = start({game}, optionsFor({SSMediaType::boxFront}));
    ASSERT_TRUE(processEventsUntil([&] { return requested(QStringLiteral("h-box.png")); }, 20000));
    ASSERT_TRUE(reported(game.id));
    // The image has been requested, so the row has moved on, yet the receiver still sees the
    // opening state: the clock has advanced by only 10 ms per reading.
    EXPECT_EQ(reported(game.id)->status, DownloadStatus::pending());
    // Two changes are waiting, the search and the download, but only one delayed report was asked
    // for. It will cover both.
    ASSERT_EQ(heldReports.size(), 1u);

    tick = std::chrono::seconds(1);
    // The list is emptied before its tasks run, since a task may ask for another delayed report
    // and so append to heldReports during the loop.
    const auto due = std::exchange(heldReports, {});
    for (const auto& report : due)
        report();
    // The held report sends the current state of the row, so the receiver goes from pending
    // straight to downloading and never sees the search.
    EXPECT_EQ(reported(game.id)->status, DownloadStatus::downloading(SSMediaType::boxFront));

    service.releaseStalled();
    processEventsUntil([&] { return outcome->done; }, 20000);
    ASSERT_TRUE(outcome->value);
    // Nothing is left to send once the run has returned.
    const qsizetype atReturn = reports.size();
    // Tasks still queued at the end are called by hand here, as a timer would do later. They must
    // find nothing to send.
    for (const auto& report : std::exchange(heldReports, {}))
        report();
    EXPECT_EQ(reports.size(), atReturn);
}

TEST_F(DownloaderTest, EditsMadeWhileAGameWaitsSurvive)
{
    Game game = rom(QStringLiteral("Megadrive/Edited.md"));
    game.descrizione = QString(); // empty: a found description may fill it
    CannedResponse stalled = served(mp4(), "video/mp4");
    // The video stops partway, after its request has been seen. That leaves a gap in which the
    // user's edits arrive while the game is still being processed.
    stalled.stallAfter = 1024;
    catalogue(game, record({{QStringLiteral("box-2D"), QStringLiteral("wor"),
                             service.serveMedia(QStringLiteral("e-box.png"), served(png(), "image/png"))},
                            {QStringLiteral("video-normalized"), QStringLiteral("wor"),
                             service.serveMedia(QStringLiteral("e-video.mp4"), stalled)}}));
    GameLibraryManager& lib = makeLibrary({game});
    makeDownloader();
    const auto outcome = start({game}, optionsFor({SSMediaType::boxFront, SSMediaType::video}, true));
    ASSERT_TRUE(processEventsUntil([&] { return requested(QStringLiteral("e-video.mp4")); }, 20000));

    // A copy of the library's present entry is edited, not the Game passed to start, so only the
    // three fields set below differ from what the library holds.
    Game edited = *lib.game(game.id);
    edited.titolo = QStringLiteral("My Title");
    edited.immagine = QStringLiteral("/home/me/picked.png");
    edited.descrizione = QStringLiteral("My words");
    lib.update(edited);
    service.releaseStalled();
    processEventsUntil([&] { return outcome->done; }, 20000);
    ASSERT_TRUE(outcome->value);

    const GameDownloadProgress& entry = outcome->value->games.first();
    ASSERT_EQ(entry.status.kind(), Kind::completed) << describe(entry);
    // The returned row tells what was downloaded, so it names the fetched cover even though the
    // library keeps the one the user picked.
    EXPECT_EQ(entry.game.immagine, romRoot + QStringLiteral("/Covers/Megadrive/Edited.png"));
    // The same is expected in memory and on disk. If nothing was saved, value(0) yields a default
    // Game and the comparisons fail.
    for (const Game& stored : {*lib.game(game.id), storedOnDisk().value(0)}) {
        EXPECT_EQ(stored.titolo, QStringLiteral("My Title"));
        EXPECT_EQ(stored.immagine, QStringLiteral("/home/me/picked.png"));
        EXPECT_EQ(stored.descrizione, QStringLiteral("My words"));
        // Fields the user left alone still take the results: the video, the original title, and
        // the developer, which was "Sega" before. The write-back decides field by field and does
        // not replace the whole game.
        EXPECT_EQ(stored.video, romRoot + QStringLiteral("/Videos/Megadrive/Edited_video.mp4"));
        EXPECT_EQ(stored.titoloOriginale, QStringLiteral("Found Title"));
        EXPECT_EQ(stored.sviluppatore, QStringLiteral("Found Dev"));
    }
}

TEST_F(DownloaderTest, ARescanCommittedMidBatchKeepsTheScrapedVideo)
{
    // Atomic because the hash function runs while the test's own thread goes on handling events.
    // The semaphore starts at zero, so with blocking set a hash waits until the gate is opened.
    std::atomic<bool> blocking = false;
    QSemaphore gate;
    // Only the scan's hashing is replaced, and it has to happen before makeLibrary. env.hashing
    // stays without the gate.
    env.scanEnvironment.hashing = ScanHashing::cached(
        hashCache,
        [&](const QString& file, std::optional<qint64> size) {
            if (blocking) {
                // Acquire followed by release passes the permit on, so one gate.release() lets
                // through any number of waiting hashes, one after another.
                gate.acquire();
                gate.release();
            }
            return SHA1Calculator::calculateSHA1(file, size);
        },
        [](const QString& file) { return SHA1Calculator::calculateZipContentsSHA1(file); });
    FileTree::write(romRoot + QStringLiteral("/SNES/Alpha.sfc"), "alpha");
    FileTree::write(romRoot + QStringLiteral("/SNES/Beta.sfc"), "beta");
    GameLibraryManager& lib = makeLibrary();
    ASSERT_TRUE(runTask(lib.scanROMsAsync(), 30000)->done);
    ASSERT_EQ(lib.games().size(), 2);
    // The order of the scanned games is not relied on, so each is found by the end of its ROM
    // path.
    const Game alpha =
        lib.games()[0].rom.endsWith(QStringLiteral("Alpha.sfc")) ? lib.games()[0] : lib.games()[1];
    const Game beta =
        lib.games()[0].rom.endsWith(QStringLiteral("Beta.sfc")) ? lib.games()[0] : lib.games()[1];

    CannedResponse stalled = served(mp4(), "video/mp4");
    // Beta stalls so that the batch is still running when the scan commits its result. Alpha is
    // served in full and finishes before that.
    stalled.stallAfter = 1024;
    catalogue(alpha, record({{QStringLiteral("video-normalized"), QStringLiteral("wor"),
                              service.serveMedia(QStringLiteral("alpha.mp4"), served(mp4(), "video/mp4"))}}));
    catalogue(beta, record({{QStringLiteral("video-normalized"), QStringLiteral("wor"),
                             service.serveMedia(QStringLiteral("beta.mp4"), stalled)}}));

    // A new ROM is hashed, so the scan waits at the gate.
    FileTree::write(romRoot + QStringLiteral("/SNES/Gamma.sfc"), "gamma");
    // Set only after the first scan, which had to hash Alpha and Beta freely.
    blocking = true;
    auto scanning = startTask(lib.scanROMsAsync());
    ASSERT_TRUE(processEventsUntil([&] { return lib.scanProgress() >= 0.3; }, 20000));
    // Confirms that the scan is really held at the gate; otherwise the batch below would run after
    // the rescan and not during it.
    ASSERT_FALSE(scanning->done);

    makeDownloader();
    const auto outcome = start({alpha, beta}, optionsFor({SSMediaType::video}));
    ASSERT_TRUE(processEventsUntil([&] { return requested(QStringLiteral("beta.mp4")); }, 20000));
    const QString alphaVideo = romRoot + QStringLiteral("/Videos/SNES/Alpha_video.mp4");
    // One game runs at a time, so the request for Beta's video means Alpha has ended. Its video is
    // already in the library, while the waiting scan began before it was there.
    ASSERT_EQ(lib.game(alpha.id)->video, alphaVideo);

    gate.release();
    ASSERT_TRUE(processEventsUntil([&] { return scanning->done; }, 30000));
    EXPECT_EQ(lib.games().size(), 3);
    // The scan has now committed and added Gamma. Its view of Alpha dates from before the
    // download, so a plain replacement of the list would have lost the video.
    EXPECT_EQ(lib.game(alpha.id)->video, alphaVideo);

    service.releaseStalled();
    processEventsUntil([&] { return outcome->done; }, 20000);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(lib.game(alpha.id)->video, alphaVideo);
    // Beta ends after the commit and is still found by the id it had when the batch started, so
    // ids have to survive a rescan.
    EXPECT_EQ(lib.game(beta.id)->video, romRoot + QStringLiteral("/Videos/SNES/Beta_video.mp4"));
    const QList<Game> onDisk = storedOnDisk();
    EXPECT_EQ(onDisk.size(), 3);
    for (const Game& stored : onDisk)
        if (stored.id == alpha.id) {
            EXPECT_EQ(stored.video, alphaVideo);
        }
}

TEST_F(DownloaderTest, CancelDuringAThrottledVideoStopsItAndStartsNothingMore)
{
    QList<Game> games;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("Game%1").arg(i);
        const Game game = rom(QStringLiteral("Megadrive/") + name + QStringLiteral(".md"));
        CannedResponse answer = served(mp4(), "video/mp4");
        if (i == 2) {
            // A slow body that only a cancel can end.
            answer.chunkSize = 512;
            answer.chunkIntervalMs = 20;
            // With 512 bytes every 20 ms, the 4096 bytes before the stall take eight chunks, about
            // 160 ms. The cancel therefore meets a transfer that is under way or stalled, not a
            // finished one.
            answer.stallAfter = 4096;
        }
        catalogue(game, record({{QStringLiteral("video-normalized"), QStringLiteral("wor"),
                                 service.serveMedia(QStringLiteral("v%1.mp4").arg(i), answer)}}));
        games.append(game);
    }
    makeLibrary(games);
    Downloader& d = makeDownloader();
    const auto outcome = start(games, optionsFor({SSMediaType::video}));
    ASSERT_TRUE(processEventsUntil([&] { return requested(QStringLiteral("v2.mp4")); }, 20000));
    // Game 1 is complete by now, since games run one at a time and the second video has been
    // requested.
    d.cancel();
    processEventsUntil([&] { return outcome->done; }, 20000);
    ASSERT_TRUE(outcome->value) << "the transfer was not stopped";

    const QList<GameDownloadProgress>& entries = outcome->value->games;
    EXPECT_EQ(entries[0].status.kind(), Kind::completed) << describe(entries[0]);
    EXPECT_EQ(entries[1].status.kind(), Kind::cancelled) << describe(entries[1]);
    // The texts tell two cases apart: "Cancelled" for the game whose transfer was cut off,
    // "Cancelled by user" for games that never started.
    EXPECT_EQ(entries[1].error, QStringLiteral("Cancelled"));
    // A medium interrupted by the cancel does not count as failed.
    EXPECT_TRUE(entries[1].mediaFailed.isEmpty());
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(entries[i].status.kind(), Kind::cancelled) << describe(entries[i]);
        EXPECT_EQ(entries[i].error, QStringLiteral("Cancelled by user"));
        for (const QString& name :
             {QStringLiteral("game%1").arg(i + 1), QStringLiteral("v%1.mp4").arg(i + 1)})
            EXPECT_FALSE(requested(name)) << name.toStdString();
    }
    // Five games in all: one completed, none failed and four cancelled, the interrupted one
    // included.
    EXPECT_EQ(outcome->value->overall, OverallProgress::fromCounts(5, 1, 0, 4));
    // The part already received must not be left under the final name, where a later run would
    // take it for a finished video.
    EXPECT_FALSE(QFile::exists(romRoot + QStringLiteral("/Videos/Megadrive/Game2_video.mp4")));
    EXPECT_FALSE(library->game(games[1].id)->video);
    EXPECT_EQ(reports.last().overall, outcome->value->overall);
}

TEST_F(DownloaderTest, ALibraryThatLosesTheGameOrGoesAwayOnlyStopsTheWriteBack)
{
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    const std::vector<Case> cases{
        {"the game is deleted", [this] { library->replaceAll({}, false); }},
        {"the library manager is released", [this] { library.reset(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case, so the second does not find the first one's video on disk or
        // its request in the log.
        const QString name = QStringLiteral("Gone%1").arg(++n);
        const Game game = rom(QStringLiteral("Megadrive/") + name + QStringLiteral(".md"));
        CannedResponse stalled = served(mp4(), "video/mp4");
        stalled.stallAfter = 1024;
        const QString video = name + QStringLiteral(".mp4");
        catalogue(game, record({{QStringLiteral("video-normalized"), QStringLiteral("wor"),
                                 service.serveMedia(video, stalled)}}));
        makeLibrary({game});
        makeDownloader();
        const auto outcome = start({game}, optionsFor({SSMediaType::video}, true));
        ASSERT_TRUE(processEventsUntil([&] { return requested(video); }, 20000));
        // Runs while the video is stalled, so the game or the library is gone by the time the
        // result is ready to be written back.
        c.meanwhile();
        service.releaseStalled();
        processEventsUntil([&] { return outcome->done; }, 20000);
        ASSERT_TRUE(outcome->value);
        // The game still counts as completed and its file is installed, because both depend on the
        // download and not on the library entry.
        EXPECT_EQ(outcome->value->games.first().status.kind(), Kind::completed);
        EXPECT_TRUE(QFile::exists(romRoot + QStringLiteral("/Videos/Megadrive/") + name +
                                  QStringLiteral("_video.mp4")));
        // Null in the second case. In the first, the list must stay empty: the write-back may not
        // add the deleted game again.
        if (library) {
            EXPECT_TRUE(library->games().isEmpty());
        }
        EXPECT_EQ(reports.last().overall, outcome->value->overall);
    }
}
