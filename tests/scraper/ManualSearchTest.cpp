/*
 * Runs a ScreenScraperViewModel through its manual search, from the checks before a lookup to the
 * media and metadata stored for the chosen game. Each test puts a game in the library, builds a
 * model, fills in the search state and then runs a search or apply task to its end. What happened
 * is read from three sides: the model's flags and messages, the requests the service recorded, and
 * the library's own entry. The Game returned at the start is only a copy, so stored changes are
 * seen by looking the entry up again by id.
 */
#include "ViewModelFixture.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

class ManualSearchTest : public ViewModelFixture {
  protected:
    // Puts the model in the state a user reaches just before searching or applying: a game, its
    // title as the term, and the search showing. The last flag matters to the apply tests, which
    // check whether the outcome closed the search or left it open.
    void openSearch(ScreenScraperViewModel& vm, const Game& game)
    {
        vm.setManualSearchGame(game);
        vm.setManualSearchTerm(game.titolo);
        vm.setShowManualSearch(true);
    }
    // Wraps a game record in the envelope of a details answer. The record brings its own braces,
    // so the two at the end close "response" and the outer object.
    void answerDetails(const QJsonObject& record)
    {
        service.answer(QStringLiteral("jeu.php"), R"({"header": {"success": "true"}, "response": {"jeu": )" +
                                                      recordBytes(record) + "}}");
    }
    QString coverPath(const QString& base) const
    {
        return romRoot + QStringLiteral("/Covers/Megadrive/") + base;
    }
};

TEST_F(ManualSearchTest, ChecksComeBeforeAnyRequest)
{
    const Game game = addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
    // Same title and file name as the first game, but in a folder that maps to no system, so only
    // the folder can cause the last row's error.
    const Game stray = addGame(QStringLiteral("Somewhere/Sonic.md"), QStringLiteral("Sonic"));
    // One refused search: the login state, term and game it starts from, and the error expected.
    struct Case {
        const char* name;
        bool loggedIn;
        QString term;
        std::optional<Game> game;
        QString error;
    };
    const QList<Case> cases{
        {"login comes first", false, QString(), std::nullopt, QStringLiteral("Please login first")},
        {"blank term", true, QStringLiteral(" \n\t"), game, QStringLiteral("Please enter a search term")},
        {"no game", true, QStringLiteral("Sonic"), std::nullopt, QStringLiteral("No game selected")},
        {"folder names no system", true, QStringLiteral("Sonic"), stray,
         QStringLiteral("ScreenScraper API error: Cannot detect console type")},
    };
    // The first row lacks a login, a term and a game at once, yet expects the login message, which
    // fixes that check as the first. Each later row passes the checks of the rows before it and
    // fails at the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The credentials go before the model is built, so it starts without a login; they are
        // stored again at the end of the round because the later rows need them.
        if (!c.loggedIn)
            runTask(ScreenScraperConfig::deleteUserCredentials());
        ScreenScraperViewModel& vm = makeModel();
        vm.setManualSearchTerm(c.term);
        vm.setManualSearchGame(c.game);
        ASSERT_TRUE(runTask(vm.performManualSearch())->done);
        EXPECT_EQ(vm.manualSearchError(), c.error);
        EXPECT_FALSE(vm.isSearching());
        EXPECT_TRUE(vm.manualSearchResults().isEmpty());
        if (!c.loggedIn)
            storeUser(QStringLiteral("alice"), QString::fromUtf8(password));
    }
    // Counted over the whole table, so the last row, which gets past the login, term and game
    // checks, must not reach the lookup either.
    EXPECT_TRUE(service.calls(QStringLiteral("jeuInfos.php")).isEmpty());
}

TEST_F(ManualSearchTest, SearchFindsOneGameOrSaysNone)
{
    const Game game = addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
    service.addGame(QStringLiteral("romnom"), QStringLiteral("sonic"), recordBytes(gameRecord("1234")));
    ScreenScraperViewModel& vm = makeModel();
    openSearch(vm, game);

    ASSERT_TRUE(runTask(vm.performManualSearch())->done);
    EXPECT_FALSE(vm.manualSearchError());
    ASSERT_EQ(vm.manualSearchResults().size(), 1);
    EXPECT_EQ(vm.manualSearchResults().first().id, QStringLiteral("1234"));
    const auto lookups = service.calls(QStringLiteral("jeuInfos.php"));
    ASSERT_FALSE(lookups.isEmpty());
    // The term carries no system, so this number has to come from the game's Megadrive folder.
    EXPECT_EQ(lookups.first().query.value(QStringLiteral("systemeid")), QStringLiteral("1"));

    // A blank term leaves the listed result; an unknown title says which term found nothing.
    vm.setManualSearchTerm(QStringLiteral("   "));
    ASSERT_TRUE(runTask(vm.performManualSearch())->done);
    EXPECT_EQ(vm.manualSearchResults().size(), 1);
    vm.setManualSearchTerm(QStringLiteral("Nothing Like It"));
    ASSERT_TRUE(runTask(vm.performManualSearch())->done);
    EXPECT_EQ(vm.manualSearchError(), QStringLiteral("No games found for 'Nothing Like It'"));
    EXPECT_TRUE(vm.manualSearchResults().isEmpty());

    // The failed search above left an error behind, so this also shows that a cancel clears the
    // error along with the game, the term and the visible flag.
    vm.cancelManualSearch();
    EXPECT_FALSE(vm.showManualSearch());
    EXPECT_FALSE(vm.manualSearchGame());
    EXPECT_EQ(vm.manualSearchTerm(), QString());
    EXPECT_FALSE(vm.manualSearchError());
}

TEST_F(ManualSearchTest, ApplyForAGameNoLongerInTheLibraryDownloadsNothing)
{
    const Game game = addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
    ScreenScraperViewModel& vm = makeModel();
    openSearch(vm, game);
    // Empties the library while the model still holds its copy of the game, as a rescan during an
    // open search could.
    library->setGames({});
    // The result offers a valid cover, so the absence of requests comes from the library check and
    // not from having nothing to download.
    const SSGame result = ssGame(gameRecord("1234", {{QStringLiteral("box-2D"), validCover()}}));

    ASSERT_TRUE(runTask(vm.applyManualSearchResult(result))->done);
    EXPECT_TRUE(vm.showError());
    EXPECT_EQ(vm.errorMessage(),
              QStringLiteral("Could not save: this game is no longer in the library (try rescanning)."));
    // The search stays open here, unlike after the other apply outcomes in these tests, which
    // close it even when they end in an error.
    EXPECT_TRUE(vm.showManualSearch());
    EXPECT_FALSE(vm.isDownloading());
    EXPECT_TRUE(service.calls().isEmpty());
}

TEST_F(ManualSearchTest, ApplyInstallsWhatIsValidAndSkipsTheRest)
{
    const Game game = addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
    ScreenScraperViewModel& vm = makeModel();
    openSearch(vm, game);
    // The id is no number: the result's own record is used, without asking for details.
    const SSGame result = ssGame(gameRecord("12a", {{QStringLiteral("box-2D"), validCover()},
                                                    {QStringLiteral("video-normalized"), invalidVideo()}}));

    // The cover is valid and the video is not. The bad file must not undo the good one: the apply
    // still counts as a success, and its message reports one skipped file.
    ASSERT_TRUE(runTask(vm.applyManualSearchResult(result))->done);
    EXPECT_TRUE(service.calls(QStringLiteral("jeu.php")).isEmpty());
    EXPECT_TRUE(vm.showSuccess());
    EXPECT_EQ(vm.successMessage(),
              QStringLiteral("Download completed, but 1 file(s) were not valid and were skipped."));
    // Read back from the library, because the local copy was taken before the apply and does not
    // change with it.
    const std::optional<Game> stored = libraryGame(game.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->immagine, coverPath(QStringLiteral("Sonic.png")));
    EXPECT_FALSE(stored->video);
    EXPECT_EQ(stored->sviluppatore, QStringLiteral("Sonic Team")); // a placeholder developer is filled
    EXPECT_EQ(stored->titolo, QStringLiteral("Sonic"));
    EXPECT_FALSE(vm.showManualSearch());
    EXPECT_FALSE(vm.manualSearchGame());
    EXPECT_FALSE(vm.isDownloading());
}

TEST_F(ManualSearchTest, ApplyTakesTheFullRecordWhenTheIdIsANumber)
{
    const Game game = addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
    // The cover is offered only by the details answer; the result applied below has no media. An
    // installed cover therefore proves that the full record replaced the listed one.
    answerDetails(gameRecord("1234", {{QStringLiteral("box-2D"), validCover()}}));
    ScreenScraperViewModel& vm = makeModel();
    // With this off, the developer must stay "Unknown" at the end, although a gameRecord fills it
    // with "Sonic Team" in the test above, where the setting is left alone.
    vm.setUpdateGameInfo(false);
    openSearch(vm, game);

    ASSERT_TRUE(runTask(vm.applyManualSearchResult(ssGame(gameRecord("1234"))))->done);
    const auto details = service.calls(QStringLiteral("jeu.php"));
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details.first().query.value(QStringLiteral("gameid")), QStringLiteral("1234"));
    EXPECT_EQ(vm.successMessage(), QStringLiteral("Download completed successfully!"));
    EXPECT_EQ(libraryGame(game.id)->immagine, coverPath(QStringLiteral("Sonic.png")));
    EXPECT_EQ(libraryGame(game.id)->sviluppatore, QStringLiteral("Unknown"));
}

TEST_F(ManualSearchTest, EditsMadeDuringAnApplySurvive)
{
    const Game game = addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
    // The cover's body stops after 10 bytes until it is released, which keeps the apply in flight
    // for as long as the test needs to edit the game.
    CannedResponse held = served(MediaSamples::image("png", 32, 32), "image/png");
    held.stallAfter = 10;
    const QUrl cover = service.serveMedia(QStringLiteral("held.png"), held);
    ScreenScraperViewModel& vm = makeModel();
    openSearch(vm, game);

    // Started without waiting for its end, unlike the runTask calls elsewhere. The id "x" is no
    // number, so no details are asked for and the cover is the media to wait for.
    const auto apply =
        startTask(vm.applyManualSearchResult(ssGame(gameRecord("x", {{QStringLiteral("box-2D"), cover}}))));
    // The edit has to fall inside the download, so the test goes on only when the service has seen
    // the request for the held cover.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const auto calls = service.calls();
            return std::any_of(calls.cbegin(), calls.cend(), [](const MockScreenScraper::Call& call) {
                return call.endpoint.endsWith(u"held.png");
            });
        },
        20000));
    EXPECT_TRUE(vm.isDownloading());
    // Another apply waits for this one to end: it does nothing.
    ASSERT_TRUE(runTask(vm.applyManualSearchResult(ssGame(gameRecord("y"))))->done);
    // The edit starts from the library's current entry and goes back through the library, behind
    // the model's back; the model's own copy keeps the old title.
    Game edited = *libraryGame(game.id);
    edited.titolo = QStringLiteral("Sonic (edited)");
    edited.genere = QStringLiteral("Platform");
    library->update(edited);
    // Releasing on each poll also covers a body that reaches its stall only after an earlier
    // release.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            service.releaseStalled();
            return apply->done;
        },
        20000));

    // Both changes must be present: the edited title and genre, and the new cover. Saving the copy
    // taken when the search opened would bring the cover but put the old title back.
    const Game stored = *libraryGame(game.id);
    EXPECT_EQ(stored.titolo, QStringLiteral("Sonic (edited)"));
    EXPECT_EQ(stored.genere, QStringLiteral("Platform"));
    EXPECT_EQ(stored.immagine, coverPath(QStringLiteral("Sonic.png")));
    EXPECT_EQ(vm.successMessage(), QStringLiteral("Download completed successfully!"));
}

TEST_F(ManualSearchTest, ApplyOutcomesWithoutInstalledMedia)
{
    // Two switches, metadata filled or not and an invalid video offered or not, give four
    // outcomes. Filling metadata alone is enough to turn an apply without media into a success.
    struct Case {
        const char* name;
        bool fillInfo;
        bool offerInvalidVideo;
        bool showError;
        QString message;
    };
    const QList<Case> cases{
        {"nothing offered, nothing to fill", false, false, true,
         QStringLiteral("ScreenScraper offers none of the selected media for this game.")},
        {"nothing offered, metadata filled", true, false, false,
         QStringLiteral("Download completed successfully!")},
        {"every file invalid, nothing to fill", false, true, true,
         QStringLiteral(
             "No media could be downloaded: the server returned no valid image or video for this game.")},
        {"every file invalid, metadata filled", true, true, false,
         QStringLiteral("Download completed, but 1 file(s) were not valid and were skipped.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Game game = addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
        ScreenScraperViewModel& vm = makeModel();
        vm.setUpdateGameInfo(c.fillInfo);
        openSearch(vm, game);
        // Stays empty unless the row offers the video. A row then either has nothing to download
        // or has one file that fails validation, which explains the count of 1 in the last
        // message.
        QList<std::pair<QString, QUrl>> media;
        if (c.offerInvalidVideo)
            media.append({QStringLiteral("video-normalized"), invalidVideo()});

        ASSERT_TRUE(runTask(vm.applyManualSearchResult(ssGame(gameRecord("x", media))))->done);
        EXPECT_EQ(vm.showError(), c.showError);
        // Exactly one of the two flags may be set, so the message is read from the side the row
        // expects.
        EXPECT_EQ(vm.showSuccess(), !c.showError);
        EXPECT_EQ(c.showError ? vm.errorMessage() : vm.successMessage(), c.message);
        EXPECT_FALSE(vm.showManualSearch());
        EXPECT_FALSE(libraryGame(game.id)->video);
        // The next row adds the same path again; clearing the library keeps metadata filled in
        // this round from reaching it.
        library->setGames({});
    }
}

} // namespace
