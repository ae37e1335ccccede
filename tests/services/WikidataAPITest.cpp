/*
 * Checks how WikidataAPI turns a game title into facts, with MockWikidata giving the answers and
 * logging each call. searchEntity() asks the text search for candidates and, when a system is
 * given and several candidates remain, asks for their platforms one by one; fetchDetails() then
 * reads the facts for an item id. The fixture's helpers run these coroutines to the end and return
 * an outcome holding a value or a typed error. The WikidataRules tests at the end need no server,
 * as they call the functions for keywords, query texts and user agent directly.
 */
#include "services/WikidataAPI.h"
#include "core/AppPrefs.h"
#include "services/WikidataError.h"
#include "support/HangUpServer.h"
#include "support/MockWikidata.h"
#include "support/QtPrinters.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QFile>

#include <vector>

using Kind = WikidataError::Kind;

namespace {

// The macro has to expand to a string literal, because it is joined to the path by the
// preprocessor's literal concatenation. A file that does not open marks the test as failed, and
// the test goes on with what readAll() returns.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(ZORVANE_TEST_AREA_DIR "/fixtures/wikidata/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Gives the kind of a WikidataError, or nullopt when there was no error or one of another type;
// both then differ from the kind a test expects.
template <typename T> std::optional<Kind> failure(const std::shared_ptr<TaskOutcome<T>>& outcome)
{
    EXPECT_TRUE(outcome->done);
    // The `template` keyword is required because the type of `outcome` depends on T.
    const auto error = outcome->template errorAs<WikidataError>();
    return error ? std::optional<Kind>(error->kind()) : std::nullopt;
}

const QString sonic = QStringLiteral("Sonic the Hedgehog");

class WikidataAPITest : public ::testing::Test {
  protected:
    // There are two layers in the result: the outcome holds a value or an error, and the value
    // itself is optional. An inner nullopt means that nothing was found, which is not a failure.
    std::shared_ptr<TaskOutcome<std::optional<QString>>>
    search(const QString& title, std::optional<QString> system, WikidataAPI::Timing timing = {})
    {
        return runTask(WikidataAPI::searchEntity(title, std::move(system), timing), 20000);
    }
    std::shared_ptr<TaskOutcome<std::optional<GameInfoUpdate>>> details(const QString& qid,
                                                                        WikidataAPI::Timing timing = {})
    {
        return runTask(WikidataAPI::fetchDetails(qid, timing), 20000);
    }
    // The ids of the SPARQL calls in the order they were made, which shows which candidates were
    // asked about and where the search stopped. Text searches are left out.
    QStringList sparqlIds() const
    {
        QStringList ids;
        for (const MockWikidata::Call& call : mock.calls())
            if (call.isSparql())
                ids << call.qid();
        return ids;
    }

    // GoogleTest builds a new fixture for each test, so the call log starts empty every time.
    MockWikidata mock;
};

} // namespace

// The platform step runs only with a system given and more than one candidate. It stops at the
// first match and falls back to the first candidate when none matches.
TEST_F(WikidataAPITest, CandidatesAndThePlatformStep)
{
    const QString one = QStringLiteral("One");
    // Two hits but one candidate: the description "1989 video game" passes, "platform game" does
    // not. That is why no platform query follows although a system is given.
    mock.search(one, MockWikidata::searchBody({{QStringLiteral("Q7"), QStringLiteral("1989 video game")},
                                               {QStringLiteral("Q8"), QStringLiteral("platform game")}}));
    mock.search(sonic, fixture(QStringLiteral("search-three.json")));
    mock.search(QStringLiteral("Nothing"), fixture(QStringLiteral("search-empty.json")));
    mock.search(QStringLiteral("Bare"), fixture(QStringLiteral("search-no-descriptions.json")));
    struct Case {
        const char* name;
        QString title;
        std::optional<QString> system;
        // Platform answers by item id, set up for this case only.
        QMap<QString, CannedResponse> platforms;
        std::optional<QString> result;
        // The ids expected to be asked, in order; an empty list means that the platform step did
        // not run.
        QStringList platformQueries;
    };
    const auto json = [](const QString& name) {
        CannedResponse response;
        response.body = fixture(name);
        return response;
    };
    // For "Mega Drive" the 503 on Q1198 skips that candidate, Q2042 matches, and Q3012 is never
    // asked. For "Super Nintendo" all three are asked, none matches, and the first, Q1198, is
    // taken.
    const std::vector<Case> cases{
        {"one candidate asks no platform", one, QStringLiteral("Mega Drive"), {}, QStringLiteral("Q7"), {}},
        {"no system takes the first", sonic, std::nullopt, {}, QStringLiteral("Q1198"), {}},
        {"a blank system takes the first", sonic, QStringLiteral("  "), {}, QStringLiteral("Q1198"), {}},
        {"first platform query fails, second matches",
         sonic,
         QStringLiteral("Mega Drive"),
         {{QStringLiteral("Q1198"), MockWikidata::status(503)},
          {QStringLiteral("Q2042"), json(QStringLiteral("platforms-genesis.json"))}},
         QStringLiteral("Q2042"),
         {QStringLiteral("Q1198"), QStringLiteral("Q2042")}},
        {"none matching takes the first",
         sonic,
         QStringLiteral("Super Nintendo"),
         {{QStringLiteral("Q1198"), json(QStringLiteral("platforms-empty.json"))},
          {QStringLiteral("Q2042"), json(QStringLiteral("platforms-genesis.json"))}},
         QStringLiteral("Q1198"),
         {QStringLiteral("Q1198"), QStringLiteral("Q2042"), QStringLiteral("Q3012")}},
        {"an unreadable platform answer skips the candidate",
         sonic,
         QStringLiteral("Sega CD"),
         {{QStringLiteral("Q1198"),
           [] {
               // An answer that is no JSON must cost only this candidate; the search moves on to
               // Q2042 instead of failing.
               CannedResponse garbage;
               garbage.body = "<html>";
               return garbage;
           }()},
          {QStringLiteral("Q2042"), json(QStringLiteral("platforms-genesis.json"))}},
         QStringLiteral("Q2042"),
         {QStringLiteral("Q1198"), QStringLiteral("Q2042")}},
        {"no candidates in an empty answer",
         QStringLiteral("Nothing"),
         QStringLiteral("SNES"),
         {},
         std::nullopt,
         {}},
        {"no candidates without descriptions",
         QStringLiteral("Bare"),
         QStringLiteral("SNES"),
         {},
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call log grows over all the cases, so the comparison below starts at this offset.
        const qsizetype before = sparqlIds().size();
        for (auto it = c.platforms.cbegin(); it != c.platforms.cend(); ++it)
            mock.platforms(it.key(), it.value());
        const auto outcome = search(c.title, c.system);
        ASSERT_TRUE(outcome->done);
        // Holds for the cases with a failed platform query too: such a failure stays inside the
        // search.
        EXPECT_FALSE(outcome->error);
        EXPECT_EQ(*outcome->value, c.result);
        EXPECT_EQ(sparqlIds().mid(before), c.platformQueries);
        // Takes this case's platform answers back, because the next cases ask about the same ids
        // and would otherwise match on them.
        for (auto it = c.platforms.cbegin(); it != c.platforms.cend(); ++it)
            mock.platforms(it.key(), MockWikidata::platformsBody(QString()));
    }
}

// Compares the requests as the server decoded them, so an encoding mistake shows up as a changed
// title.
TEST_F(WikidataAPITest, RequestsCarryTheTitleExactlyAndTheirHeaders)
{
    // Chosen for characters with a meaning in a URL: & separates items, + can be read as a space,
    // # starts the fragment, and % and = belong to the encoding. The others need more than one
    // byte in UTF-8.
    const QStringList titles{QStringLiteral("Ys I & II"), QStringLiteral("Street Fighter II+"),
                             QStringLiteral("#1"), QStringLiteral("ファイナルファンタジー"),
                             QStringLiteral("Pac-Man 🍒 = 100%?")};
    for (const QString& title : titles)
        EXPECT_TRUE(search(title, QStringLiteral("SNES"))->done);
    // From here on a full lookup is made, to have one search, its platform queries and one details
    // query in the log.
    mock.search(sonic, fixture(QStringLiteral("search-three.json")));
    mock.facts(QStringLiteral("Q2042"), fixture(QStringLiteral("facts-full.json")));
    // No platform answers are set up in this test, so none of the three candidates matches and the
    // first is returned after three queries.
    EXPECT_EQ(*search(sonic, QStringLiteral("Mega Drive"))->value, QStringLiteral("Q1198"));
    EXPECT_TRUE(details(QStringLiteral("Q2042"))->value);

    const QList<MockWikidata::Call> calls = mock.calls();
    // One call for each of the five titles, one search for the sixth, three platform queries and
    // one details query make ten.
    ASSERT_EQ(calls.size(), titles.size() + 1 + 3 + 1);
    // The order matters, as the lists are compared item by item. The empty second value is a slot
    // filled with each title in the loop.
    const MockWikidata::Items expectedSearch{{QStringLiteral("action"), QStringLiteral("wbsearchentities")},
                                             {QStringLiteral("search"), QString()},
                                             {QStringLiteral("language"), QStringLiteral("en")},
                                             {QStringLiteral("type"), QStringLiteral("item")},
                                             {QStringLiteral("format"), QStringLiteral("json")},
                                             {QStringLiteral("limit"), QStringLiteral("6")}};
    for (qsizetype i = 0; i < titles.size(); ++i) {
        MockWikidata::Items expected = expectedSearch;
        expected[1].second = titles[i];
        EXPECT_EQ(calls[i].path, QStringLiteral("/w/api.php"));
        EXPECT_EQ(calls[i].items, expected);
        EXPECT_FALSE(calls[i].headers.contains("accept"));
    }
    // The title searches sit at 0 to 4 and the search for `sonic` at 5, so index 6 is the first
    // platform query, the one for Q1198.
    const MockWikidata::Call& platform = calls[titles.size() + 1];
    EXPECT_EQ(platform.path, QStringLiteral("/sparql"));
    EXPECT_EQ(platform.items, MockWikidata::Items({{QStringLiteral("query"),
                                                    WikidataAPI::platformQuery(QStringLiteral("Q1198"))},
                                                   {QStringLiteral("format"), QStringLiteral("json")}}));
    const MockWikidata::Call& facts = calls.last();
    EXPECT_EQ(facts.items, MockWikidata::Items(
                               {{QStringLiteral("query"), WikidataAPI::detailsQuery(QStringLiteral("Q2042"))},
                                {QStringLiteral("format"), QStringLiteral("json")}}));
    // The user agent goes with both kinds of request, the Accept header for SPARQL results only
    // with queries, and cookies with neither.
    for (const MockWikidata::Call& call : calls) {
        EXPECT_EQ(QString::fromUtf8(call.headers.value("user-agent")), WikidataAPI::builtUserAgent());
        if (call.isSparql()) {
            EXPECT_EQ(call.headers.value("accept"), "application/sparql-results+json");
        }
        EXPECT_FALSE(call.headers.contains("cookie"));
    }
}

// Item ids are pasted into the query text, so an id from an answer or a caller is used only if it
// has the exact form of one.
TEST_F(WikidataAPITest, AnItemIdFromTheWebGoesIntoAQueryOnlyWhenItIsOne)
{
    const QString injected = QStringLiteral("Q1 } UNION { ?s ?p ?o");
    // Three ways to miss the form: extra text after the number, a leading zero, and a number of
    // thirteen digits.
    mock.search(sonic,
                MockWikidata::searchBody({{injected, QStringLiteral("video game")},
                                          {QStringLiteral("Q0123"), QStringLiteral("video game")},
                                          {QStringLiteral("Q1234567890123"), QStringLiteral("video game")}}));
    const auto outcome = search(sonic, QStringLiteral("Mega Drive"));
    ASSERT_TRUE(outcome->done);
    // With all the hits dropped the search ends as "nothing found", not as an error.
    EXPECT_EQ(*outcome->value, std::nullopt);
    // The one good id among bad ones is the only candidate: no platform step.
    const QString mixed = QStringLiteral("Mixed");
    mock.search(mixed, MockWikidata::searchBody({{injected, QStringLiteral("video game")},
                                                 {QStringLiteral("Q42"), QStringLiteral("video game")}}));
    EXPECT_EQ(*search(mixed, QStringLiteral("Mega Drive"))->value, QStringLiteral("Q42"));
    // The direct calls check the id as well and do not depend on searchEntity() having filtered
    // it.
    EXPECT_EQ(*details(injected)->value, std::nullopt);
    EXPECT_EQ(*runTask(WikidataAPI::fetchPlatformLabel(injected))->value, std::nullopt);
    // Counts over the whole test: neither the searches nor the direct calls sent a query.
    EXPECT_EQ(mock.sparqlCalls(), 0);
}

// Covers how one result row becomes a GameInfoUpdate, and when what is left is too little to
// return one.
TEST_F(WikidataAPITest, FactsOfTheFirstRow)
{
    // Date and year are separate arguments because a row can give a year without a usable date.
    const auto update = [](std::optional<QString> genre, std::optional<QString> developer,
                           std::optional<QString> publisher, std::optional<QString> date,
                           std::optional<int> year) {
        GameInfoUpdate info;
        info.genre = std::move(genre);
        info.developer = std::move(developer);
        info.publisher = std::move(publisher);
        info.releaseDate = std::move(date);
        info.year = year;
        return info;
    };
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<GameInfoUpdate> result;
    };
    // The time is cut off: "1990-01-01T00:00:00Z" gives the date 1990-01-01 and the year 1990.
    // "-500" names no day, so only the year -500 is kept, beside the developer. A blank genre
    // counts as missing, and a row that yields no fact at all gives nullopt rather than an empty
    // update.
    const std::vector<Case> cases{
        {"full", fixture(QStringLiteral("facts-full.json")),
         update(QStringLiteral("platform game, action game"), QStringLiteral("Sonic Team"),
                QStringLiteral("Sega"), QStringLiteral("1991-06-23"), 1991)},
        {"date only", fixture(QStringLiteral("facts-date-only.json")),
         update(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("1987-12-18"), 1987)},
        {"blank genres only", fixture(QStringLiteral("facts-blank-genres.json")), std::nullopt},
        {"blank genres beside a date",
         MockWikidata::factsBody(QStringLiteral(" "), std::nullopt, std::nullopt,
                                 QStringLiteral("1990-01-01T00:00:00Z")),
         update(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("1990-01-01"), 1990)},
        {"circa", fixture(QStringLiteral("facts-circa.json")), std::nullopt},
        {"a year without a day",
         MockWikidata::factsBody(std::nullopt, QStringLiteral("Capcom"), std::nullopt,
                                 QStringLiteral("-500")),
         update(std::nullopt, QStringLiteral("Capcom"), std::nullopt, std::nullopt, -500)},
        {"no rows", R"({"results":{"bindings":[]}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the answer for the same id, so each case reads only its own body.
        mock.facts(QStringLiteral("Q2042"), c.body);
        const auto outcome = details(QStringLiteral("Q2042"));
        ASSERT_TRUE(outcome->done);
        // An answer without usable facts is still a successful one; only the value is empty.
        EXPECT_FALSE(outcome->error);
        EXPECT_EQ(*outcome->value, c.result);
    }
}

// Each way a request can go wrong must arrive as a WikidataError of the right kind, since callers
// can tell the failures apart only by that.
TEST_F(WikidataAPITest, FailuresAreTyped)
{
    // Unlike a failed platform query, a bad status on the search itself or on the details reaches
    // the caller.
    mock.search(sonic, MockWikidata::status(503));
    EXPECT_EQ(failure(search(sonic, QStringLiteral("SNES"))), Kind::unexpectedStatus);
    mock.facts(QStringLiteral("Q2042"), MockWikidata::status(500));
    EXPECT_EQ(failure(details(QStringLiteral("Q2042"))), Kind::unexpectedStatus);

    struct Case {
        const char* name;
        CannedResponse response;
        Kind kind;
    };
    CannedResponse notJson;
    notJson.body = "<html>busy</html>";
    CannedResponse wrongShape;
    // Valid JSON, but `bindings` is an object where a list is required. This must not pass for an
    // answer without rows.
    wrongShape.body = R"({"results":{"bindings":{}}})";
    CannedResponse huge;
    // A body that just reaches the limit. With no Content-Length the client cannot learn the size
    // from the headers and has to count what arrives; at 4 MiB that is 16 pieces of 256 KiB.
    huge.body = QByteArray(WikidataAPI::maxAnswerBytes, ' ');
    huge.sendContentLength = false;
    huge.chunkSize = 256 * 1024;
    // The redirect is not followed to the other host; the 302 itself is reported as the unexpected
    // status.
    CannedResponse redirected =
        CannedResponse::redirect(302, QStringLiteral("http://wikidata.example/sparql"));
    const std::vector<Case> cases{
        {"not JSON", notJson, Kind::unreadableAnswer},
        {"a required key of the wrong kind", wrongShape, Kind::unreadableAnswer},
        {"4 MiB", huge, Kind::unreadableAnswer},
        {"a redirect to another host", redirected, Kind::unexpectedStatus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mock.facts(QStringLiteral("Q2042"), c.response);
        EXPECT_EQ(failure(details(QStringLiteral("Q2042"))), c.kind);
    }

    // Headers and a few bytes, then silence past a short deadline.
    CannedResponse stalled;
    stalled.body = fixture(QStringLiteral("facts-full.json"));
    stalled.stallAfter = 5;
    mock.facts(QStringLiteral("Q2042"), stalled);
    // The 200 ms are the first of the two times in Timing, the 20 s the second. An answer that
    // breaks off after five bytes counts as a timeout, not as an unreadable one.
    EXPECT_EQ(
        failure(details(QStringLiteral("Q2042"), {std::chrono::milliseconds(200), std::chrono::seconds(20)})),
        Kind::timeout);
    // Lets the held answer go before the next part begins.
    mock.release();

    // A server that takes the request and closes the connection without a word.
    HangUpServer closing;
    ASSERT_TRUE(closing.listen());
    // Points the text search away from the mock and at the closing server.
    AppPrefs::setValue(WikidataAPI::apiBaseUrlKey, closing.url({}).toString());
    // The server did accept the connection, but without any response this counts as no connection
    // rather than as a bad status or a timeout.
    EXPECT_EQ(failure(search(sonic, QStringLiteral("SNES"))), Kind::noConnection);
}

// An address that breaks the rules makes the search return nothing, without an error and without a
// request.
TEST_F(WikidataAPITest, BaseAddressesFollowTheHttpRules)
{
    // Plain http to a host that is not this computer, a scheme other than http or https, and an
    // https address with a query.
    for (const QString& base : {QStringLiteral("http://wikidata.example"), QStringLiteral("ftp://127.0.0.1"),
                                QStringLiteral("https://www.wikidata.org/?x=1")}) {
        SCOPED_TRACE(base.toStdString());
        AppPrefs::setValue(WikidataAPI::apiBaseUrlKey, base);
        const auto outcome = search(sonic, QStringLiteral("SNES"));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(*outcome->value, std::nullopt);
    }
    // Without the setting, baseUrl() falls back to the default address it is given.
    AppPrefs::remove(WikidataAPI::apiBaseUrlKey);
    EXPECT_EQ(WikidataAPI::baseUrl(WikidataAPI::apiBaseUrlKey, WikidataAPI::defaultApiBaseUrl),
              QUrl(QStringLiteral("https://www.wikidata.org")));
    EXPECT_TRUE(mock.calls().isEmpty());
}

// Keywords are written the way normalized() leaves a name: lower case, without spaces or
// punctuation.
TEST(WikidataRules, PlatformKeywords)
{
    struct Case {
        const char* system;
        QStringList keywords;
    };
    // Converts from UTF-8 because one of the expected words is not ASCII.
    const auto list = [](std::initializer_list<const char*> words) {
        QStringList all;
        for (const char* word : words)
            all << QString::fromUtf8(word);
        return all;
    };
    // A system is recognised by its whole name, so "Nest" and "Genes" do not turn into NES or
    // Genesis but stand for themselves, as other unknown names do. "Neo Geo CD" is kept apart from
    // "Neo Geo". The NES list has no "nes", three letters that also occur inside "genesis".
    // Punctuation goes, as in "Colecovision!", while Japanese letters stay.
    const std::vector<Case> cases{
        {"SNES", list({"supernintendo", "superfamicom", "snes"})},
        {"Super Nintendo", list({"supernintendo", "superfamicom", "snes"})},
        {"NES", list({"nintendoentertainmentsystem", "famicom"})},
        {"Nintendo Entertainment System", list({"nintendoentertainmentsystem", "famicom"})},
        {"Genes", list({"genes"})},
        {"Nest", list({"nest"})},
        {"Mega Drive", list({"megadrive", "genesis"})},
        {"Neo Geo CD", list({"neogeocd"})},
        {"Neo Geo", list({"neogeo"})},
        {"PSP", list({"playstationportable", "psp"})},
        {"PlayStation Portable", list({"playstationportable", "psp"})},
        {"Nintendo 3DS", list({"nintendo3ds", "3ds"})},
        {"GameCube", list({"gamecube", "nintendogamecube"})},
        {"PlayStation", list({"playstation"})},
        {"PSX", list({"playstation"})},
        {"ps1", list({"playstation"})},
        {"Saturn", list({"saturn"})},
        {"Dreamcast", list({"dreamcast"})},
        {"Game Boy Advance", list({"gameboyadvance"})},
        {"GBA", list({"gameboyadvance"})},
        {"Game Boy Color", list({"gameboycolor"})},
        {"Game Boy", list({"gameboy"})},
        {"GB", list({"gameboy"})},
        {"Nintendo 64", list({"nintendo64"})},
        {"PC-Engine", list({"pcengine", "turbografx16"})},
        {"TurboGrafx-16", list({"pcengine", "turbografx16"})},
        {"Master System", list({"mastersystem"})},
        {"Sega 32X", list({"sega32x", "32x"})},
        {"Sega CD", list({"segacd", "megacd"})},
        {"Famicom Disk System", list({"famicomdisksystem"})},
        {"Amiga", list({"amiga"})},
        {"Atari Jaguar", list({"atarijaguar", "jaguar"})},
        {"3DO", list({"3do"})},
        {"Arcade", list({"arcade"})},
        {"Atari Lynx", list({"atarilynx"})},
        {"Colecovision!", list({"colecovision"})},
        {"ワンダースワン", list({"ワンダースワン"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WikidataAPI::platformKeywords(QString::fromUtf8(c.system)), c.keywords) << c.system;
    // The comma and the spaces vanish, so a list of platform labels becomes one run of letters in
    // which both "genesis" and "segacd" can be found.
    EXPECT_EQ(WikidataAPI::normalized(QStringLiteral("Sega Genesis, Sega CD")),
              QStringLiteral("segagenesissegacd"));
}

// Pins the lengths of the query texts and the form of the user agent.
TEST(WikidataRules, QueriesAndUserAgent)
{
    // The fixed pieces around the id.
    const QString platform = WikidataAPI::platformQuery(QString());
    // With an empty id only the fixed text remains: 99 characters up to and including "wd:", then
    // 115 after the place of the id, 214 together. Text added to or cut from either piece has to
    // be followed by a change here.
    EXPECT_EQ(platform.indexOf(QStringLiteral("wd:")) + 3, 99);
    EXPECT_EQ(platform.size(), 99 + 115);
    const QString details = WikidataAPI::detailsQuery(QString());
    // The same split for the details query: 213 characters before the id and 384 after it, 597
    // together.
    EXPECT_EQ(details.indexOf(QStringLiteral("wd:")) + 3, 213);
    EXPECT_EQ(details.size(), 213 + 384);

    struct Case {
        const char* contact;
        const char* agent;
    };
    // The contact is trimmed and added only if it looks like an address. One with a line break,
    // which would end the header line, is left out as a whole, not cut at the break, and so is
    // ordinary text such as "see the web site".
    const std::vector<Case> cases{
        {"", "Zorvane/3.4.1 (local retro-game frontend; Linux desktop app)"},
        {" help@zorvane.example ",
         "Zorvane/3.4.1 (local retro-game frontend; Linux desktop app; help@zorvane.example)"},
        {"help@zorvane.example\r\nX-Evil: 1", "Zorvane/3.4.1 (local retro-game frontend; Linux desktop app)"},
        {"see the web site", "Zorvane/3.4.1 (local retro-game frontend; Linux desktop app)"},
    };
    // The version is passed in, so the expected strings do not change with the version of the
    // build.
    for (const Case& c : cases)
        EXPECT_EQ(WikidataAPI::userAgent(QStringLiteral("3.4.1"), QString::fromUtf8(c.contact)),
                  QString::fromUtf8(c.agent))
            << c.contact;
}
