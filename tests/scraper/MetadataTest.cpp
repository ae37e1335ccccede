#include "scraper/ScreenScraperMetadata.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace ScreenScraperMetadata;

SSGame game(const QByteArray& json)
{
    const auto decoded = SSGame::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_TRUE(decoded) << json.toStdString();
    return decoded.value_or(SSGame{});
}

std::optional<QString> text(const char* value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

} // namespace

TEST(ScreenScraperMetadata, TextsByLanguage)
{
    struct Case {
        const char* name;
        QByteArray synopses;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"preferred language", R"([{"langue": "en", "text": "E"}, {"langue": "it", "text": "I"}])", "I"},
        {"English when the preferred one is missing",
         R"([{"langue": "fr", "text": "F"}, {"langue": "en", "text": "E"}])", "E"},
        {"the first of others", R"([{"langue": "fr", "text": "F"}, {"langue": "de", "text": "D"}])", "F"},
        {"preferred entry without text", R"([{"langue": "it"}, {"langue": "en", "text": "E"}])", "E"},
        {"regions only", R"([{"region": "jp", "text": "J"}, {"region": "wor", "text": "W"}])", "J"},
        {"first entry without text", R"([{"langue": "fr"}, {"langue": "de", "text": "D"}])", nullptr},
        {"empty list", "[]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SSGame g = game(R"({"synopsis": )" + c.synopses + R"(, "noms": )" + c.synopses + "}");
        EXPECT_EQ(getLocalizedDescription(g, QStringLiteral("it")), text(c.expected));
        EXPECT_EQ(getLocalizedText(g.noms, QStringLiteral("it")), text(c.expected));
    }
    EXPECT_EQ(getLocalizedText(std::nullopt, QStringLiteral("it")), std::nullopt);
}

TEST(ScreenScraperMetadata, GenresWithoutTheirParents)
{
    const QByteArray action =
        R"({"id": "10", "parentid": "0", "noms": [{"langue": "en", "text": "Action"}]})";
    const QByteArray platform =
        R"({"id": "27", "parentid": "10", "noms": [{"langue": "en", "text": "Platform"}, {"langue": "it", "text": "Piattaforme"}]})";
    const QByteArray shooter =
        R"({"id": "30", "parentid": "0", "noms": [{"langue": "en", "text": "Shooter"}]})";
    const QByteArray nameless = R"({"id": "31", "parentid": ""})";
    struct Case {
        const char* name;
        QByteArray genres;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"parent dropped", "[" + action + "," + platform + "]", "Piattaforme"},
        {"unrelated genre kept", "[" + action + "," + platform + "," + shooter + "]", "Piattaforme, Shooter"},
        {"no parents", "[" + action + "," + shooter + "]", "Action, Shooter"},
        {"nameless genre skipped", "[" + nameless + "," + shooter + "]", "Shooter"},
        {"only nameless", "[" + nameless + "]", nullptr},
        {"empty", "[]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SSGame g = game(R"({"genres": )" + c.genres + "}");
        EXPECT_EQ(genreDisplayText(g.genres, QStringLiteral("it")), text(c.expected));
    }
}

TEST(ScreenScraperMetadata, DatesYearsAndOrigin)
{
    struct Case {
        const char* name;
        QByteArray dates;
        const char* releaseDate;
        std::optional<int> year;
        const char* origin;
    };
    const std::vector<Case> cases{
        {"preferred region first",
         R"([{"region": "jp", "text": "1991-07-01"}, {"region": "us", "text": "1991-11-01"}])", "1991-11-01",
         1991, "Japan"},
        {"smallest text otherwise",
         R"([{"region": "fr", "text": "1992"}, {"region": "de", "text": "1991-12-01"}])", "1991-12-01", 1991,
         "Germany"},
        {"region matched in any case",
         R"([{"region": "EU", "text": " 1993-02 "}, {"region": "fr", "text": "1990"}])", "1993-02", 1993,
         "Europe"},
        {"blank date skipped but counts for the origin",
         R"([{"region": "kr", "text": "  "}, {"region": "br", "text": "1995"}])", "1995", 1995, "Korea"},
        {"letters before the hyphen", R"([{"region": "wor", "text": "c1990-01"}])", "c1990-01", std::nullopt,
         "World"},
        {"sp is Spain", R"([{"region": "sp", "text": "1994"}])", "1994", 1994, "Spain"},
        {"ss names no country", R"([{"region": "ss", "text": "1994"}])", "1994", 1994, nullptr},
        {"ch is China", R"([{"region": "ch", "text": "1994"}])", "1994", 1994, "China"},
        {"unlisted code in capitals", R"([{"region": "nz", "text": "1994"}])", "1994", 1994, "NZ"},
        {"date without region", R"([{"text": "1996-03-01"}])", "1996-03-01", 1996, nullptr},
        {"no dates", "[]", nullptr, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SSGame g = game(R"({"dates": )" + c.dates + "}");
        const GameInfoUpdate info = extractGameInfo(g, QStringLiteral("en"));
        EXPECT_EQ(info.releaseDate, text(c.releaseDate));
        EXPECT_EQ(info.year, c.year);
        EXPECT_EQ(info.origin, text(c.origin));
    }
    EXPECT_EQ(extractYear(QStringLiteral("+1990-05")), 1990);
    EXPECT_EQ(extractYear(QStringLiteral("--1990")), 1990);
    EXPECT_EQ(extractYear(QStringLiteral("-")), std::nullopt);
    EXPECT_EQ(extractYear(QStringLiteral("99999999999")), std::nullopt);
}

TEST(ScreenScraperMetadata, PlayersAndPressScore)
{
    struct Case {
        const char* name;
        QByteArray fields;
        const char* players;
        std::optional<int> score;
    };
    const std::vector<Case> cases{
        {"players trimmed", R"("joueurs": {"text": " 1-2 "})", "1-2", std::nullopt},
        {"players 0 falls to the classification",
         R"("joueurs": {"text": "0"}, "classifications": [{"type": "genre", "text": "x"}, {"type": "joueurs", "text": "4"}])",
         "4", std::nullopt},
        {"blank players and a 0 classification",
         R"("joueurs": {"text": "  "}, "classifications": [{"type": "joueurs", "text": "0"}, {"type": "joueurs", "text": "2"}])",
         nullptr, std::nullopt},
        {"note 15", R"("note": {"text": "15"})", nullptr, 15},
        {"note 25 clamped", R"("note": {"text": "25"})", nullptr, 20},
        {"note -3 clamped", R"("note": {"text": "-3"})", nullptr, 0},
        {"note with a decimal point", R"("note": {"text": "15.5"})", nullptr, std::nullopt},
        {"note with a slash", R"("note": {"text": "15/20"})", nullptr, std::nullopt},
        {"empty note", R"("note": {"text": ""})", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameInfoUpdate info = extractGameInfo(game("{" + c.fields + "}"), QStringLiteral("en"));
        EXPECT_EQ(info.players, text(c.players));
        EXPECT_EQ(info.pressScore, c.score);
        EXPECT_EQ(info.pressScoreSource,
                  c.score ? std::optional<QString>(QStringLiteral("ScreenScraper")) : std::nullopt);
    }
}

TEST(ScreenScraperMetadata, AWholeGame)
{
    const SSGame g = game(R"({
        "id": "3", "noms": [{"region": "wor", "text": "Sonic"}],
        "synopsis": [{"langue": "en", "text": "Fast."}, {"langue": "fr", "text": "Rapide."}],
        "developpeur": {"text": ""}, "editeur": {"id": "1", "text": "Sega"},
        "dates": [{"region": "jp", "text": "1991-07-26"}]})");
    GameInfoUpdate expected;
    expected.title = QStringLiteral("Sonic");
    expected.description = QStringLiteral("Rapide.");
    expected.developer = QString();
    expected.publisher = QStringLiteral("Sega");
    expected.releaseDate = QStringLiteral("1991-07-26");
    expected.year = 1991;
    expected.origin = QStringLiteral("Japan");
    EXPECT_EQ(extractGameInfo(g, QStringLiteral("fr")), expected);
    EXPECT_EQ(extractGameInfo(SSGame{}, QStringLiteral("fr")), GameInfoUpdate{});
}
