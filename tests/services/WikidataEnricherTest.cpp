#include "services/WikidataEnricher.h"
#include "services/WikidataError.h"
#include "support/EnrichmentFixture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Status = WikidataEnricher::ProgressUpdate::Status;

// One answer feeds five fields: genre, developer, publisher and, from the single date, both the
// year 1993 and the release date 1993-03-05.
const QByteArray facts1993 =
    MockWikidata::factsBody(QStringLiteral("Platform game"), QStringLiteral("Sonic Team"),
                            QStringLiteral("Sega of America"), QStringLiteral("1993-03-05T00:00:00Z"));

class WikidataEnricherTest : public EnrichmentFixture {
  protected:
    // Takes the library pointer as it is now, so loadLibrary has to come first. The second
    // argument stands in for waiting: it notes the requested pause and hands back a finished task,
    // so the tests don't spend that time.
    std::unique_ptr<WikidataEnricher> makeEnricher()
    {
        return std::make_unique<WikidataEnricher>(library.get(), [this](std::chrono::milliseconds duration) {
            // The last report belongs to the game just handled, so its index tells which game the
            // pause follows; 0 would mean a pause before any report.
            pauses.append({reports.isEmpty() ? 0 : reports.last().index, duration});
            return ready();
        });
    }
    // Returns while the run may still be waiting for an answer, so the caller can cancel it or
    // destroy objects before processing more events.
    std::shared_ptr<TaskOutcome<WikidataEnricher::Summary>> start(WikidataEnricher& enricher,
                                                                  const QList<Game>& games)
    {
        return startTask(enricher.enrich(
            games, [this](const WikidataEnricher::ProgressUpdate& update) { reports.append(update); }));
    }
    WikidataEnricher::Summary run(const QList<Game>& games)
    {
        auto enricher = makeEnricher();
        const auto outcome = start(*enricher, games);
        EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }, 20000));
        // A run that gave no value yields -1 in each count, which no expected summary has, so the
        // caller's comparison fails instead of reading an empty optional.
        return outcome->value.value_or(WikidataEnricher::Summary{-1, -1, -1});
    }
    // The outcome reported for the game at that index.
    std::optional<Status> outcomeOf(int index) const
    {
        // Skips the searching report that precedes the result. Indexes count from 1, and a game
        // the run never finished gives nullopt.
        for (const auto& report : reports)
            if (report.index == index && report.status != Status::searching)
                return report.status;
        return std::nullopt;
    }
    static QCoro::Task<> ready() { co_return; }

    QList<WikidataEnricher::ProgressUpdate> reports;
    QList<std::pair<int, std::chrono::milliseconds>> pauses; // after which game, how long
};

} // namespace

TEST_F(WikidataEnricherTest, FillsOnlyWhatIsEmpty)
{
    struct Case {
        const char* name;
        std::function<void(Game&)> prepare;
        Status status;
        std::function<void(const Game&)> check;
        // Kept last with a default, so that rows content with the usual facts can leave it out.
        QByteArray facts = facts1993;
    };
    // Each row starts from a full game and spoils one field, so a change can only come from that
    // field. The rows mark the edges: blanks count as no genre, "Unknown" is replaced but
    // "unknown" is kept, an unset publisher is filled but an empty one is not, and 1990 gives way
    // to 1993 while 1991 stays.
    const std::vector<Case> cases{
        {"no genre", [](Game& g) { g.genere.reset(); }, Status::updated,
         [](const Game& g) { EXPECT_EQ(g.genere, QStringLiteral("Platform game")); }},
        {"a blank genre", [](Game& g) { g.genere = QStringLiteral(" \n"); }, Status::updated,
         [](const Game& g) { EXPECT_EQ(g.genere, QStringLiteral("Platform game")); }},
        {"a genre", [](Game&) {}, Status::noMatch,
         [](const Game& g) { EXPECT_EQ(g.genere, QStringLiteral("Action")); }},
        {"a blank genre answer alone", [](Game& g) { g.genere.reset(); }, Status::noMatch,
         [](const Game& g) { EXPECT_EQ(g.genere, std::nullopt); },
         MockWikidata::factsBody(QString(), std::nullopt, std::nullopt, std::nullopt)},
        {"a blank genre answer beside a developer",
         [](Game& g) {
             g.genere.reset();
             g.sviluppatore = QStringLiteral("Unknown");
         },
         Status::updated,
         [](const Game& g) {
             // The blank genre is not stored, yet it does not keep the developer from the same
             // answer from being filled, so the game counts as updated.
             EXPECT_EQ(g.genere, std::nullopt);
             EXPECT_EQ(g.sviluppatore, QStringLiteral("Capcom"));
         },
         MockWikidata::factsBody(QStringLiteral("  "), QStringLiteral("Capcom"), std::nullopt, std::nullopt)},
        {"developer Unknown", [](Game& g) { g.sviluppatore = QStringLiteral("Unknown"); }, Status::updated,
         [](const Game& g) { EXPECT_EQ(g.sviluppatore, QStringLiteral("Sonic Team")); }},
        {"developer Unknown in blanks", [](Game& g) { g.sviluppatore = QStringLiteral(" Unknown\n"); },
         Status::updated, [](const Game& g) { EXPECT_EQ(g.sviluppatore, QStringLiteral("Sonic Team")); }},
        {"developer unknown", [](Game& g) { g.sviluppatore = QStringLiteral("unknown"); }, Status::noMatch,
         [](const Game& g) { EXPECT_EQ(g.sviluppatore, QStringLiteral("unknown")); }},
        {"no developer", [](Game& g) { g.sviluppatore.clear(); }, Status::updated,
         [](const Game& g) { EXPECT_EQ(g.sviluppatore, QStringLiteral("Sonic Team")); }},
        {"no publisher", [](Game& g) { g.pubblicazione.reset(); }, Status::updated,
         [](const Game& g) { EXPECT_EQ(g.pubblicazione, QStringLiteral("Sega of America")); }},
        {"an empty publisher", [](Game& g) { g.pubblicazione = QString(); }, Status::noMatch,
         [](const Game& g) { EXPECT_EQ(g.pubblicazione, QString()); }},
        {"year 0", [](Game& g) { g.anno = 0; }, Status::updated,
         [](const Game& g) { EXPECT_EQ(g.anno, 1993); }},
        {"year 1990", [](Game& g) { g.anno = 1990; }, Status::updated,
         [](const Game& g) { EXPECT_EQ(g.anno, 1993); }},
        {"year 1991", [](Game& g) { g.anno = 1991; }, Status::noMatch,
         [](const Game& g) { EXPECT_EQ(g.anno, 1991); }},
        {"no release date", [](Game& g) { g.dataPubblicazione.reset(); }, Status::updated,
         [](const Game& g) { EXPECT_EQ(g.dataPubblicazione, QStringLiteral("1993-03-05")); }},
    };
    QList<Game> games;
    for (const Case& c : cases) {
        // The case name serves as the title, which gives each game a search answer of its own.
        Game game = fullGame(QString::fromUtf8(c.name));
        c.prepare(game);
        games.append(game);
        // The game is already appended, so the first row gets Q1; distinct items keep one row's
        // facts from reaching another.
        scriptItem(game.titolo, QStringLiteral("Q%1").arg(games.size()), c.facts);
    }
    loadLibrary(games);

    const WikidataEnricher::Summary summary = run(games);
    // Fifteen games, ten of them changed, cause a single write: the run saves once, not per game.
    EXPECT_EQ(*writes, 1);
    int updated = 0;
    for (int i = 0; i < int(cases.size()); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Cases count from 0 and reports from 1, hence the shift.
        EXPECT_EQ(outcomeOf(i + 1), cases[i].status);
        updated += cases[i].status == Status::updated ? 1 : 0;
        const std::optional<Game> stored = library->game(games[i].id);
        ASSERT_TRUE(stored);
        cases[i].check(*stored);
    }
    EXPECT_EQ(summary, (WikidataEnricher::Summary{updated, int(cases.size()) - updated, 0}));
    // What was filled is what was saved.
    GameLibraryManager reloaded(libraryEnvironment());
    // A second manager reads the file afresh, so this checks the disk and not the first manager's
    // memory.
    ASSERT_TRUE(runTask(reloaded.loadUnifiedLibraryAsync())->done);
    EXPECT_EQ(reloaded.game(games[0].id)->genere, QStringLiteral("Platform game"));
}

// Six games take a different path each. The summary {1, 3, 2} is game 1 updated, games 2, 3 and 6
// without a match, and games 4 and 5 failed; a failure does not stop the games after it.
TEST_F(WikidataEnricherTest, PausesFollowWhatWasLookedUpAndFailuresAreCounted)
{
    QList<Game> games;
    for (const char* title :
         {"Updated", "No item", "Nothing to fill", "Search fails", "Facts fail", "No facts"})
        games.append(fullGame(QString::fromUtf8(title)));
    games[0].genere.reset();
    scriptItem(games[0].titolo, QStringLiteral("Q10"), facts1993);
    scriptItem(games[2].titolo, QStringLiteral("Q12"), facts1993);
    mock().search(games[3].titolo, MockWikidata::status(503));
    scriptItem(games[4].titolo, QStringLiteral("Q14"), MockWikidata::status(500));
    // An item whose only fact is a date that is not one counts as no match, not as a failure.
    scriptItem(games[5].titolo, QStringLiteral("Q15"),
               MockWikidata::factsBody({}, {}, {}, QStringLiteral("circa")));
    loadLibrary(games);

    EXPECT_EQ(run(games), (WikidataEnricher::Summary{1, 3, 2}));
    const std::vector<Status> outcomes{Status::updated, Status::noMatch, Status::noMatch,
                                       Status::failed,  Status::failed,  Status::noMatch};
    for (int i = 0; i < int(outcomes.size()); ++i)
        EXPECT_EQ(outcomeOf(i + 1), outcomes[i]) << i + 1;
    // Game 2 is missing because its search found no item, and no pause follows game 6, the last.
    // Game 3 had nothing to fill but its facts were fetched, and failed lookups are followed by a
    // pause too.
    const QList<std::pair<int, std::chrono::milliseconds>> expected{{1, std::chrono::milliseconds(300)},
                                                                    {3, std::chrono::milliseconds(300)},
                                                                    {4, std::chrono::milliseconds(300)},
                                                                    {5, std::chrono::milliseconds(300)}};
    EXPECT_EQ(pauses, expected);
    // Two reports per game, in order, each naming the library title and the run's size.
    ASSERT_EQ(reports.size(), 12);
    // Even positions are the searching reports and odd ones the results: reports 6 and 7 both give
    // 6 / 2 + 1 = 4, the fourth game.
    for (int i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].index, i / 2 + 1);
        EXPECT_EQ(reports[i].total, 6);
        EXPECT_EQ(reports[i].gameTitle, games[i / 2].titolo);
        EXPECT_EQ(reports[i].status == Status::searching, i % 2 == 0);
    }
    const QString statusText = WikidataError(WikidataError::Kind::unexpectedStatus).description();
    // The two comparisons below would also hold if the description were a bare "wikidata_" name,
    // so that is ruled out here.
    EXPECT_FALSE(statusText.startsWith(QStringLiteral("wikidata_")));
    // Report 7 is the result of game 4, whose search got a 503, and report 9 that of game 5, whose
    // facts got a 500. Both steps give the same text.
    EXPECT_EQ(reports[7].message, statusText);
    EXPECT_EQ(reports[9].message, statusText);
}

// The original title is sent as it stands, blanks included, but one made only of blanks gives way
// to the library title. Reports name the library title in either case.
TEST_F(WikidataEnricherTest, SearchesTheOriginalTitleWhenItHasOne)
{
    Game spaced = fullGame(QStringLiteral("Sonic 1"));
    spaced.titoloOriginale = QStringLiteral(" Sonic ");
    Game blank = fullGame(QStringLiteral("Sonic 2"));
    blank.titoloOriginale = QStringLiteral("  ");
    loadLibrary({spaced, blank});
    run({spaced, blank});
    QStringList searched;
    for (const MockWikidata::Call& call : mock().calls())
        if (!call.isSparql())
            searched << call.value(QStringLiteral("search"));
    EXPECT_EQ(searched, QStringList({QStringLiteral(" Sonic "), QStringLiteral("Sonic 2")}));
    EXPECT_EQ(reports.first().gameTitle, QStringLiteral("Sonic 1"));
}

TEST_F(WikidataEnricherTest, AStopEndsTheRunAfterTheGameInHand)
{
    QList<Game> games{fullGame(QStringLiteral("First")), fullGame(QStringLiteral("Second")),
                      fullGame(QStringLiteral("Third"))};
    for (Game& game : games)
        game.genere.reset();
    // The held answer keeps the first game in mid-lookup until release, so the stop is certain to
    // arrive while a game is in hand.
    scriptItem(games[0].titolo, QStringLiteral("Q1"), MockWikidata::held(facts1993));
    scriptItem(games[1].titolo, QStringLiteral("Q2"), facts1993);
    loadLibrary(games);

    auto enricher = makeEnricher();
    const auto outcome = start(*enricher, games);
    ASSERT_TRUE(processEventsUntil([&] { return mock().sparqlCalls() >= 1; }));
    enricher->cancel();
    mock().release();
    ASSERT_TRUE(processEventsUntil([&] { return outcome->done; }, 20000));
    // The first game is still filled and saved; the two never begun appear in no count.
    EXPECT_EQ(*outcome->value, (WikidataEnricher::Summary{1, 0, 0}));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last().status, Status::updated);
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(*writes, 1);
    EXPECT_EQ(library->game(games[0].id)->genere, QStringLiteral("Platform game"));
    EXPECT_EQ(library->game(games[1].id)->genere, std::nullopt);

    // A stop asked for before a run does not reach it.
    reports.clear();
    enricher->cancel();
    // The same enricher updates the second game, which shows that starting a run discards an
    // earlier stop.
    const auto next = start(*enricher, {games[1]});
    ASSERT_TRUE(processEventsUntil([&] { return next->done; }, 20000));
    EXPECT_EQ(*next->value, (WikidataEnricher::Summary{1, 0, 0}));
}

TEST_F(WikidataEnricherTest, AGameRemovedDuringItsLookupFindsNothingToFill)
{
    Game kept = fullGame(QStringLiteral("Kept"));
    Game removed = fullGame(QStringLiteral("Removed"));
    removed.genere.reset();
    scriptItem(removed.titolo, QStringLiteral("Q3"), MockWikidata::held(facts1993));
    loadLibrary({kept, removed});

    auto enricher = makeEnricher();
    const auto outcome = start(*enricher, {removed});
    ASSERT_TRUE(processEventsUntil([&] { return mock().sparqlCalls() >= 1; }));
    // Takes the game away while its facts are still held back, so the run finds it gone when they
    // arrive.
    library->replaceAll({kept}, false);
    mock().release();
    ASSERT_TRUE(processEventsUntil([&] { return outcome->done; }, 20000));
    // The missing game counts as no match, not as a failure, and the size check below shows it is
    // not put back.
    EXPECT_EQ(*outcome->value, (WikidataEnricher::Summary{0, 1, 0}));
    EXPECT_EQ(library->games().size(), 1);

    // An empty list reports nothing and still saves.
    reports.clear();
    *writes = 0;
    EXPECT_EQ(run({}), (WikidataEnricher::Summary{0, 0, 0}));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(*writes, 1);
}

TEST_F(WikidataEnricherTest, ARunOutlivesItsEnricherAndItsLibrary)
{
    Game game = fullGame(QStringLiteral("Orphan"));
    game.genere.reset();
    scriptItem(game.titolo, QStringLiteral("Q4"), MockWikidata::held(facts1993));
    loadLibrary({game});

    auto enricher = makeEnricher();
    const auto outcome = start(*enricher, {game});
    ASSERT_TRUE(processEventsUntil([&] { return mock().sparqlCalls() >= 1; }));
    // Both objects go while the run is suspended on the held answer, so whatever it does after the
    // release has to manage without them.
    enricher.reset();
    library.reset();
    mock().release();
    ASSERT_TRUE(processEventsUntil([&] { return outcome->done; }, 20000));
    EXPECT_EQ(*outcome->value, (WikidataEnricher::Summary{0, 1, 0}));
    // With no library left there is nothing to save; the run still ends normally and counts the
    // game as no match.
    EXPECT_EQ(*writes, 0);
}
