#include "services/GeminiLibraryAISearch.h"
#include "core/AppPrefs.h"
#include "services/GeminiClient.h"
#include "services/GeminiConfig.h"
#include "services/GeminiError.h"
#include "support/FakeSecretStore.h"
#include "support/GameBuilder.h"
#include "support/LoopbackHttpServer.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray envelope(const QByteArray& answer)
{
    const QJsonObject part{{QStringLiteral("text"), QString::fromUtf8(answer)}};
    const QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("candidates"),
                                      QJsonArray{QJsonObject{{QStringLiteral("content"), content}}}}})
        .toJson();
}

CannedResponse response(int status, const QByteArray& body)
{
    CannedResponse canned;
    canned.status = status;
    canned.body = body;
    return canned;
}

} // namespace

TEST(GeminiLibraryAISearch, AnswersWithTheIdsOrTheFailuresDescription)
{
    FakeSecretStore store;
    GeminiLibraryAISearch search;
    EXPECT_FALSE(*runTask(search.hasKey())->value);
    const QList<Game> games{GameBuilder().titolo(QStringLiteral("Alpha")).system(QStringLiteral("SNES")),
                            GameBuilder().titolo(QStringLiteral("Beta")).system(QStringLiteral("SNES"))};
    const auto unkeyed = runTask(search.search(QStringLiteral("anything"), games));
    ASSERT_TRUE(unkeyed->value);
    EXPECT_EQ(unkeyed->value->error, GeminiError::notConfigured().description());

    store.values.insert({GeminiConfig::secretService, GeminiConfig::apiKeyName}, QStringLiteral("zv-key"));
    EXPECT_TRUE(*runTask(search.hasKey())->value);
    LoopbackHttpServer server;
    AppPrefs::setValue(GeminiClient::baseUrlKey, server.url(QString()).toString());
    const struct {
        CannedResponse response;
        QList<QUuid> ids;
        std::optional<QString> error;
    } cases[] = {
        {response(200, envelope("{\"matches\":[\"" + games[1].id.toString(QUuid::WithoutBraces).toUtf8() +
                                "\"]}")),
         {games[1].id},
         std::nullopt},
        {response(429, R"({"error":{"message":"quota <b>exceeded</b>"}})"),
         {},
         GeminiError::apiError(QStringLiteral("quota <b>exceeded</b>")).description()},
        {response(200, envelope(R"({"found":[]})")), {}, GeminiError::invalidResponse().description()},
    };
    for (const auto& c : cases) {
        server.answer(GeminiClient::endpointPath, c.response);
        const auto outcome = runTask(search.search(QStringLiteral("two players"), games), 60000);
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->ids, c.ids);
        EXPECT_EQ(outcome->value->error, c.error);
    }
    AppPrefs::remove(GeminiClient::baseUrlKey);
}
