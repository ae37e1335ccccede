#include "services/GeminiLibrarySearch.h"
#include "core/AppPrefs.h"
#include "services/GeminiClient.h"
#include "services/GeminiConfig.h"
#include "services/GeminiError.h"
#include "support/FakeSecretStore.h"
#include "support/GameBuilder.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace {

const QUuid knownId = QUuid::fromString(QStringLiteral("{6f1c2a9e-3b7d-4e21-9a0c-5d8e7f6b4c3a}"));
const QUuid secondId = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
const QString knownText = QStringLiteral("6F1C2A9E-3B7D-4E21-9A0C-5D8E7F6B4C3A");

Game game(const QUuid& id, const QString& title)
{
    return GameBuilder()
        .id(id)
        .titolo(title)
        .system(QStringLiteral("Super Nintendo"))
        .sviluppatore(QStringLiteral("Unknown"));
}

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

QByteArray envelope(const QByteArray& answer)
{
    const QJsonObject part{{QStringLiteral("text"), QString::fromUtf8(answer)}};
    const QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("candidates"),
                                      QJsonArray{QJsonObject{{QStringLiteral("content"), content}}}}})
        .toJson();
}

} // namespace

TEST(GeminiLibrarySearch, EachGameIsDescribedByItsSetFieldsOnly)
{
    // 199 letters, then "e" with a combining acute accent as the 200th character, then more.
    const QString accented = QStringLiteral("e\u0301");
    const QString longText = QStringLiteral("  \n ") + QString(199, u'a') + accented + QString(300, u'b');
    const QString cut = QString(199, u'a') + accented;

    struct Case {
        const char* name;
        std::function<void(Game&)> edit;
        QJsonObject expected; // besides "id", "title" and "system"
    };
    const Case cases[] = {
        {"year 0 and developer Unknown", [](Game&) {}, {}},
        {"a year", [](Game& g) { g.anno = 1994; }, object(R"({"year":1994})")},
        {"an empty developer", [](Game& g) { g.sviluppatore.clear(); }, {}},
        {"unknown in lower case", [](Game& g) { g.sviluppatore = QStringLiteral("unknown"); },
         object(R"({"developer":"unknown"})")},
        {"a developer is sent untrimmed", [](Game& g) { g.sviluppatore = QStringLiteral(" Rare "); },
         object(R"({"developer":" Rare "})")},
        {"texts are trimmed",
         [](Game& g) {
             g.titoloOriginale = QStringLiteral(" Sūpā Mario \n");
             g.genere = QStringLiteral("\tPlatform ");
             g.modalita = QStringLiteral(" 1-2 players");
             g.descrizione = QStringLiteral("  Short. ");
         },
         object(
             R"({"originalTitle":"Sūpā Mario","genre":"Platform","players":"1-2 players","description":"Short."})")},
        {"blank texts are left out",
         [](Game& g) {
             g.titoloOriginale = QStringLiteral("  ");
             g.genere = QString();
             g.modalita = QStringLiteral("\n");
             g.descrizione = QStringLiteral(" ");
         },
         {}},
        {"a long description is cut to 200 characters", [&](Game& g) { g.descrizione = longText; },
         QJsonObject{{QStringLiteral("description"), cut}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = game(knownId, QStringLiteral(" Title "));
        g.note = QStringLiteral("private note");
        g.rom = QStringLiteral("/roms/snes/title.sfc");
        c.edit(g);
        QJsonObject expected = c.expected;
        expected.insert(QStringLiteral("id"), knownText);
        expected.insert(QStringLiteral("title"), QStringLiteral(" Title "));
        expected.insert(QStringLiteral("system"), QStringLiteral("Super Nintendo"));
        EXPECT_EQ(GeminiLibrarySearch::gameEntry(g), expected);
    }
}

TEST(GeminiLibrarySearch, ThePromptIsTheInstructionsTheGamesAndTheRequest)
{
    const QList<Game> games{game(knownId, QStringLiteral("Alpha")), game(secondId, QStringLiteral("Beta"))};
    const QByteArray prompt =
        GeminiLibrarySearch::prompt(QStringLiteral("due giocatori \"veloce\""), games).toUtf8();

    const qsizetype gamesStart = prompt.indexOf("Games:\n[") + 7;
    ASSERT_EQ(gamesStart, 506);
    EXPECT_TRUE(prompt.startsWith("You are a video game library search assistant. Below is a JSON array"));
    EXPECT_TRUE(prompt.left(gamesStart).endsWith("array.\n\nGames:\n"));
    const QByteArray request = "\n\nUser request: \"due giocatori \"veloce\"\"";
    ASSERT_TRUE(prompt.endsWith(request));
    const QByteArray gamesJson = prompt.mid(gamesStart, prompt.size() - gamesStart - request.size());
    EXPECT_FALSE(gamesJson.contains("\n"));
    EXPECT_EQ(
        QJsonDocument::fromJson(gamesJson).array(),
        (QJsonArray{GeminiLibrarySearch::gameEntry(games[0]), GeminiLibrarySearch::gameEntry(games[1])}));
}

TEST(GeminiLibrarySearch, OnlyLibraryIdsAreKeptOnceInTheAnswersOrder)
{
    const QList<Game> games{game(knownId, QStringLiteral("Alpha")), game(secondId, QStringLiteral("Beta"))};
    const QString foreign = QStringLiteral("11111111-2222-4333-8444-555555555555");
    const QString second = secondId.toString(QUuid::WithoutBraces);
    struct Case {
        const char* name;
        QStringList matches;
        QList<QUuid> expected;
    };
    const Case cases[] = {
        {"lower case, foreign, not an id, repeated",
         {knownText.toLower(), foreign, QStringLiteral("not-a-uuid"), knownText},
         {knownId}},
        {"the answer's order", {second, knownText}, {secondId, knownId}},
        {"other forms of an id are not ids",
         {QLatin1Char('{') + knownText + QLatin1Char('}'), QString(knownText).remove(u'-'),
          QLatin1Char(' ') + knownText, QStringLiteral("urn:uuid:") + knownText},
         {}},
        {"nothing matched", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject answer{{QStringLiteral("matches"), QJsonArray::fromStringList(c.matches)}};
        EXPECT_EQ(GeminiLibrarySearch::matchedIds(answer, games), c.expected);
    }

    for (const char* wrong : {"{}", R"({"matches":[1]})", R"({"matches":"6F1C2A9E"})", R"(["x"])"}) {
        SCOPED_TRACE(wrong);
        const QJsonDocument document = QJsonDocument::fromJson(wrong);
        const QJsonValue answer =
            document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        try {
            GeminiLibrarySearch::matchedIds(answer, games);
            ADD_FAILURE() << "no error";
        } catch (const GeminiError& error) {
            EXPECT_EQ(error.description(), QStringLiteral("Gemini returned an unexpected response."));
        }
    }
}

TEST(GeminiLibrarySearch, AnEmptyLibraryAsksNothing)
{
    FakeSecretStore store;
    const auto outcome = runTask(GeminiLibrarySearch().search(QStringLiteral("anything"), {}));
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
    EXPECT_TRUE(outcome->value->isEmpty());
    EXPECT_EQ(store.reads, 0);
}

TEST(GeminiLibrarySearch, ASearchSendsTheLibraryAndReturnsTheChosenGames)
{
    FakeSecretStore store;
    store.values.insert({GeminiConfig::secretService, GeminiConfig::apiKeyName}, QStringLiteral("zv-key"));
    LoopbackHttpServer server;
    AppPrefs::setValue(GeminiClient::baseUrlKey, server.url(QString()).toString());
    const QByteArray answer = "{\"matches\":[\"" + secondId.toString(QUuid::WithoutBraces).toUtf8() +
                              "\",\"11111111-2222-4333-8444-555555555555\",\"" + knownText.toUtf8() + "\"]}";
    CannedResponse response;
    response.body = envelope(answer);
    server.answer(GeminiClient::endpointPath, response);

    const QList<Game> games{game(knownId, QStringLiteral("Alpha")), game(secondId, QStringLiteral("Beta"))};
    const auto outcome = runTask(GeminiLibrarySearch().search(QStringLiteral("two players"), games), 60000);
    AppPrefs::remove(GeminiClient::baseUrlKey);
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(*outcome->value, (QList<QUuid>{secondId, knownId}));

    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests().first().body).object();
    const QJsonObject config = body.value(QStringLiteral("generationConfig")).toObject();
    EXPECT_EQ(config.value(QStringLiteral("temperature")).toDouble(), 0.2);
    EXPECT_EQ(config.value(QStringLiteral("responseSchema")), GeminiLibrarySearch::responseSchema());
    EXPECT_FALSE(body.contains(QStringLiteral("tools")));
    const QString prompt =
        body.value(QStringLiteral("contents"))[0][QStringLiteral("parts")][0][QStringLiteral("text")]
            .toString();
    EXPECT_EQ(prompt, GeminiLibrarySearch::prompt(QStringLiteral("two players"), games));
}
