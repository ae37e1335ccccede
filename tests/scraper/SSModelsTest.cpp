/*
 * Checks the scraper's value types without any network: JSON answers decoded into SSResponse, the
 * raw values of media types, region flags and names, and the texts and retry rule of the two error
 * types. Several tests keep a local table of cases and loop over it, with a trace or a streamed
 * value to tell which row failed. The decoding tests hand bytes straight to SSResponse::decode and
 * look at which optionals are set, since an unset part and an empty part mean different things.
 */
#include "Fixtures.h"
#include "scraper/SSDecodingError.h"
#include "scraper/SSMediaType.h"
#include "scraper/SSRegion.h"
#include "scraper/SSResponse.h"
#include "scraper/SSTransferError.h"
#include "scraper/ScreenScraperError.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QStringList gameIds(const QList<SSGame>& games)
{
    QStringList ids;
    for (const SSGame& game : games)
        ids.append(game.id.value_or(QStringLiteral("<none>")));
    return ids;
}

} // namespace

TEST(SSResponseDecoding, GamesUnderJeuOrJeuxAndTheAccountRecord)
{
    struct Case {
        const char* name;
        QByteArray json;
        std::optional<QStringList> games; // nullopt: no games at all
        bool hasUser;
    };
    // Spliced into rows by concatenation: the raw string before it ends in a comma and the piece
    // after it closes the two open braces. Its values are strings because a number, as in the
    // niveau row, makes the account record undecodable.
    const QByteArray user = R"("ssuser": {"id": "u", "maxthreads": "2"})";
    // The rows show how far a fault spreads. One wrong type inside a game, such as the id 3 beside
    // the good id "1", leaves the whole list unset, while a broken ssuser loses only the account
    // and keeps the game. If both keys hold games, jeux wins; a jeux of 7 cannot be decoded, so
    // jeu is used.
    const std::vector<Case> cases{
        {"one object", R"({"response": {"jeu": {"id": "11"}}})", QStringList{"11"}, false},
        {"array of three in order", R"({"response": {"jeu": [{"id": "3"}, {"id": "1"}, {"id": "2"}]}})",
         QStringList{"3", "1", "2"}, false},
        {"empty array", R"({"response": {"jeu": []}})", QStringList{}, false},
        {"empty object", R"({"response": {"jeu": {}}})", QStringList{"<none>"}, false},
        {"null", R"({"response": {"jeu": null}})", std::nullopt, false},
        {"missing", R"({"response": {}})", std::nullopt, false},
        {"search answer under jeux", R"({"response": {"jeux": [{"id": "5"}, {"id": "6"}]}})",
         QStringList{"5", "6"}, false},
        {"jeux before jeu", R"({"response": {"jeux": [{"id": "5"}], "jeu": {"id": "9"}}})", QStringList{"5"},
         false},
        {"broken jeux falls back to jeu", R"({"response": {"jeux": 7, "jeu": {"id": "9"}}})",
         QStringList{"9"}, false},
        {"numeric id drops every game", R"({"response": {"jeu": [{"id": "1"}, {"id": 3}], )" + user + "}}",
         std::nullopt, true},
        {"medias as an object drops the game", R"({"response": {"jeu": {"id": "1", "medias": {}}}})",
         std::nullopt, false},
        {"account record beside a game", R"({"response": {"jeu": {"id": "1"}, )" + user + "}}",
         QStringList{"1"}, true},
        {"account record as an array", R"({"response": {"jeu": {"id": "1"}, "ssuser": []}})",
         QStringList{"1"}, false},
        {"account record with a number", R"({"response": {"jeu": {"id": "1"}, "ssuser": {"niveau": 2}}})",
         QStringList{"1"}, false},
        {"null game field", R"({"response": {"jeu": {"id": "1", "romnom": null, "noms": null}}})",
         QStringList{"1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SSResponse answer = SSResponse::decode(c.json);
        // The envelope has to decode in every row, even where the games are unusable. The fatal
        // assertion also protects the dereferences that follow.
        ASSERT_TRUE(answer.response);
        EXPECT_EQ(answer.response->ssuser.has_value(), c.hasUser);
        // Presence is compared before content, so the list is dereferenced only when both sides
        // have one.
        ASSERT_EQ(answer.response->jeux.has_value(), c.games.has_value());
        if (c.games) {
            EXPECT_EQ(gameIds(*answer.response->jeux), *c.games);
        }
    }
}

// A wrong type in the envelope throws SSDecodingError, whereas a wrong type inside a game only
// leaves the game list unset.
TEST(SSResponseDecoding, MalformedEnvelopesFail)
{
    struct Case {
        const char* name;
        QByteArray body;
        // A fragment the error description must contain, for instance the path header.APIversion
        // of the key with the wrong type.
        QString detail;
    };
    const std::vector<Case> cases{
        {"numeric API version", R"({"header": {"APIversion": 2}, "response": {"jeu": {"id": "1"}}})",
         "header.APIversion"},
        {"response as an array", R"({"response": []})", "response"},
        {"numeric error", R"({"error": 500})", "error"},
        {"top level array", R"([{"response": {}}])", ""},
        {"not JSON", "Erreur : API fermee", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SSResponse::decode(c.body);
            // Reached only if decode returned normally. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << "decoded";
        } catch (const SSDecodingError& error) {
            EXPECT_TRUE(error.description().contains(c.detail)) << error.what();
        }
    }
}

TEST(SSResponseDecoding, TraceLinesNameWhatHappenedToTheGames)
{
    struct Case {
        const char* json;
        // Beginnings of the printed lines, in order. Comparing prefixes lets a row leave out the
        // variable tail, such as the decoder's message after "Single object error: ".
        QStringList lines;
    };
    const std::vector<Case> cases{
        {R"({"response": {"jeu": {}}})", {"🔍 [SSResponseData] Decoded single game object | GameID: unknown"}},
        {R"({"response": {"jeu": [{}, {}]}})", {"🔍 [SSResponseData] Decoded array of 2 games"}},
        {R"({"response": {}})", {"⚠️ [SSResponseData] No 'jeu' key found in response"}},
        {R"({"response": {"jeu": null}})",
         {"❌ [SSResponseData] Key 'jeu' exists but decode failed:", "   Single object error: ",
          "   Array error: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The capture must exist before decode prints, and a new one for each row keeps the lines
        // of one case out of the next.
        StdoutCapture output;
        SSResponse::decode(c.json);
        const QByteArray printed = output.text();
        const QStringList lines = QString::fromUtf8(printed).split(u'\n', Qt::SkipEmptyParts);
        // The loop below uses one index for both lists, so a differing count has to stop the test
        // here. The raw output is shown in that case.
        ASSERT_EQ(lines.size(), c.lines.size()) << printed.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].toStdString();
    }
}

// The expected values mirror game.json, so the fixture and this test have to change together.
TEST(SSResponseDecoding, EveryFieldOfAGame)
{
    const SSResponse answer = SSResponse::decode(fixture("game.json"));
    // Checked from the outside in: && stops at an unset response before its jeux is read.
    ASSERT_TRUE(answer.header && answer.response && answer.response->jeux);
    EXPECT_EQ(answer.header->APIversion, QStringLiteral("2.0"));
    ASSERT_EQ(answer.response->jeux->size(), 1);
    const SSGame& game = answer.response->jeux->first();
    EXPECT_EQ(game.id, QStringLiteral("90001"));
    EXPECT_EQ(game.romnom, QStringLiteral("fixture-game.zip"));
    ASSERT_EQ(game.noms->size(), 2);
    EXPECT_EQ(game.noms->at(1).region, QStringLiteral("jp"));
    EXPECT_EQ(game.synopsis->at(1).langue, QStringLiteral("it"));
    EXPECT_EQ(game.dates->at(0).text, QStringLiteral("1994-03-11"));
    EXPECT_EQ(game.developpeur->text, QStringLiteral("Test Developer"));
    EXPECT_EQ(game.editeur->text, QStringLiteral("Test Publisher"));
    ASSERT_EQ(game.genres->size(), 2);
    EXPECT_EQ(game.genres->at(1).parentid, QStringLiteral("10"));
    EXPECT_EQ(game.genres->at(0).noms->at(1).langue, QStringLiteral("fr"));
    EXPECT_EQ(game.classifications->at(0).type, QStringLiteral("joueurs"));
    ASSERT_EQ(game.medias->size(), 2);
    EXPECT_EQ(game.medias->at(0).url, QStringLiteral("https://media.example.invalid/box.png"));
    // A media entry may lack a region; the field then stays unset.
    EXPECT_FALSE(game.medias->at(1).region);
    EXPECT_EQ(game.roms->at(0).romsha1, QStringLiteral("0011223344556677889900AABBCCDDEEFF001122"));
    // joueurs and note are kept as text, not converted to numbers.
    EXPECT_EQ(game.joueurs->text, QStringLiteral("2"));
    EXPECT_EQ(game.note->text, QStringLiteral("16"));
}

TEST(SSMediaType, RawValuesMatchExactly)
{
    // Has to follow the order of allCases(), because the loop pairs both lists by index. A new
    // media type needs its raw value at the same position here.
    const QStringList raw{"box-2D",  "box-3D", "wheel-hd",      "video-normalized", "ss",
                          "sstitle", "fanart", "screenmarquee", "support-2D",       "manuel"};
    const QList<SSMediaType>& all = SSMediaTypes::allCases();
    ASSERT_EQ(all.size(), raw.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(SSMediaTypes::rawValue(all[i]), raw[i]);
        EXPECT_EQ(SSMediaTypes::fromRawValue(raw[i]), all[i]);
    }
    EXPECT_EQ(all.first(), SSMediaType::boxFront);
    // The lookup neither folds case nor trims: a capital B or a trailing space gives nullopt.
    EXPECT_EQ(SSMediaTypes::fromRawValue(QStringLiteral("Box-2D")), std::nullopt);
    EXPECT_EQ(SSMediaTypes::fromRawValue(QStringLiteral("box-2D ")), std::nullopt);
}

// Codes without an entry of their own get the white flag and the code in upper case, so "fr" is
// named FR. The lookup is case-sensitive, which is why "WOR" falls into that group although "wor"
// is World.
TEST(SSRegion, FlagsAndNames)
{
    struct Case {
        const char* code;
        QString flag;
        QString name;
    };
    // Two code points, the flag and the variation selector U+FE0F. Without the selector the
    // comparison fails even if the flag looks the same on screen.
    const QString whiteFlag = QStringLiteral(u"\U0001F3F3\uFE0F");
    const std::vector<Case> cases{
        {"wor", QStringLiteral(u"🌍"), "World"},
        {"us", QStringLiteral(u"🇺🇸"), "USA"},
        {"eu", QStringLiteral(u"🇪🇺"), "Europe"},
        {"jp", QStringLiteral(u"🇯🇵"), "Japan"},
        {"fr", whiteFlag, "FR"},
        {"WOR", whiteFlag, "WOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SSRegion::flag(QString::fromLatin1(c.code)), c.flag);
        EXPECT_EQ(SSRegion::englishName(QString::fromLatin1(c.code)), c.name);
    }
}

// The second argument is used in two ways: apiError and networkError append it to a fixed prefix,
// while coverRegionUnavailable treats it as a region code and shows its name, turning "eu" into
// Europe and "fr" into FR.
TEST(ScreenScraperError, Descriptions)
{
    using Kind = ScreenScraperError::Kind;
    struct Case {
        ScreenScraperError error;
        const char* text;
    };
    const std::vector<Case> cases{
        {ScreenScraperError::apiError(QStringLiteral("HTTP 400")), "ScreenScraper API error: HTTP 400"},
        {ScreenScraperError::networkError(QStringLiteral("Invalid response")),
         "Network error: Invalid response"},
        {ScreenScraperError(Kind::coverRegionUnavailable, QStringLiteral("eu")),
         "ScreenScraper has no Europe cover for this game."},
        {ScreenScraperError(Kind::coverRegionUnavailable, QStringLiteral("fr")),
         "ScreenScraper has no FR cover for this game."},
        {ScreenScraperError(Kind::missingDeveloperCredentials),
         "No ScreenScraper developer credentials available. Enter a devid/devpassword pair in the "
         "ScreenScraper "
         "panel."},
        {ScreenScraperError(Kind::notAuthenticated),
         "Not authenticated. Please login with your ScreenScraper credentials."},
        {ScreenScraperError(Kind::invalidCredentials), "Invalid ScreenScraper credentials."},
        {ScreenScraperError(Kind::rateLimitExceeded),
         "Rate limit exceeded. Please wait a moment before trying again."},
        {ScreenScraperError(Kind::dailyQuotaExceeded),
         "Daily quota exceeded. Please try again tomorrow or upgrade your account."},
        {ScreenScraperError(Kind::gameNotFound), "Game not found in ScreenScraper database."},
        {ScreenScraperError(Kind::noMediaAvailable), "No media available for this game."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.text));
        // what() must carry the same text as description(), so a new wording has to reach both.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

// Pins the retry rule by kind. An unknown host is not retried, although it also prevents a
// connection.
TEST(SSTransferError, OnlyTimeOutsAndConnectionFailuresAreRetried)
{
    using Kind = SSTransferError::Kind;
    const std::vector<std::pair<Kind, bool>> cases{
        {Kind::timedOut, true},      {Kind::cannotConnect, true},    {Kind::connectionLost, true},
        {Kind::hostNotFound, false}, {Kind::redirectRefused, false}, {Kind::other, false},
    };
    // No trace is set in this loop, so the number of the kind is streamed to identify a failing
    // pair.
    for (const auto& [kind, retried] : cases)
        EXPECT_EQ(SSTransferError(kind).isRetryable(), retried) << int(kind);
}
