/*
 * Runs the identification of a game against a mock ScreenScraper service and checks which requests
 * go out, in which order, and how each answer ends or continues the search. Cartridge, arcade and
 * Amiga games are looked up by a list of names; disc images go through MD5, SHA-1, a text search
 * and then names as the last resort. Tests that loop over cases create a new client for each one
 * but share the mock and its call log, so they note the call count first and compare the
 * difference. Separate tests cover the name lists, system groups, outage counter and file digests
 * without the mock.
 */
#include "ServiceFixture.h"

#include "platform/TaskCancelled.h"
#include "scraper/LookupNames.h"
#include "scraper/LookupOutage.h"
#include "scraper/RomDigests.h"
#include "scraper/SSTransferError.h"
#include "scraper/ScreenScraperError.h"
#include "scraper/SystemCategory.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

using Kind = ScreenScraperError::Kind;
using Outcome = TaskOutcome<std::optional<SSGame>>;

// The two ids stand for the two routes: 3 goes straight to the name lookups, 57 belongs to the
// disc-based group and tries digests and text search first.
constexpr int nes = 3;
constexpr int psx = 57;

// The game that the tests put in the mock's catalogue; its id 1234 is how they recognise a hit.
const QByteArray zelda = R"({"id": "1234", "noms": [{"langue": "en", "text": "The Legend of Zelda"}]})";

// The default body is not JSON, so a case that wants a readable 200 answer has to pass its own
// body.
CannedResponse status(int code, const QByteArray& body = "Erreur")
{
    CannedResponse response;
    response.status = code;
    response.body = body;
    return response;
}

class IdentificationTest : public ServiceFixture {
  protected:
    // Runs one lookup to its end or to the waiting limit. The outcome can hold a value, an error
    // or neither, so callers check `value`, `done` or the error before they go on. The language is
    // fixed to "it", which the query test expects to find again.
    std::shared_ptr<Outcome> identify(const GameLookupInput& input, int systemID, CancelToken cancel = {})
    {
        return runTask(client->searchGameSimple(input, systemID, ScreenScraperAccountType::basic,
                                                QStringLiteral("it"), cancel),
                       20000);
    }

    // The values of `key` in the name and digest lookups, in order.
    QStringList lookups(const QString& key = QStringLiteral("romnom")) const
    {
        QStringList values;
        // Digest lookups use the same endpoint, so a call without `key` is skipped and the default
        // list holds nothing but names.
        for (const auto& call : service.calls(QStringLiteral("jeuInfos.php"))) {
            if (call.query.contains(key))
                values.append(call.query.value(key));
        }
        return values;
    }

    // Endpoint and looked-up value of every request but the account's, in order.
    QStringList requests() const
    {
        QStringList result;
        for (const auto& call : service.calls()) {
            // A request that carries none of these four keys adds nothing to the list, which is
            // how the account's request drops out.
            for (const char* key : {"romnom", "rommd5", "romsha1", "recherche"}) {
                if (call.query.contains(QString::fromLatin1(key)))
                    result.append(QString::fromLatin1(key) + u'=' +
                                  call.query.value(QString::fromLatin1(key)));
            }
        }
        return result;
    }

    // Gives an empty string for a failed lookup, for no game and for a game without an id alike. A
    // test that has to tell these apart checks `value` or the error first.
    static QString idOf(const Outcome& outcome)
    {
        return outcome.value && *outcome.value ? (*outcome.value)->id.value_or(QString()) : QString();
    }
};

} // namespace

// Ids outside the disc, arcade and Amiga groups fall back to the cartridge console, even 0 and -1.
// The category decides which names are built and whether digests are tried, so a moved id changes
// the requests sent for that system.
TEST(SystemCategory, ByScreenScraperSystemId)
{
    const std::vector<std::pair<int, SystemCategory>> cases{
        {57, SystemCategory::discBased},  {20, SystemCategory::discBased},
        {22, SystemCategory::discBased},  {23, SystemCategory::discBased},
        {130, SystemCategory::discBased}, {75, SystemCategory::arcade},
        {143, SystemCategory::arcade},    {56, SystemCategory::arcade},
        {70, SystemCategory::arcade},     {142, SystemCategory::arcade},
        {230, SystemCategory::arcade},    {64, SystemCategory::amiga},
        {1, SystemCategory::consoleCart}, {29, SystemCategory::consoleCart},
        {0, SystemCategory::consoleCart}, {-1, SystemCategory::consoleCart},
    };
    for (const auto& [id, category] : cases)
        EXPECT_EQ(categorize(id), category) << id;
}

TEST(LookupNames, NamesAndCandidates)
{
    // `stripped` is the normalized name without its leading article, and empty when there is none
    // to drop. `candidates` is the full list in the order of asking, which is part of the contract
    // because the first hit wins.
    struct Case {
        GameLookupInput input;
        SystemCategory category;
        QString normalized;
        std::optional<QString> stripped;
        QStringList candidates;
    };
    const auto rom = [](const char* name) { return GameLookupInput::rom(QString::fromUtf8(name)); };
    const auto term = [](const char* text) { return GameLookupInput::term(QString::fromUtf8(text)); };
    // The order counts, as the names are asked in turn. The Amiga row spells out its own list,
    // since it puts Europe first and has no Japan.
    const QStringList regions{" (usa)", " (europe)", " (world)", " (japan)"};
    // One name yields five entries: the bare name, then one for each region.
    const auto variants = [&](const QString& name) {
        QStringList list{name};
        for (const QString& region : regions)
            list.append(name + region);
        return list;
    };
    // The first candidate is the lowercased name as given, without folder or extension. Then come
    // the normalized variants, where underscores, hyphens and runs of white space become one
    // space, and the variants without the article: 1 + 5 + 5 = 11 names for Zelda. Duplicates
    // stay, so "A.nes" asks for "a" twice. One article is dropped at most, and not when nothing
    // would be left. Typed terms keep slashes and dots, so "Dr. Mario" loses no extension. Arcade
    // sets have one name, and Amiga files start with the extension kept.
    const std::vector<Case> cases{
        {rom("Super_Mario-World  (USA).sfc"), SystemCategory::consoleCart, "super mario world (usa)",
         std::nullopt, QStringList{"super_mario-world  (usa)"} + variants("super mario world (usa)")},
        {rom("The_Legend_of_Zelda.nes"), SystemCategory::consoleCart, "the legend of zelda",
         "legend of zelda",
         QStringList{"the_legend_of_zelda"} + variants("the legend of zelda") + variants("legend of zelda")},
        {rom("A.nes"), SystemCategory::consoleCart, "a", std::nullopt, QStringList{"a"} + variants("a")},
        {term("an american tail"), SystemCategory::consoleCart, "an american tail", "american tail",
         QStringList{"an american tail"} + variants("an american tail") + variants("american tail")},
        {term("the the end"), SystemCategory::consoleCart, "the the end", "the end",
         QStringList{"the the end"} + variants("the the end") + variants("the end")},
        {rom("MSLUG_2.zip"), SystemCategory::arcade, "mslug 2", std::nullopt, {"mslug_2"}},
        {rom("roms/arcade/MSLUG_2.zip"), SystemCategory::arcade, "mslug 2", std::nullopt, {"mslug_2"}},
        {rom("Turrican (1990).adf"),
         SystemCategory::amiga,
         "turrican (1990)",
         std::nullopt,
         {"turrican (1990).adf", "turrican (1990)", "turrican (1990) (europe)", "turrican (1990) (usa)",
          "turrican (1990) (world)"}},
        {term("AC/DC"), SystemCategory::consoleCart, "ac/dc", std::nullopt,
         QStringList{"ac/dc"} + variants("ac/dc")},
        {term("Dr. Mario"), SystemCategory::consoleCart, "dr. mario", std::nullopt,
         QStringList{"dr. mario"} + variants("dr. mario")},
        {term("the "), SystemCategory::consoleCart, "the", std::nullopt,
         QStringList{"the "} + variants("the")},
        {rom("Tetris\t\u00A0 -  DX.gb"), SystemCategory::consoleCart, "tetris dx", std::nullopt,
         QStringList{"tetris\t\u00A0 -  dx"} + variants("tetris dx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.name().toStdString());
        const LookupNames names = LookupNames::of(c.input);
        EXPECT_EQ(names.normalized, c.normalized);
        EXPECT_EQ(names.stripped, c.stripped);
        EXPECT_EQ(names.candidates(c.category), c.candidates);
    }
    const LookupNames zeldaNames =
        LookupNames::of(GameLookupInput::rom(QStringLiteral("The_Legend_of_Zelda.iso")));
    // The last resort of a disc image leaves out the raw name with its underscores, so it has 10
    // names where the cartridge list has 11.
    EXPECT_EQ(zeldaNames.lastResort(), variants("the legend of zelda") + variants("legend of zelda"));
}

// Compares the names that reach the service with the list LookupNames builds, cut where the search
// should stop. The content of that list is checked in the test above; this one checks the order,
// the stop and that special characters arrive intact.
TEST_F(IdentificationTest, CandidatesTheServiceSees)
{
    struct Case {
        const char* name;
        GameLookupInput input;
        int systemID;
        // A miss answered with 200 lets the search go on to the next name, while a 404 ends it.
        int missStatus;
        const char* catalogued; // the name the service knows, if any
        int expectedRequests;
    };
    // The counts follow from the lists. "legend of zelda (europe)" is ninth: the raw name, five
    // variants with the article, then the bare name, USA and Europe without it. In the same way
    // "american tail (usa)" is eighth. A full miss costs 6 requests for a console name without an
    // article, 5 for an Amiga file and 1 for an arcade set.
    const std::vector<Case> cases{
        {"console, every variant missed",
         GameLookupInput::rom(QStringLiteral("Super_Mario-World  (USA).sfc")), nes, 200, nullptr, 6},
        {"found at the ninth", GameLookupInput::rom(QStringLiteral("The_Legend_of_Zelda.nes")), nes, 200,
         "legend of zelda (europe)", 9},
        {"a first 404 ends it", GameLookupInput::rom(QStringLiteral("The_Legend_of_Zelda.nes")), nes, 404,
         nullptr, 1},
        {"one letter", GameLookupInput::rom(QStringLiteral("A.nes")), nes, 200, nullptr, 6},
        {"typed term with an article", GameLookupInput::term(QStringLiteral("an american tail")), nes, 200,
         "american tail (usa)", 8},
        {"arcade set", GameLookupInput::rom(QStringLiteral("MSLUG_2.zip")), 75, 200, nullptr, 1},
        {"amiga", GameLookupInput::rom(QStringLiteral("Turrican (1990).adf")), 64, 200, nullptr, 5},
        {"a slash in a typed term", GameLookupInput::term(QStringLiteral("AC/DC")), nes, 200, "ac/dc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = ScreenScraperAPI::create(scaledTimings());
        // The call log runs on over all cases, so the names of this one start at this index.
        const qsizetype before = service.calls(QStringLiteral("jeuInfos.php")).size();
        service.setMissStatus(c.missStatus);
        if (c.catalogued)
            service.addGame(QStringLiteral("romnom"), QString::fromUtf8(c.catalogued), zelda);
        const auto outcome = identify(c.input, c.systemID);
        ASSERT_TRUE(outcome->value) << "failed or did not end";
        const QStringList expected =
            LookupNames::of(c.input).candidates(categorize(c.systemID)).mid(0, c.expectedRequests);
        EXPECT_EQ(lookups().mid(before), expected);
        // The mock gives the same game for any catalogued name, so the id shows that something was
        // found and the list above shows by which name.
        EXPECT_EQ(idOf(*outcome), c.catalogued ? QStringLiteral("1234") : QString());
    }
}

// Looks at the raw query as well as the decoded one: an unescaped & would split the name into two
// parameters, and the raw text shows exactly how it was sent.
TEST_F(IdentificationTest, RequestsCarryTheKeysEncodedAndTheThreeHeaders)
{
    service.addGame(QStringLiteral("romnom"), QStringLiteral("a&b (usa)"), zelda);
    const auto outcome = identify(GameLookupInput::term(QStringLiteral("a&b (usa)")), nes);
    ASSERT_EQ(idOf(*outcome), QStringLiteral("1234"));
    const auto calls = service.calls(QStringLiteral("jeuInfos.php"));
    // The term is already in lower case, so the first candidate equals the catalogued name and one
    // request is enough.
    ASSERT_EQ(calls.size(), 1);
    const MockScreenScraper::Call& call = calls[0];
    EXPECT_TRUE(call.rawQuery.contains("&romnom=a%26b%20(usa)&romtype=rom&langue=it"))
        << call.rawQuery.toStdString();
    EXPECT_TRUE(call.rawQuery.startsWith("output=json&devid=")) << call.rawQuery.toStdString();
    EXPECT_EQ(call.query.value(QStringLiteral("devpassword")), MockScreenScraper::developerPassword);
    EXPECT_EQ(call.query.value(QStringLiteral("sspassword")), QString::fromUtf8(password));
    EXPECT_EQ(call.query.value(QStringLiteral("systemeid")), QStringLiteral("3"));
    EXPECT_EQ(call.headers.value("user-agent"), "Zorvane/1.0");
    EXPECT_EQ(call.headers.value("accept"), "application/json");
    EXPECT_EQ(call.headers.value("accept-charset"), "utf-8");

    // A language code that is not two small letters is sent encoded, never as it came.
    client = ScreenScraperAPI::create(scaledTimings());
    // Sent as it came, this value would add a second ssid to the query. Encoded, it stays inside
    // langue, and the check on ssid below shows that the account's own value still holds.
    runTask(client->searchGameSimple(GameLookupInput::term(QStringLiteral("a&b (usa)")), nes,
                                     ScreenScraperAccountType::basic, QStringLiteral("it&ssid=x")));
    const auto later = service.calls(QStringLiteral("jeuInfos.php"));
    ASSERT_EQ(later.size(), 2);
    EXPECT_TRUE(later[1].rawQuery.endsWith("&langue=it%26ssid%3Dx")) << later[1].rawQuery.toStdString();
    EXPECT_EQ(later[1].query.value(QStringLiteral("ssid")), QStringLiteral("alice"));
}

// Sorts the answers into three groups by what they do to the search: end it without a game, end it
// with an error, or let the next name be asked.
TEST_F(IdentificationTest, AnswersToTheFirstCandidate)
{
    struct Case {
        const char* name;
        // Given to the first request alone; a second request is answered from the catalogue.
        CannedResponse first;
        std::optional<Kind> thrown;
        int expectedRequests;
        QString found;
    };
    // A refused account (401, 403) and a reached limit (429, 431) throw, because more names would
    // meet the same answer. A single 500, a body that is not JSON, an API error and a game without
    // a usable id, such as "0", are treated as odd answers, and the second name then finds 1234.
    // In a list of games the first usable id wins: the empty one is passed over and 77 is taken,
    // without a second request.
    const std::vector<Case> cases{
        {"404 stops", status(404), std::nullopt, 1, {}},
        {"429", status(429), Kind::rateLimitExceeded, 1, {}},
        {"431", status(431), Kind::dailyQuotaExceeded, 1, {}},
        {"403", status(403), Kind::invalidCredentials, 1, {}},
        {"401", status(401), Kind::invalidCredentials, 1, {}},
        {"500 goes on", status(500), std::nullopt, 2, QStringLiteral("1234")},
        {"not JSON goes on", status(200, "<html>busy</html>"), std::nullopt, 2, QStringLiteral("1234")},
        {"id 0 goes on", status(200, R"({"response": {"jeu": {"id": "0"}}})"), std::nullopt, 2,
         QStringLiteral("1234")},
        {"no usable id goes on", status(200, R"({"response": {"jeu": [{}]}})"), std::nullopt, 2,
         QStringLiteral("1234")},
        {"the first accepted game", status(200, R"({"response": {"jeu": [{"id": ""}, {"id": "77"}]}})"),
         std::nullopt, 1, QStringLiteral("77")},
        {"API error goes on",
         status(200, R"({"header": {"success": "false", "error": "Erreur de parametre"}, "response": {}})"),
         std::nullopt, 2, QStringLiteral("1234")},
    };
    // The second candidate of 'The_Legend_of_Zelda.nes' is catalogued.
    service.addGame(QStringLiteral("romnom"), QStringLiteral("the legend of zelda"), zelda);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = ScreenScraperAPI::create(scaledTimings());
        const qsizetype before = service.calls(QStringLiteral("jeuInfos.php")).size();
        service.script(c.first);
        const auto outcome = identify(GameLookupInput::rom(QStringLiteral("The_Legend_of_Zelda.nes")), nes);
        // An expected error leaves no value, so the end of the task is checked here and the value
        // further down.
        ASSERT_TRUE(outcome->done);
        if (c.thrown) {
            const auto error = outcome->errorAs<ScreenScraperError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), *c.thrown);
        } else {
            ASSERT_TRUE(outcome->value);
            EXPECT_EQ(idOf(*outcome), c.found);
        }
        EXPECT_EQ(service.calls(QStringLiteral("jeuInfos.php")).size() - before, c.expectedRequests);
    }
}

// Feeds the outage counter directly with sequences of answers and failures. Two unanswered
// attempts in a row stop the lookups with an exception; anything that counts as an answer sets the
// row back to nothing.
TEST(LookupOutage, UnansweredAttemptsInARowStopTheLookups)
{
    using Failure = SSTransferError::Kind;
    // An event: a status, or a transfer failure with whether it was retried.
    struct Event {
        // Each event sets either `status` or `failure`; the loop below reads `failure` whenever
        // there is no status.
        std::optional<int> status;
        std::optional<Failure> failure;
        bool retried = false;
    };
    const auto answer = [](int code) { return Event{code, std::nullopt}; };
    const auto failure = [](Failure kind, bool retried) { return Event{std::nullopt, kind, retried}; };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::optional<QString> stop; // the detail of the stop, none when the lookups may go on
        bool lastUnanswered = false; // when they did not stop
    };
    // Server errors from 500 to 599 count as unanswered, 600 does not. A transfer failure that was
    // retried stands for two attempts and stops at once, while one tried once needs a second
    // beside it. The detail is that of the last event: 503 then 500 gives "HTTP 500". With 502,
    // 400, 599 the 400 breaks the row, so the lookups go on but end with one unanswered attempt. A
    // refused redirect, a too large answer and other failures count as answers even when retried.
    const std::vector<Case> cases{
        {"two server errors in a row", {answer(503), answer(500)}, QStringLiteral("HTTP 500")},
        {"one server error is an odd answer", {answer(503), answer(200)}, std::nullopt},
        {"an answer between them", {answer(502), answer(400), answer(599)}, std::nullopt, true},
        {"404 and the other statuses are answers",
         {answer(404), answer(400), answer(423), answer(600)},
         std::nullopt},
        {"refused after its retry",
         {failure(Failure::cannotConnect, true)},
         QStringLiteral("Could not connect to the server.")},
        {"timed out after its retry",
         {failure(Failure::timedOut, true)},
         QStringLiteral("The request timed out.")},
        {"lost, tried once, then a server error",
         {failure(Failure::connectionLost, false), answer(503)},
         QStringLiteral("HTTP 503")},
        {"a name that does not resolve, tried once",
         {failure(Failure::hostNotFound, false)},
         std::nullopt,
         true},
        {"a refused redirect is an odd answer",
         {answer(503), failure(Failure::redirectRefused, true)},
         std::nullopt},
        {"too large and other failures are odd answers",
         {failure(Failure::tooLarge, true), failure(Failure::other, true)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookupOutage outage;
        std::optional<QString> stopped;
        // The stop comes as an exception from the note calls themselves, so the events after it
        // are not fed in.
        try {
            for (const Event& event : c.events) {
                if (event.status)
                    outage.noteStatus(*event.status);
                else
                    outage.noteFailure(SSTransferError(*event.failure), event.retried);
            }
        } catch (const ScreenScraperError& error) {
            EXPECT_EQ(error.kind(), Kind::serviceNotAnswering);
            stopped = error.payload();
        }
        EXPECT_EQ(stopped, c.stop);
        // After a stop there are no further lookups, so the check for their end does not apply.
        if (stopped)
            continue;
        bool unanswered = false;
        try {
            // Asked when the names have run out: a single unanswered attempt is too little to stop
            // early, but as the last one it forbids the conclusion that the game is unknown.
            outage.throwIfLastUnanswered();
        } catch (const ScreenScraperError&) {
            unanswered = true;
        }
        EXPECT_EQ(unanswered, c.lastUnanswered);
    }
}

// Covers the same rule as the outage counter, now through whole identifications: the error has to
// come out of every route, and the count of requests shows how soon the search gave up.
TEST_F(IdentificationTest, AServiceThatIsNotAnsweringIsNeverReadAsNotFound)
{
    const QString crash = path(QStringLiteral("Crash.bin"));
    {
        // The inner block closes the file, so its content is on disk before the lookups compute
        // digests from it.
        QFile file(crash);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("crash bandicoot");
    }
    // A well-formed answer without a game: it counts as an answer, breaks a row of failures and
    // lets the next name be asked.
    const CannedResponse miss = status(200, R"({"header": {"success": "true"}, "response": {}})");
    const GameLookupInput zeldaRom = GameLookupInput::rom(QStringLiteral("The_Legend_of_Zelda.nes"));
    // Six names, no article.
    const GameLookupInput marioRom = GameLookupInput::rom(QStringLiteral("Super_Mario-World.sfc"));
    // `outage` and `answers` are alternatives in these cases: either the service fails throughout,
    // or it fails at chosen calls and otherwise behaves normally.
    struct Case {
        const char* name;
        GameLookupInput input;
        int systemID;
        std::optional<int> outage;           // every unscripted call
        std::vector<CannedResponse> answers; // the first calls' answers
        std::optional<QString> notAnswering; // the error's detail; none: the lookups end as below
        QString found;
        int requests;
    };
    // With 503, miss, 503, miss, miss, miss no two failures touch and the last name was answered,
    // so six requests end as not found. With five misses and then a 503 the last name stays open,
    // and the result is an error. The arcade set shows the same with its only name. The last two
    // cases show that the row runs across stages: two digests in one, the text search and the
    // first name in the other, each stopping after 2 requests.
    const std::vector<Case> cases{
        {"503 on every call stops at the second name",
         zeldaRom,
         nes,
         503,
         {},
         QStringLiteral("HTTP 503"),
         {},
         2},
        {"two server errors in a row",
         zeldaRom,
         nes,
         std::nullopt,
         {status(502), status(500)},
         QStringLiteral("HTTP 500"),
         {},
         2},
        {"one odd 503, then the game",
         zeldaRom,
         nes,
         std::nullopt,
         {status(503)},
         std::nullopt,
         QStringLiteral("1234"),
         2},
        {"lone 503s between answers stay odd answers",
         marioRom,
         nes,
         std::nullopt,
         {status(503), miss, status(503), miss, miss, miss},
         std::nullopt,
         {},
         6},
        {"the last name left unanswered",
         marioRom,
         nes,
         std::nullopt,
         {miss, miss, miss, miss, miss, status(503)},
         QStringLiteral("HTTP 503"),
         {},
         6},
        {"404 stays not found", zeldaRom, nes, std::nullopt, {status(404)}, std::nullopt, {}, 1},
        {"a 404 after a 503 is not found",
         zeldaRom,
         nes,
         std::nullopt,
         {status(503), status(404)},
         std::nullopt,
         {},
         2},
        {"an arcade set's only name",
         GameLookupInput::rom(QStringLiteral("MSLUG_2.zip")),
         75,
         503,
         {},
         QStringLiteral("HTTP 503"),
         {},
         1},
        {"a disc image's two digests",
         GameLookupInput::rom(QStringLiteral("Crash.bin"), crash),
         psx,
         503,
         {},
         QStringLiteral("HTTP 503"),
         {},
         2},
        {"a disc image's text search, then its names",
         GameLookupInput::rom(QStringLiteral("Crash.bin")),
         psx,
         503,
         {},
         QStringLiteral("HTTP 503"),
         {},
         2},
    };
    // The second name of 'The_Legend_of_Zelda.nes' is catalogued.
    service.addGame(QStringLiteral("romnom"), QStringLiteral("the legend of zelda"), zelda);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = ScreenScraperAPI::create(scaledTimings());
        const qsizetype before = service.calls().size();
        service.setOutage(c.outage);
        // The scripted answers are used up in order, one for each request; later requests go to
        // the catalogue.
        for (const CannedResponse& answer : c.answers)
            service.script(answer);
        const auto outcome = identify(c.input, c.systemID);
        service.setOutage(std::nullopt);
        ASSERT_TRUE(outcome->done);
        if (c.notAnswering) {
            const auto error = outcome->errorAs<ScreenScraperError>();
            ASSERT_TRUE(error) << "not an error of the service";
            EXPECT_EQ(error->kind(), Kind::serviceNotAnswering);
            EXPECT_EQ(error->payload(), *c.notAnswering);
        } else {
            ASSERT_TRUE(outcome->value) << "failed";
            EXPECT_EQ(idOf(*outcome), c.found);
        }
        // Counts every endpoint, because the text search does not go to the one for names and
        // digests.
        EXPECT_EQ(service.calls().size() - before, c.requests);
    }
}

// Here no connection is made at all, so the mock sees nothing and the attempts have to be read
// from the log.
TEST_F(IdentificationTest, AServiceThatCannotBeReachedIsNeverReadAsNotFound)
{
    const QString crash = path(QStringLiteral("Crash.bin"));
    {
        QFile file(crash);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("crash bandicoot");
    }
    quint16 closedPort = 0;
    {
        // Listening without a port number lets the system pick a free one. The server closes at
        // the end of the block, and the port then refuses connections.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        closedPort = server.serverPort();
    }
    // Set before the clients are created in the loop below, so that their requests go to the
    // closed port.
    AppPrefs::setValue(ScreenScraperQuery::baseUrlKey,
                       QStringLiteral("http://127.0.0.1:%1/api2/").arg(closedPort));
    struct Case {
        const char* name;
        GameLookupInput input;
        int systemID;
        // Counts the name lookups alone. It is 0 for the disc image, which already gives up at its
        // digests and so reaches no name.
        int tries; // names asked before the lookups stop
    };
    const std::vector<Case> cases{
        {"a console's first name", GameLookupInput::rom(QStringLiteral("The_Legend_of_Zelda.nes")), nes, 1},
        {"an arcade set", GameLookupInput::rom(QStringLiteral("MSLUG_2.zip")), 75, 1},
        {"a disc image's digest, then its text search",
         GameLookupInput::rom(QStringLiteral("Crash.bin"), crash), psx, 0},
    };
    // A refused connection counts as two unanswered attempts once it has been retried, so the
    // first lookup is enough to stop each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = ScreenScraperAPI::create(scaledTimings());
        StdoutCapture output;
        const auto outcome = identify(c.input, c.systemID);
        const QString log = QString::fromUtf8(output.text());
        ASSERT_TRUE(outcome->done);
        const auto error = outcome->errorAs<ScreenScraperError>();
        ASSERT_TRUE(error) << log.toStdString();
        EXPECT_EQ(error->kind(), Kind::serviceNotAnswering);
        EXPECT_EQ(error->payload(), QStringLiteral("Could not connect to the server."));
        EXPECT_EQ(log.count(QStringLiteral("🌐 [Try ")), c.tries) << log.toStdString();
        // The search must not write its not-found line either, since nobody answered whether the
        // game exists.
        EXPECT_FALSE(log.contains(QStringLiteral("[FinalNotFound]"))) << log.toStdString();
    }
}

// The log may quote the service's error text, but the user's password and the developer password
// have to be masked in it, in plain form and percent-encoded.
TEST_F(IdentificationTest, TheServicesErrorTextIsLoggedWithoutTheKeys)
{
    // The service echoes the request, plain and encoded.
    const QByteArray echo =
        QByteArray("sspassword=") + password +
        " devpassword=" + MockScreenScraper::developerPassword.toUtf8() +
        " devpassword=" + QUrl::toPercentEncoding(MockScreenScraper::developerPassword, "!'()*");
    struct Case {
        const char* name;
        QByteArray header;
        QString line; // where the text shows
    };
    // The success flag decides which log line carries the text: with "true" it shows among the
    // decoded header fields, with "false" as an API error. In both, the three echoed values must
    // have become ***.
    const std::vector<Case> cases{
        {"the decoded header", R"({"success": "true", "error": ")" + echo + R"("})",
         QStringLiteral("   header.error=sspassword=*** devpassword=*** devpassword=***")},
        {"the API error", R"({"success": "false", "error": ")" + echo + R"("})",
         QStringLiteral("⚠️ [API Error] sspassword=*** devpassword=*** devpassword=***")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = ScreenScraperAPI::create(scaledTimings());
        service.script(status(200, R"({"header": )" + c.header + R"(, "response": {}})"));
        StdoutCapture output;
        // An arcade set has a single candidate.
        const auto outcome = identify(GameLookupInput::rom(QStringLiteral("MSLUG_2.zip")), 75);
        const QString log = QString::fromUtf8(output.text());
        ASSERT_TRUE(outcome->value) << "failed or did not end";
        // Compares whole lines, so the masked text has to stand there complete and with nothing
        // added; a mere search for *** would prove less.
        EXPECT_TRUE(log.split(u'\n').contains(c.line)) << log.toStdString();
        // Searches the entire log, not just the line above, for the plain passwords and for the
        // encoded form of the developer one.
        for (const QString& secret : {QString::fromUtf8(password), MockScreenScraper::developerPassword,
                                      QStringLiteral("dev%3Ap%2Bw%2F01")})
            EXPECT_FALSE(log.contains(secret)) << log.toStdString();
    }
}

// The first request gets no answer and the second is served from the catalogue, so a hit after two
// calls shows that the retry took place.
TEST_F(IdentificationTest, ATimeOutIsRetriedOnceAfterThePause)
{
    CannedResponse silent;
    silent.unanswered = true;
    service.script(silent);
    service.addGame(QStringLiteral("romnom"), QStringLiteral("the_legend_of_zelda"), zelda);
    StdoutCapture output;
    const auto outcome = identify(GameLookupInput::rom(QStringLiteral("The_Legend_of_Zelda.nes")), nes);
    const QString log = QString::fromUtf8(output.text());
    EXPECT_EQ(idOf(*outcome), QStringLiteral("1234"));
    const auto calls = service.calls(QStringLiteral("jeuInfos.php"));
    ASSERT_EQ(calls.size(), 2);
    // Both calls carry the same name: the retry repeats the lookup instead of moving on to the
    // next candidate.
    EXPECT_EQ(calls[0].query.value(QStringLiteral("romnom")), calls[1].query.value(QStringLiteral("romnom")));
    // The gap between arrivals also contains the time the first request waited for its answer, so
    // the pause is a lower bound.
    EXPECT_GE(calls[1].arrival - calls[0].arrival, scaledTimings().lookupRetryPause);
    EXPECT_TRUE(log.contains(
        QStringLiteral("⏱️ [Retry] Transient network error for 'the_legend_of_zelda' (-1001)")))
        << log.toStdString();
}

// Starts five identifications on one client at the same time and checks that they share one queue,
// with neither shortened spacing nor overlapping requests.
TEST_F(IdentificationTest, ConcurrentIdentificationsKeepTheSpacing)
{
    const ms spacing = scaledTimings().spacingWithoutProfile;
    // Misses answered with 200 make each identification go through all of its six names.
    service.setMissStatus(200);
    const Clock::time_point start = Clock::now();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (const char* name : {"Alpha.nes", "Beta.nes", "Gamma.nes", "Delta.nes", "Epsilon.nes"})
        outcomes.push_back(
            startTask(client->searchGameSimple(GameLookupInput::rom(QString::fromLatin1(name)), nes,
                                               ScreenScraperAccountType::basic, QStringLiteral("en"))));
    processEventsUntil([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o->done; }); },
                       30000);
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome->value) << "an identification failed or did not end";
        EXPECT_FALSE(*outcome->value);
    }
    // Spacing is kept where the requests are made; the mock's arrival stamps may run late on a
    // loaded machine, so they are checked only for overlap.
    EXPECT_GE(between(start, Clock::now()), (5 * 6 - 1) * spacing);
    const auto calls = service.calls(QStringLiteral("jeuInfos.php"));
    ASSERT_EQ(calls.size(), 5 * 6);
    // An `inFlight` of 1 means that the request was alone at the service when it was recorded.
    for (const auto& call : calls)
        EXPECT_EQ(call.inFlight, 1);
}

// Follows a disc image through all its stages and checks the exact sequence of keys and values
// that the service receives.
TEST_F(IdentificationTest, DiscImagesAreLookedUpByDigestThenByText)
{
    const QString sparse = path(QStringLiteral("Final_Fantasy_VII (Disc 1).bin"));
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing an empty file sets its length without writing data, so 200 MiB that read as
        // zeros are ready at once.
        ASSERT_TRUE(file.resize(qint64(200) * 1024 * 1024));
    }
    const QString md5 = QStringLiteral("3566de3a97906edb98d004d6b947ae9b");
    const QString sha1 = QStringLiteral("fd7c5327c68fcf94b62dc9f58fc1cdb3c8c01258");
    // The text search and the last resort both use this normalized form, without the underscores
    // of the file name.
    const QString name = QStringLiteral("final fantasy vii (disc 1)");
    struct Case {
        const char* name;
        GameLookupInput input;
        // Runs just before its own case, because catalogue entries stay for the cases after it.
        // Adding the SHA-1 earlier would make the first case find the game it is meant to miss.
        std::function<void()> prepare;
        QStringList requests;
        QString found;
    };
    // /dev/zero has no end, so hashing it would not finish; it is skipped as not being a regular
    // file, and a typed term that looks like a file address stays plain text. For "The Lost World"
    // the search yields just the unusable id "0", so it is repeated without the article before the
    // names are tried. For "Vagrant Story" the first result, 51, is taken and no name is asked.
    const std::vector<Case> cases{
        {"both digests, then the text search, then the names",
         GameLookupInput::rom(QStringLiteral("Final_Fantasy_VII (Disc 1).bin"), sparse),
         [] {},
         {"rommd5=" + md5, "romsha1=" + sha1, "recherche=" + name, "romnom=" + name},
         {}},
        {"found by its SHA-1",
         GameLookupInput::rom(QStringLiteral("Final_Fantasy_VII (Disc 1).bin"), sparse),
         [&] { service.addGame(QStringLiteral("romsha1"), sha1, zelda); },
         {"rommd5=" + md5, "romsha1=" + sha1},
         QStringLiteral("1234")},
        {"a file name alone is not hashed",
         GameLookupInput::rom(QStringLiteral("Final_Fantasy_VII (Disc 1).bin")),
         [] {},
         {"recherche=" + name, "romnom=" + name},
         {}},
        {"only a regular file is hashed",
         GameLookupInput::rom(QStringLiteral("zero.bin"), QStringLiteral("/dev/zero")),
         [] {},
         {"recherche=zero", "romnom=zero"},
         {}},
        {"a typed term opens no file",
         GameLookupInput::term(QStringLiteral("file:///dev/zero")),
         [] {},
         {"recherche=file:///dev/zero", "romnom=file:///dev/zero"},
         {}},
        {"the text search without its article",
         GameLookupInput::term(QStringLiteral("The Lost World")),
         [&] {
             service.answer(QStringLiteral("jeuRecherche.php"), R"({"response": {"jeux": [{"id": "0"}]}})");
         },
         {"recherche=the lost world", "recherche=lost world", "romnom=the lost world"},
         {}},
        {"a text search result",
         GameLookupInput::term(QStringLiteral("Vagrant Story")),
         [&] {
             service.answer(
                 QStringLiteral("jeuRecherche.php"),
                 R"({"response": {"jeux": [{"id": "51", "noms": [{"langue": "en", "text": "VS"}]}, {"id": "52"}]}})");
         },
         {"recherche=vagrant story"},
         QStringLiteral("51")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = ScreenScraperAPI::create(scaledTimings());
        const qsizetype before = requests().size();
        c.prepare();
        const auto outcome = identify(c.input, psx);
        ASSERT_TRUE(outcome->value) << "failed or did not end";
        EXPECT_EQ(requests().mid(before), c.requests);
        EXPECT_EQ(idOf(*outcome), c.found);
    }
}

// A digest or text search answered with 404 hands over to the next stage, but a refused account or
// a reached limit ends the identification wherever it occurs.
TEST_F(IdentificationTest, TheAccountAndTheLimitsEndEveryStage)
{
    const QString rom = path(QStringLiteral("Crash.bin"));
    {
        QFile file(rom);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("crash bandicoot");
    }
    struct Case {
        const char* name;
        std::vector<CannedResponse> answers; // in order, after the profile
        Kind kind;
        int requests;
    };
    // The position of the failing answer selects the stage: MD5 is first, SHA-1 second, the text
    // search third and the first name fourth. "crash" has no article, so the text search takes one
    // request.
    const std::vector<Case> cases{
        {"403 to a digest", {status(403)}, Kind::invalidCredentials, 1},
        {"429 to a digest", {status(429)}, Kind::rateLimitExceeded, 1},
        {"431 to the second digest", {status(404), status(431)}, Kind::dailyQuotaExceeded, 2},
        {"429 to the text search", {status(404), status(404), status(429)}, Kind::rateLimitExceeded, 3},
        {"403 to the last resort",
         {status(404), status(404), status(404), status(403)},
         Kind::invalidCredentials,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = ScreenScraperAPI::create(scaledTimings());
        const qsizetype before = service.calls().size();
        for (const CannedResponse& answer : c.answers)
            service.script(answer);
        const auto outcome = identify(GameLookupInput::rom(QStringLiteral("Crash.bin"), rom), psx);
        const auto error = outcome->errorAs<ScreenScraperError>();
        ASSERT_TRUE(error);
        // The error has to keep its own kind and must not turn into a stage failure that the
        // search would pass over.
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(service.calls().size() - before, c.requests);
    }
}

// Without credentials the search has to fail before it sends anything, and the error has to say
// which pair is missing.
TEST_F(IdentificationTest, MissingCredentialsAreNamed)
{
    const QString rom = path(QStringLiteral("Crash.bin"));
    {
        QFile file(rom);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("crash bandicoot");
    }
    BuiltInDeveloperPair::replaceForTesting(std::nullopt);
    StdoutCapture output;
    // One id for each category, disc, cartridge, arcade and Amiga, so that both the digest route
    // and the name routes are covered.
    for (const int systemID : {psx, nes, 75, 64}) {
        const auto error = identify(GameLookupInput::rom(QStringLiteral("Crash.bin"), rom), systemID)
                               ->errorAs<ScreenScraperError>();
        ASSERT_TRUE(error) << systemID;
        EXPECT_EQ(error->kind(), Kind::missingDeveloperCredentials) << systemID;
    }
    const QString log = QString::fromUtf8(output.text());
    // The file is readable, so the credentials error raised in the digest stage must not be
    // reported as a problem with the file.
    EXPECT_FALSE(log.contains(QStringLiteral("Cannot read file"))) << log.toStdString();

    // The developer pair is still missing at this point, so the expected kind also fixes the order
    // of the checks: the user's account comes first.
    runTask(ScreenScraperConfig::deleteUserCredentials());
    const auto error =
        identify(GameLookupInput::rom(QStringLiteral("Crash.bin"), rom), psx)->errorAs<ScreenScraperError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::notAuthenticated);
    // Covers all five identifications of this test, as the log is not reset between them.
    EXPECT_TRUE(service.calls().isEmpty());
}

// Cancels at three different waiting points. Each would last far longer than the test waits, so
// ending in time shows that the cancel itself woke the task.
TEST_F(IdentificationTest, ACancelEndsPausesAndRequestsAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(ScreenScraperTimings&)> slow;
        std::function<bool()> reached; // the moment to cancel
    };
    const auto calls = [this] { return service.calls(QStringLiteral("jeuInfos.php")).size(); };
    CannedResponse stalled = status(200, R"({"response": {"jeu": {"id": "9"}}})");
    // The answer is held back until releaseStalled is called, which keeps the request open while
    // the cancel arrives.
    stalled.stallAfter = 0;
    // 600000 ms are ten minutes against a waiting limit of 10000. Raising one pause at a time pins
    // the task in that pause after its first request; the second case leaves the timings alone and
    // scripts the stalled answer instead.
    const std::vector<Case> cases{
        {"in the pause between candidates", [](ScreenScraperTimings& t) { t.candidatePause = ms(600000); },
         [&] { return calls() >= 1; }},
        {"in a request", [&](ScreenScraperTimings&) { service.script(stalled); },
         [&] { return calls() >= 1; }},
        {"in the spacing", [](ScreenScraperTimings& t) { t.spacingWithoutProfile = ms(600000); },
         [&] { return calls() >= 1; }},
    };
    service.setMissStatus(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenScraperTimings timings = scaledTimings();
        // Has to run before the client is created, since the client receives the timings at that
        // moment.
        c.slow(timings);
        client = ScreenScraperAPI::create(timings);
        const qsizetype before = calls();
        CancelToken cancel;
        const auto outcome = startTask(
            client->searchGameSimple(GameLookupInput::rom(QStringLiteral("Contra.nes")), nes,
                                     ScreenScraperAccountType::basic, QStringLiteral("en"), cancel));
        // Waits for the first request to arrive, so that the cancel hits a search under way and
        // not one that has yet to start.
        ASSERT_TRUE(processEventsUntil([&] { return calls() >= before + 1; }, 10000));
        cancel.cancel();
        processEventsUntil([&] { return outcome->done; }, 10000);
        // Comes after the wait, so the released answer cannot be what ended the task, and before
        // the assertion, which would leave the test early and keep the request stalled.
        service.releaseStalled();
        ASSERT_TRUE(outcome->done);
        EXPECT_TRUE(outcome->errorAs<TaskCancelled>());
        // No further name may be asked once the cancel has been given.
        EXPECT_EQ(calls(), before + 1);
    }
}

// The deadline covers the identification as a whole, pauses included, and not each request by
// itself.
TEST_F(IdentificationTest, OneDeadlineEndsTheWholeIdentification)
{
    ScreenScraperTimings timings = scaledTimings();
    // The pause after the first miss is ten minutes and the deadline 300 ms, so time runs out
    // between two names while no request is open. The messages below give the same limit as 0.3 s.
    timings.candidatePause = ms(600000);
    timings.identificationDeadline = ms(300);
    client = ScreenScraperAPI::create(timings);
    service.setMissStatus(200);
    StdoutCapture output;
    const auto outcome = identify(GameLookupInput::rom(QStringLiteral("Contra.nes")), nes);
    ASSERT_TRUE(outcome->done);
    const auto error = outcome->errorAs<ScreenScraperError>();
    ASSERT_TRUE(error);
    // The service did answer its one request, so this is a network error and not the kind used for
    // a service that is not answering.
    EXPECT_EQ(error->kind(), ScreenScraperError::Kind::networkError);
    EXPECT_EQ(error->payload(), QStringLiteral("The game identification took longer than 0.3 s."));
    EXPECT_EQ(service.calls(QStringLiteral("jeuInfos.php")).size(), 1);
    EXPECT_TRUE(QString::fromUtf8(output.text())
                    .contains(QStringLiteral("⏱️ [Deadline] file='Contra.nes' stopped after 0.3s")))
        << output.text().toStdString();
}

// Compares digests taken block by block with those Qt computes over the whole data at once, then
// checks the inputs that must be refused.
TEST(RomDigests, StreamedDigestsOfARegularFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rom.bin"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Longer than one block, and not a multiple of it.
    QByteArray data(1024 * 1024 + 3, 'x');
    out.write(data);
    // Closing writes out what is still buffered; otherwise the digests could be taken from a
    // shorter file.
    out.close();
    const RomDigests digests = RomDigests::of(file);
    EXPECT_EQ(digests.md5,
              QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(digests.sha1,
              QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()));
    // A device, a folder and a missing file all raise an error instead of giving digests. For the
    // endless device the refusal has to come before reading starts.
    EXPECT_THROW(RomDigests::of(QStringLiteral("/dev/zero")), std::runtime_error);
    EXPECT_THROW(RomDigests::of(dir.path()), std::runtime_error);
    EXPECT_THROW(RomDigests::of(dir.filePath(QStringLiteral("missing"))), std::runtime_error);
    CancelToken cancel;
    // The file was hashed without trouble above, so the exception here can come from the token
    // alone; it is cancelled before the call, which therefore must check it even at the start.
    cancel.cancel();
    EXPECT_THROW(RomDigests::of(file, cancel), TaskCancelled);
}
