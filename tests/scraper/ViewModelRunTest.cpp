/*
 * Checks how ScreenScraperViewModel filters games by console, refuses runs, applies progress
 * reports, and ends single-game, batch and cancelled downloads. Some tests hand reports straight
 * to applyProgressReport and compare the rows and signals that follow. Others run the download
 * tasks against the mock service and then read the model's messages, rows and flags.
 * ProgressRowModel and QSignalSpy have to be attached before the step they watch, since they
 * record only what is signalled after that. HeldReports queues the deliveries, which separates a
 * run's own final state from reports that arrive late.
 */
#include "ProgressRowModel.h"
#include "ViewModelFixture.h"

#include "support/EventLoop.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Adds builders for hand-made progress reports, so that the row handling can be tested without
// running a download.
class ViewModelRunTest : public ViewModelFixture {
  protected:
    // The id is new on every call, so two entries titled "Game 1" are different games by id. The
    // tests can still replace a row this way because the index in the report picks the row.
    static GameDownloadProgress entry(const QString& title, DownloadStatus status)
    {
        GameDownloadProgress progress;
        progress.game.id = QUuid::createUuid();
        progress.game.titolo = title;
        progress.status = status;
        return progress;
    }
    // Only the changed rows are filled in. The overall totals keep their defaults, and a test that
    // needs them sets them on the result.
    static ScreenScraperProgressReport report(const QList<std::pair<qsizetype, GameDownloadProgress>>& rows)
    {
        ScreenScraperProgressReport r;
        for (const auto& [index, progress] : rows)
            r.changed.append({index, progress});
        return r;
    }
};

TEST(ConsoleFilterTest, OnlyTheFolderHoldingTheRomCounts)
{
    const ConsoleType megadrive = ConsoleType::megadrive;
    // The folder that directly holds the ROM decides, after "." and ".." are resolved:
    // "/roms/Megadrive/../SNES/Mario.sfc" lies in SNES, so it is false for megadrive and true for
    // snes. Spaces, hyphens, case and the Sega Genesis name make no difference. The .md extension
    // does not help a file in the SNES folder, and a bare file name has no folder to match.
    const QList<std::tuple<const char*, ConsoleType, bool>> cases{
        {"/roms/Megadrive/Sonic.md", megadrive, true},
        {"/roms/Mega Drive/Sonic.md", megadrive, true},
        {"/roms/mega-drive/Sonic.md", megadrive, true},
        {"/roms/Sega Genesis/Sonic.md", megadrive, true},
        {"/roms/Megadrive/Europe/Sonic.md", megadrive, false},
        {"/roms/Megadrive/./Sonic.md", megadrive, true},
        {"/roms/Megadrive/../SNES/Mario.sfc", megadrive, false},
        {"/roms/Megadrive/../SNES/Mario.sfc", ConsoleType::snes, true},
        {"/roms/SNES/Sonic.md", megadrive, false},
        {"Sonic.md", megadrive, false},
    };
    for (const auto& [rom, console, belongs] : cases) {
        SCOPED_TRACE(rom);
        EXPECT_EQ(ScreenScraperViewModel::romBelongsToConsole(QString::fromUtf8(rom), console), belongs);
    }
}

TEST_F(ViewModelRunTest, ConsoleFilterAppliesOnlyWithASystemAndARomRoot)
{
    // Two spellings of the same system folder are used on purpose of the filter: this one and the
    // Megadrive of Streets must both match, while the Europe subfolder must not.
    const Game sonic = addGame(QStringLiteral("Mega Drive/Sonic.md"), QStringLiteral("Sonic"));
    addGame(QStringLiteral("Mega Drive/Europe/Sonic EU.md"), QStringLiteral("Sonic EU"));
    const Game mario = addGame(QStringLiteral("SNES/Mario.sfc"), QStringLiteral("Mario"));
    const Game streets = addGame(QStringLiteral("Megadrive/Streets.md"), QStringLiteral("Streets"));
    ScreenScraperViewModel& vm = makeModel();
    // Filters the library anew on each call, so every expectation below sees the console and the
    // ROM root as they are at that moment.
    const auto titles = [&] {
        QStringList list;
        for (const Game& game : vm.filteredGamesForConsole(library->games()))
            list.append(game.titolo);
        return list;
    };

    EXPECT_EQ(titles().size(), 4);
    vm.setSelectedConsole(ConsoleType::megadrive);
    EXPECT_EQ(titles(), (QStringList{sonic.titolo, streets.titolo}));
    vm.setSelectedConsole(ConsoleType::snes);
    EXPECT_EQ(titles(), QStringList{mario.titolo});
    // The snes selection is still in place here. Without a ROM root it no longer filters, so the
    // count goes back from one to all four.
    AppPrefs::setRomRootPath(std::nullopt);
    EXPECT_EQ(titles().size(), 4);
}

TEST_F(ViewModelRunTest, BatchRefusals)
{
    // The only game is on the Megadrive, so selecting snes leaves the batch with nothing to do.
    addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
    {
        ScreenScraperViewModel& vm = makeModel();
        vm.setSelectedConsole(ConsoleType::snes);
        // A refused run still completes its task. The refusal shows in the model's error state, so
        // done has to be true here as well.
        ASSERT_TRUE(runTask(vm.downloadForAllGames())->done);
        EXPECT_TRUE(vm.showError());
        EXPECT_EQ(vm.errorMessage(), QStringLiteral("No games selected"));
        EXPECT_FALSE(vm.isDownloading());
        EXPECT_FALSE(vm.canCancel());
    }
    // The second model has no console selected and the library has a game, which leaves the
    // missing login as the only reason to refuse.
    runTask(ScreenScraperConfig::deleteUserCredentials());
    ScreenScraperViewModel& vm = makeModel();
    ASSERT_TRUE(runTask(vm.downloadForAllGames())->done);
    EXPECT_EQ(vm.errorMessage(), QStringLiteral("Please login first"));
    ASSERT_TRUE(runTask(vm.downloadForSingleGame(library->games().first()))->done);
    EXPECT_EQ(vm.errorMessage(), QStringLiteral("Please login first"));
    EXPECT_TRUE(vm.gameProgress().isEmpty());
    // No request was recorded for any of the three refusals, so they are decided before the
    // service is contacted.
    EXPECT_TRUE(service.calls().isEmpty());
}

TEST_F(ViewModelRunTest, ReportsUpdateRowsInPlaceAndSignalThem)
{
    ScreenScraperViewModel& vm = makeModel();
    ProgressRowModel rows(vm);
    QSignalSpy listChanges(&vm, &ScreenScraperViewModel::gameProgressChanged);

    QList<std::pair<qsizetype, GameDownloadProgress>> first;
    for (int i = 0; i < 6; ++i)
        first.append({i, entry(QStringLiteral("Game %1").arg(i), DownloadStatus::pending())});
    vm.applyProgressReport(report(first));
    // Six new rows arrive as one insertion from 0 to 5, not as six single ones.
    EXPECT_EQ(rows.inserted, (QList<QPair<qsizetype, qsizetype>>{{0, 5}}));

    vm.applyProgressReport(
        report({{1, entry(QStringLiteral("Game 1"), DownloadStatus::completed())},
                {2, entry(QStringLiteral("Game 2"), DownloadStatus::searching())},
                {4, entry(QStringLiteral("Game 4"), DownloadStatus::failed(QStringLiteral("x")))}}));
    // Neighbouring changed rows are joined into one range: 1 and 2 give {1, 2}, while the
    // untouched row 3 keeps 4 apart as {4, 4}.
    EXPECT_EQ(rows.changed, (QList<QPair<qsizetype, qsizetype>>{{1, 2}, {4, 4}}));
    EXPECT_EQ(rows.resets, 0);
    EXPECT_EQ(rows.inserted.size(), 1);
    EXPECT_EQ(rows.shownRows(), rows.sourceRows());
    EXPECT_EQ(vm.gameProgress().size(), 6);
    // One signal for each report that touched rows, although the second report covered two
    // separate ranges.
    EXPECT_EQ(listChanges.count(), 2);

    // A report with the totals only changes no row.
    ScreenScraperProgressReport totals;
    totals.overall.totalGames = 6;
    vm.applyProgressReport(totals);
    EXPECT_EQ(listChanges.count(), 2);
    // The totals are taken over even though the row list stayed silent.
    EXPECT_EQ(vm.overallProgress()->totalGames, 6);
}

TEST_F(ViewModelRunTest, ALargeReportIsListedOnceAndTheReportsThatCameMeanwhileFollowIt)
{
    ScreenScraperViewModel& vm = makeModel();
    ProgressRowModel rows(vm);
    // Sized from the model's own threshold, so the report stays on the large side of it if the
    // constant changes.
    const qsizetype count = ScreenScraperViewModel::offThreadRows + 5;
    QList<std::pair<qsizetype, GameDownloadProgress>> first;
    for (qsizetype i = 0; i < count; ++i)
        first.append({i, entry(QStringLiteral("Game %1").arg(i), DownloadStatus::pending())});
    ScreenScraperProgressReport large = report(first);
    large.overall.totalGames = int(count);
    vm.applyProgressReport(std::move(large));
    // The totals of a large report are readable as soon as applyProgressReport returns, ahead of
    // its rows.
    EXPECT_EQ(vm.overallProgress()->totalGames, count);

    // Before the rows are in: one of them changes and one more comes.
    const ScreenScraperProgressReport next =
        report({{3, entry(QStringLiteral("Game 3"), DownloadStatus::completed())},
                {count, entry(QStringLiteral("Last"), DownloadStatus::searching())}});
    vm.applyProgressReport(next);
    // The rows come in through the event loop. Waiting for count + 1 covers the large report and
    // the extra row of the one that followed.
    ASSERT_TRUE(processEventsUntil([&] { return vm.gameProgress().size() == count + 1; }));
    // The order shows that the later report waited: rows 0 to count - 1 go in first, then the
    // single row at index count. Applied the other way round, row 3 would not have existed yet
    // when its change came.
    EXPECT_EQ(rows.inserted, (QList<QPair<qsizetype, qsizetype>>{{0, count - 1}, {count, count}}));
    EXPECT_EQ(rows.changed, (QList<QPair<qsizetype, qsizetype>>{{3, 3}}));
    EXPECT_EQ(rows.resets, 0);
    EXPECT_EQ(rows.shownRows(), rows.sourceRows());
    // The later status has to win. If the large report were written last, the row would be back to
    // pending.
    EXPECT_EQ(vm.gameProgress().at(3).status, DownloadStatus::completed());
    EXPECT_EQ(vm.gameProgress().at(count - 1).game.titolo, QStringLiteral("Game %1").arg(count - 1));
}

} // namespace

namespace {

// Reports held back until the test lets them through, as when the GUI thread is busy.
struct HeldReports {
    // Deliveries in the order the model handed them over; release() runs them in that same order.
    QList<std::function<void()>> queue;

    ScreenScraperViewModel::Environment environment()
    {
        ScreenScraperViewModel::Environment environment;
        // The lambda keeps a pointer to this object, so the object must stay where it is for as
        // long as the model can still deliver reports.
        environment.deliverReport = [this](std::function<void()> deliver) {
            queue.append(std::move(deliver));
        };
        return environment;
    }
    void release()
    {
        // The queue is emptied before the first delivery runs. A delivery that queues another
        // report therefore appends to the fresh list, not to the one being walked, and that report
        // waits for the next release.
        for (const auto& deliver : std::exchange(queue, {}))
            deliver();
    }
};

TEST_F(ViewModelRunTest, SingleGameOutcomeIsJudgedOnTheRunsFinalState)
{
    // One run of downloadForSingleGame and the messages it must leave behind. An empty success or
    // error means that the flag is off and the message is blank.
    struct Case {
        const char* name;
        // Runs after the model is made and right before the download, so it can change the model's
        // options as well as the service.
        std::function<void(ScreenScraperViewModel&, const Game&)> arrange;
        bool forceAll = false;
        std::optional<QString> coverRegion;
        std::optional<QString> success;
        std::optional<QString> error;
        bool manualSearch = false;
    };
    // A game that no arrange step puts in the catalogue is not found. That has two outcomes below:
    // without a region the search by hand opens and no error shows, with the region "eu" the error
    // shows and no search is offered.
    const QList<Case> cases{
        {"cover and metadata",
         [this](ScreenScraperViewModel&, const Game& game) {
             catalogue(game, gameRecord("11", {{QStringLiteral("box-2D"), validCover()}}));
         },
         false, std::nullopt, QStringLiteral("✅ Downloaded: Cover, Info"), std::nullopt},
        {"only a screenshot",
         [this](ScreenScraperViewModel& vm, const Game& game) {
             // The record has a screenshot only, and covers and info are switched off. The run
             // succeeds, but the message names neither of them, so nothing follows the colon.
             catalogue(game,
                       gameRecord("12", {{QStringLiteral("ss"), validCover(QStringLiteral("ss.png"))}}));
             vm.setDownloadCovers(false);
             vm.setDownloadScreenshots(true);
             vm.setUpdateGameInfo(false);
         },
         false, std::nullopt, QStringLiteral("✅ Downloaded: "), std::nullopt},
        {"not found offers the search by hand", [](ScreenScraperViewModel&, const Game&) {}, false,
         std::nullopt, std::nullopt, std::nullopt, true},
        {"quota spent shows the failure",
         [this](ScreenScraperViewModel&, const Game& game) {
             catalogue(game, gameRecord("13"));
             service.setDailyQuota(1); // the account profile, then nothing
         },
         false, std::nullopt, std::nullopt,
         QStringLiteral("Daily quota exceeded. Please try again tomorrow or upgrade your account.")},
        {"no cover of the region",
         [this](ScreenScraperViewModel&, const Game& game) {
             // The record does hold a cover, but none that counts for "jp", so the run ends in an
             // error that names the region.
             catalogue(game, gameRecord("14", {{QStringLiteral("box-2D"), validCover()}}));
         },
         false, QStringLiteral("jp"), std::nullopt,
         QStringLiteral("ScreenScraper has no Japan cover for this game.")},
        {"a service that is not answering says so and offers no search by hand",
         [this](ScreenScraperViewModel&, const Game&) { service.setOutage(503); }, false, std::nullopt,
         std::nullopt,
         ScreenScraperError(ScreenScraperError::Kind::serviceNotAnswering, QStringLiteral("HTTP 503"))
             .description()},
        {"not found with a region shows the failure", [](ScreenScraperViewModel&, const Game&) {}, false,
         QStringLiteral("eu"), std::nullopt, QStringLiteral("Game not found in ScreenScraper database.")},
        {"re-download all",
         [this](ScreenScraperViewModel& vm, const Game& game) {
             // Info is switched off, yet the message lists it, because forceAll overrides the
             // option. The box-3D image counts as the cover when there is no box-2D.
             catalogue(game,
                       gameRecord("15", {{QStringLiteral("box-3D"), validCover(QStringLiteral("3d.png"))}}));
             vm.setUpdateGameInfo(false);
         },
         true, std::nullopt, QStringLiteral("✅ Downloaded: Cover, Info"), std::nullopt},
        {"no ROM root shows the failure",
         [](ScreenScraperViewModel&, const Game&) {
             // This case has to stay last: the loop restores the quota and the outage but not the
             // ROM root, so a case after it would run without one.
             AppPrefs::setRomRootPath(std::nullopt);
             drainEvents();
         },
         false, std::nullopt, std::nullopt,
         QStringLiteral("ROM root path not configured. Please set it in Settings.")},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is shared by all cases, so a spent quota or an outage left by one case would
        // decide the next.
        service.setDailyQuota(1000000);
        service.setOutage(std::nullopt);
        // Gives each case its own ROM and title. A record catalogued for "Game 1" thus cannot turn
        // a later not-found case into a hit.
        ++number;
        const Game game = addGame(QStringLiteral("Megadrive/Game %1.md").arg(number),
                                  QStringLiteral("Game %1").arg(number));
        HeldReports held;
        ScreenScraperViewModel& vm = makeModel(held.environment());
        c.arrange(vm, game);

        ASSERT_TRUE(runTask(vm.downloadForSingleGame(game, c.forceAll, c.coverRegion), 20000)->done);
        // Proves that reports were really held back. With an empty queue the release below would
        // show nothing.
        EXPECT_FALSE(held.queue.isEmpty());
        // No report has been delivered yet, so these flags and messages must come from the end of
        // the run itself.
        EXPECT_FALSE(vm.isDownloading());
        EXPECT_FALSE(vm.canCancel());
        EXPECT_EQ(vm.showSuccess(), c.success.has_value());
        EXPECT_EQ(vm.successMessage(), c.success.value_or(QString()));
        EXPECT_EQ(vm.showError(), c.error.has_value());
        EXPECT_EQ(vm.errorMessage(), c.error.value_or(QString()));
        EXPECT_EQ(vm.showManualSearch(), c.manualSearch);
        if (c.manualSearch) {
            EXPECT_EQ(vm.manualSearchGame()->id, game.id);
            EXPECT_EQ(vm.manualSearchTerm(), game.titolo);
        }
        // The run's end is in the row already; reports that come after it change nothing.
        ASSERT_EQ(vm.gameProgress().size(), 1);
        // Copied before the release, to have the earlier value to compare with afterwards.
        const DownloadStatus final = vm.gameProgress().first().status;
        EXPECT_TRUE(final.isTerminal());
        // Created after the run, so it counts only what the late reports cause.
        QSignalSpy rowChanges(&vm, &ScreenScraperViewModel::gameProgressChanged);
        held.release();
        EXPECT_EQ(rowChanges.count(), 0);
        EXPECT_EQ(vm.gameProgress().first().status, final);
    }
}

TEST_F(ViewModelRunTest, BatchOverTheSelectedSystemKeepsRowsAndFailureKinds)
{
    const Game found = addGame(QStringLiteral("Mega Drive/Found.md"), QStringLiteral("Found"));
    const Game missing = addGame(QStringLiteral("Megadrive/Missing.md"), QStringLiteral("Missing"));
    // Lies in a subfolder of the system's folder, so the filter leaves it out and two rows remain.
    addGame(QStringLiteral("Megadrive/Europe/Elsewhere.md"), QStringLiteral("Elsewhere"));
    catalogue(found, gameRecord("21", {{QStringLiteral("box-2D"), validCover()}}));
    MockScreenScraper::Account account{QString::fromUtf8(password)};
    // The value the account reports as used today; it must come back as quotaUsed() once the run
    // is over.
    account.requeststoday = QStringLiteral("77");
    service.addAccount(QStringLiteral("alice"), account);

    ScreenScraperViewModel& vm = makeModel();
    ProgressRowModel rows(vm);
    vm.setSelectedConsole(ConsoleType::megadrive);
    QSignalSpy cancelChanges(&vm, &ScreenScraperViewModel::canCancelChanged);
    ASSERT_TRUE(runTask(vm.downloadForAllGames(), 20000)->done);

    ASSERT_EQ(vm.gameProgress().size(), 2);
    EXPECT_EQ(vm.gameProgress().at(0).game.id, found.id);
    EXPECT_EQ(vm.gameProgress().at(0).status.kind(), DownloadStatus::Kind::completed);
    EXPECT_EQ(vm.gameProgress().at(1).game.id, missing.id);
    // In a batch a missing game is recorded in its row only. The checks below make sure it raises
    // neither the error nor the search by hand.
    EXPECT_TRUE(vm.gameProgress().at(1).status.isGameNotFound());
    // The failed game counts as processed, so one hit and one miss still add up to 1.0.
    EXPECT_EQ(vm.overallProgress()->currentProgress, 1.0);
    EXPECT_FALSE(vm.isDownloading());
    EXPECT_FALSE(vm.canCancel());
    EXPECT_EQ(cancelChanges.count(), 2); // on at the start, off once
    EXPECT_FALSE(vm.showError());
    EXPECT_FALSE(vm.showManualSearch());
    EXPECT_EQ(vm.quotaUsed(), 77);
    // The ROM sits in "Mega Drive", but its cover goes to "Covers/Megadrive": the folder name
    // comes from the system, not from the ROM's own folder.
    EXPECT_EQ(libraryGame(found.id)->immagine, romRoot + QStringLiteral("/Covers/Megadrive/Found.png"));

    EXPECT_EQ(rows.shownRows(), rows.sourceRows());
    EXPECT_EQ(rows.inserted, (QList<QPair<qsizetype, qsizetype>>{{0, 1}}));
    EXPECT_EQ(rows.resets, 0);
}

TEST_F(ViewModelRunTest, CancelStopsTheBatchButTheRunEndsItself)
{
    QList<Game> games;
    for (int i = 1; i <= 3; ++i) {
        games.append(
            addGame(QStringLiteral("Megadrive/Slow %1.md").arg(i), QStringLiteral("Slow %1").arg(i)));
        CannedResponse slow = served(MediaSamples::image("png", 32, 32), "image/png");
        // No cover can complete by itself, so the batch is sure to be still running when the
        // cancel comes.
        slow.stallAfter = 10;
        catalogue(games.last(),
                  gameRecord(QString::number(30 + i),
                             {{QStringLiteral("box-2D"),
                               service.serveMedia(QStringLiteral("slow%1.png").arg(i), slow)}}));
    }
    ScreenScraperViewModel& vm = makeModel();
    // Started without waiting for its end, because the test has to act while the batch runs.
    const auto batch = startTask(vm.downloadForAllGames());
    // The first cover is on its way and held mid-transfer.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // Waits for the request of the first cover to be recorded. Cancelling before that
            // would not test the interruption of a transfer.
            const auto calls = service.calls();
            return std::any_of(calls.cbegin(), calls.cend(), [](const MockScreenScraper::Call& call) {
                return call.endpoint.endsWith(u"slow1.png");
            });
        },
        20000));
    EXPECT_TRUE(vm.canCancel());

    vm.cancelDownload();
    // Cancelling is switched off at once, while the task itself finishes later, in the event loop.
    // That is why done is awaited separately.
    EXPECT_FALSE(vm.canCancel());
    ASSERT_TRUE(processEventsUntil([&] { return batch->done; }, 20000));
    EXPECT_FALSE(vm.isDownloading());
    ASSERT_EQ(vm.gameProgress().size(), 3);
    for (const GameDownloadProgress& entry : vm.gameProgress())
        EXPECT_EQ(entry.status.kind(), DownloadStatus::Kind::cancelled) << entry.game.titolo.toStdString();
    // The two texts differ by how far the game had come: the last one still had its turn ahead,
    // while the first was interrupted in the middle of its cover.
    EXPECT_EQ(vm.gameProgress().at(2).error, QStringLiteral("Cancelled by user"));
    EXPECT_EQ(vm.gameProgress().at(0).error, QStringLiteral("Cancelled"));
}

} // namespace
