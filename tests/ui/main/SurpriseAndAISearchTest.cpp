/*
 * Exercises the surprise button's choice of a game and the AI search of the main window's state.
 * Searches go to a scripted search that records each request and holds it until the test answers
 * it by index, so answers can come late, out of order or after the state is gone. Indexes count up
 * through a whole test, and only for queries that were really asked. Launches are caught as app
 * events, and the busy flag's values are kept in order.
 */
#include "ui/main/MainWindowState.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedAISearch.h"
#include "ui/AppContext.h"
#include "ui/WindowContextFixture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>

namespace {

const QString noKeyMessage =
    QStringLiteral("Nessuna chiave API Gemini configurata. Aggiungila nelle Impostazioni.");
const QString nothingMatched = QStringLiteral("Nessun gioco corrisponde nella libreria.");

class SurpriseAndAISearchTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        context->aiSearch = &search;
        a = game(QStringLiteral("Axelay"), QStringLiteral("/r/SNES/axelay.sfc"), QStringLiteral("SNES"),
                 QStringLiteral("snes9x"));
        b = game(QStringLiteral("Battletoads"), QStringLiteral("/r/NES/toads.nes"), QStringLiteral("NES"),
                 QStringLiteral("nestopia"));
        library->replaceAll({a, b}, false);
        state = std::make_unique<MainWindowState>(*context);
        launches = AppEventBus::observe(AppEvent::launchGame,
                                        [this](const QVariantMap& payload) { posted.append(payload); });
        // Records every value the busy flag takes.
        QObject::connect(state.get(), &MainWindowState::aiSearchChanged, state.get(), [this] {
            // The signal also comes for other changes, such as a new query, so a value equal to
            // the last one is left out.
            if (busySeen.isEmpty() || busySeen.last() != state->isAISearching())
                busySeen.append(state->isAISearching());
        });
    }
    void TearDown() override
    {
        // The observer and the state go before the fixture takes down the context and library they
        // work on.
        launches.reset();
        state.reset();
        WindowContextFixture::TearDown();
    }
    // Starts a search for `query` and runs the event loop until it has asked or given up.
    void searchFor(const QString& query)
    {
        // performAISearch takes no argument and works on the query held by the state, so the query
        // must be set first.
        state->setAISearchQuery(query);
        // The task object ends with this function while the search may still wait for its answer;
        // the coroutine carries on without it, which is how tests can answer later.
        QCoro::Task<> running = state->performAISearch();
        Q_UNUSED(running);
        drainEvents();
    }

    ScriptedAISearch search;
    Game a;
    Game b;
    std::unique_ptr<MainWindowState> state;
    ObservationToken launches;
    QList<QVariantMap> posted;
    QList<bool> busySeen;
};

} // namespace

TEST_F(SurpriseAndAISearchTest, SurpriseMePostsTheGamesROMCoreAndIdFromTheWholeLibrary)
{
    // With one game the choice is certain. It is a SNES game while NES is selected, so it could
    // not be chosen if the system counted.
    library->replaceAll({a}, false);
    state->setSelectedConsole(ConsoleType::nes);
    for (int round = 0; round < 3; ++round)
        state->handleSurpriseMe();
    ASSERT_EQ(posted.size(), 3);
    for (const QVariantMap& payload : std::as_const(posted)) {
        EXPECT_EQ(payload.value(AppEventKey::rom).toString(), a.rom);
        EXPECT_EQ(payload.value(AppEventKey::core).toString(), a.core);
        // The type is checked on its own, because value<QUuid>() would also convert an id sent as
        // text.
        EXPECT_EQ(payload.value(AppEventKey::gameID).metaType(), QMetaType::fromType<QUuid>());
        EXPECT_EQ(payload.value(AppEventKey::gameID).value<QUuid>(), a.id);
        EXPECT_EQ(payload.keys().size(), 3) << "no system is sent";
    }

    // The chosen system, the search text and a filter do not narrow the choice.
    library->replaceAll({a, b}, false);
    state->setSelectedConsole(ConsoleType::snes);
    state->setSearchText(QStringLiteral("axelay"));
    // All three settings point to a alone, so b can turn up only if they are ignored.
    state->setAISearchGameIDs(QList<QUuid>{a.id});
    // A fixed seed makes the 40 draws the same in each run, and both games must appear among them.
    QRandomGenerator seeded(7);
    state->setRandomIndex([&seeded](qsizetype count) { return qsizetype(seeded.bounded(quint64(count))); });
    posted.clear();
    for (int round = 0; round < 40; ++round)
        state->handleSurpriseMe();
    QSet<QString> roms;
    for (const QVariantMap& payload : std::as_const(posted))
        roms.insert(payload.value(AppEventKey::rom).toString());
    EXPECT_EQ(roms, (QSet<QString>{a.rom, b.rom}));

    posted.clear();
    // An empty library leaves nothing to draw from, so the button must post no launch at all.
    library->replaceAll({}, false);
    state->handleSurpriseMe();
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(SurpriseAndAISearchTest, ABlankQueryAsksNothingAndChangesNothing)
{
    // An earlier result is put in place so that "unchanged" can be told from "never set".
    state->setAISearchGameIDs(QList<QUuid>{a.id});
    for (const QString& query : {QString(), QStringLiteral("   "), QStringLiteral("\n \n\t")}) {
        busySeen.clear();
        searchFor(query);
        // Blankness is decided before the key is read, and line breaks and tabs count as blank
        // too.
        EXPECT_EQ(search.keyReads, 0);
        EXPECT_TRUE(search.requests.isEmpty());
        // Setting the query may itself record a false, so the test looks for a true and not for an
        // empty list.
        EXPECT_FALSE(busySeen.contains(true));
        EXPECT_EQ(state->aiSearchError(), std::nullopt);
        EXPECT_EQ(state->aiSearchGameIDs(), QList<QUuid>{a.id});
    }
}

TEST_F(SurpriseAndAISearchTest, WithoutAKeyTheMessageShowsAndNoSearchStarts)
{
    state->setAISearchGameIDs(QList<QUuid>{a.id});
    for (const bool noSearchAtAll : {false, true}) {
        search.keyStored = false;
        // The second round has no search object at all, and must end with the same message as a
        // missing key.
        context->aiSearch = noSearchAtAll ? nullptr : &search;
        // Removes the first round's error, so the second round has to set it again.
        state->setAISearchError(std::nullopt);
        busySeen.clear();
        searchFor(QStringLiteral("  a shooter  "));
        EXPECT_EQ(state->aiSearchError(), noKeyMessage);
        EXPECT_TRUE(search.requests.isEmpty());
        EXPECT_FALSE(busySeen.contains(true));
        EXPECT_EQ(state->aiSearchGameIDs(), QList<QUuid>{a.id}) << "an earlier result stays";
    }
}

TEST_F(SurpriseAndAISearchTest, AnAnswerBecomesTheFilterInItsOrderAndAFailureKeepsTheLastOne)
{
    // An id that no game in the library has; the filter must keep it in its place and not drop it.
    const QUuid stranger = QUuid::createUuid();
    searchFor(QStringLiteral("  a shooter\n"));
    ASSERT_EQ(search.requests.size(), 1);
    // The blanks and the line break around the query are cut off before it is sent.
    EXPECT_EQ(search.requests[0].query, "a shooter");
    EXPECT_EQ(search.requests[0].games.size(), 2);
    EXPECT_TRUE(state->isAISearching());
    search.answer(0, LibraryAISearch::Answer::found({b.id, stranger, a.id}));
    ASSERT_TRUE(processEventsUntil([this] { return !state->isAISearching(); }));
    EXPECT_EQ(state->aiSearchGameIDs(), (QList<QUuid>{b.id, stranger, a.id})) << "kept as returned";
    EXPECT_EQ(state->browserContext().aiSearchGameIDs(), (QList<QUuid>{b.id, stranger, a.id}));
    EXPECT_EQ(state->aiSearchError(), std::nullopt);
    EXPECT_EQ(busySeen, (QList<bool>{false, true, false})); // typed, searching, answered

    searchFor(QStringLiteral("a racer"));
    // This is request 1, as the indexes go on from the search above.
    search.answer(1, LibraryAISearch::Answer::failed(QStringLiteral("Gemini API error: quota exceeded")));
    ASSERT_TRUE(processEventsUntil([this] { return !state->isAISearching(); }));
    EXPECT_EQ(state->aiSearchError(), "Gemini API error: quota exceeded");
    EXPECT_EQ(state->aiSearchGameIDs(), (QList<QUuid>{b.id, stranger, a.id}));

    // Nothing matched: an empty filter with its message, until cleared.
    searchFor(QStringLiteral("a puzzle game"));
    EXPECT_EQ(state->aiSearchError(), std::nullopt) << "a new search clears the old error";
    search.answer(2, LibraryAISearch::Answer::found({}));
    ASSERT_TRUE(processEventsUntil([this] { return !state->isAISearching(); }));
    // An empty list is a filter that lets no game through, while nullopt means no filter. The two
    // must stay apart, which is why clearing is checked against nullopt.
    EXPECT_EQ(state->aiSearchGameIDs(), QList<QUuid>{});
    EXPECT_EQ(state->aiSearchError(), nothingMatched);
    state->clearAISearch();
    EXPECT_EQ(state->browserContext().aiSearchGameIDs(), std::nullopt);
}

TEST_F(SurpriseAndAISearchTest, TheNewestSearchWinsWhateverOrderTheAnswersCome)
{
    searchFor(QStringLiteral("first"));
    searchFor(QStringLiteral("second"));
    // The second search starts while the first still waits, so both requests are open at the same
    // time.
    ASSERT_EQ(search.requests.size(), 2);
    search.answer(1, LibraryAISearch::Answer::found({b.id}));
    ASSERT_TRUE(processEventsUntil([this] { return !state->isAISearching(); }));
    // This answer comes when the newest search is already done; applied, it would replace b with
    // a.
    search.answer(0, LibraryAISearch::Answer::found({a.id}));
    drainEvents();
    EXPECT_EQ(state->aiSearchGameIDs(), QList<QUuid>{b.id});
    EXPECT_FALSE(state->isAISearching());

    // An older answer that comes first is dropped and the newer search still runs.
    searchFor(QStringLiteral("third"));
    searchFor(QStringLiteral("fourth"));
    // Index 2 belongs to "third", since "first" and "second" took 0 and 1.
    search.answer(2, LibraryAISearch::Answer::failed(QStringLiteral("late failure")));
    drainEvents();
    EXPECT_TRUE(state->isAISearching());
    // A dropped answer must not leave its error behind either.
    EXPECT_EQ(state->aiSearchError(), std::nullopt);
    search.answer(3, LibraryAISearch::Answer::found({a.id, b.id}));
    ASSERT_TRUE(processEventsUntil([this] { return !state->isAISearching(); }));
    EXPECT_EQ(state->aiSearchGameIDs(), (QList<QUuid>{a.id, b.id}));

    // A newer search that finds no key ends the wait for the one it replaced.
    searchFor(QStringLiteral("fifth"));
    // "fifth" is already out as request 4. Without a key "sixth" sends no request, yet it still
    // counts as the newest search.
    search.keyStored = false;
    searchFor(QStringLiteral("sixth"));
    EXPECT_FALSE(state->isAISearching());
    EXPECT_EQ(state->aiSearchError(), noKeyMessage);
    // If this late, empty answer were applied, it would wipe the filter, so the check below would
    // notice it.
    search.answer(4, LibraryAISearch::Answer::found({}));
    drainEvents();
    EXPECT_EQ(state->aiSearchGameIDs(), (QList<QUuid>{a.id, b.id}));
}

TEST_F(SurpriseAndAISearchTest, AWindowClosedDuringASearchIsLeftAlone)
{
    searchFor(QStringLiteral("a shooter"));
    state.reset();
    // The waiting search resumes with its state gone. There is no value left to compare, so the
    // test passes by reaching its end without a crash.
    search.answer(0, LibraryAISearch::Answer::found({a.id}));
    drainEvents();
    SUCCEED();
}
