/*
 * Sends GeminiClient::generateJSON to a loopback HTTP server and checks both the request that goes
 * out and the value or GeminiError that comes back. SetUp puts a key in the fake store and points
 * the base address at the server; a test then registers its canned answers, calls generate() and
 * reads the outcome and server.requests(). Several tests also make sure that the key stays out of
 * the address, other origins, error texts and the log.
 */
#include "services/GeminiClient.h"
#include "core/AppPrefs.h"
#include "services/GeminiConfig.h"
#include "services/GeminiError.h"
#include "support/FakeSecretStore.h"
#include "support/LogRecorder.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Kind = GeminiError::Kind;

// A distinctive text, so that finding it in an error or a log line can only mean that the key
// itself got there.
const QString apiKey = QStringLiteral("zv-key-Q7x9Lm");

const QJsonObject schema{{QStringLiteral("type"), QStringLiteral("OBJECT")}};

// A generateContent answer whose first part carries `text`.
QByteArray envelope(const QString& text)
{
    // Builds {"candidates":[{"content":{"parts":[{"text": ...}]}}]} from the inside out. The text
    // is a string that holds JSON of its own, so the client has to parse twice: first the
    // envelope, then the text.
    const QJsonObject part{{QStringLiteral("text"), text}};
    const QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
    const QJsonObject candidate{{QStringLiteral("content"), content}};
    return QJsonDocument(QJsonObject{{QStringLiteral("candidates"), QJsonArray{candidate}}}).toJson();
}

// The body is sent as given and not checked, so a case can pass cut-off JSON or HTML under a JSON
// content type.
CannedResponse json(int status, const QByteArray& body)
{
    CannedResponse response;
    response.status = status;
    response.body = body;
    response.headers = {{"Content-Type", "application/json"}};
    return response;
}

// Keeps a fake secret store and a local server for each test, and aims the client at them through
// the stored key and the base address preference.
class GeminiClientTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        store.values.insert({GeminiConfig::secretService, GeminiConfig::apiKeyName}, apiKey);
        // The preference is reached through static calls and not held by the fixture. TearDown
        // takes it out again, or a later test would still aim at this server.
        AppPrefs::setValue(GeminiClient::baseUrlKey, server.url(QString()).toString());
    }
    void TearDown() override { AppPrefs::remove(GeminiClient::baseUrlKey); }

    // The 60000 given to runTask leaves room for the client's own limit, at most 30 seconds in
    // this file, so a stall ends with the client's error and not with an unfinished task.
    std::shared_ptr<TaskOutcome<QJsonValue>> generate(double timeoutSeconds = 10,
                                                      bool useGoogleSearch = false)
    {
        return runTask(GeminiClient::generateJSON(QStringLiteral("Which games?"), schema, 0.2, timeoutSeconds,
                                                  useGoogleSearch),
                       60000);
    }

    // The client is not handed this store but finds the key in it, so it has to exist during every
    // call.
    FakeSecretStore store;
    LoopbackHttpServer server;
};

} // namespace

TEST_F(GeminiClientTest, WithoutAKeyNothingIsSent)
{
    // First no entry at all, then an entry with an empty string. The first pass also clears the
    // key that SetUp stored, so the second starts from an empty store.
    for (const std::optional<QString>& stored : {std::optional<QString>(), std::optional(QString())}) {
        if (stored)
            store.values.insert({GeminiConfig::secretService, GeminiConfig::apiKeyName}, *stored);
        else
            store.values.clear();
        const auto outcome = generate();
        ASSERT_TRUE(outcome->done);
        const auto error = outcome->errorAs<GeminiError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::notConfigured);
        EXPECT_EQ(error->description(), QStringLiteral("No Gemini API key configured. Add one in Settings."));
    }
    // Checked after both passes: the missing key is noticed before anything is sent.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GeminiClientTest, AnAddressTheRulesRefuseSendsNothing)
{
    // Three different reasons to refuse: plain http to a host that is not the local machine, an
    // address that already has a query, and a scheme that is not HTTP.
    for (const char* base :
         {"http://example.com", "https://generativelanguage.googleapis.com/?key=1", "ftp://x"}) {
        SCOPED_TRACE(base);
        AppPrefs::setValue(GeminiClient::baseUrlKey, QString::fromLatin1(base));
        const auto error = generate()->errorAs<GeminiError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::invalidResponse);
    }
    // Without the preference the built-in address applies. It is only compared here and no request
    // is sent to it.
    AppPrefs::remove(GeminiClient::baseUrlKey);
    EXPECT_EQ(
        GeminiClient::endpointUrl(),
        QUrl(QStringLiteral(
            "https://generativelanguage.googleapis.com/v1beta/models/gemini-3.6-flash:generateContent")));
}

TEST_F(GeminiClientTest, TheRequestCarriesThePromptTheSchemaAndTheKeyInItsHeader)
{
    // Registered once and used by both passes of the loop.
    server.answer(GeminiClient::endpointPath, json(200, envelope(QStringLiteral(R"({"matches":["a"]})"))));
    for (const bool useGoogleSearch : {false, true}) {
        SCOPED_TRACE(useGoogleSearch);
        const auto outcome = generate(10, useGoogleSearch);
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
        EXPECT_EQ(*outcome->value,
                  QJsonValue(QJsonObject{{QStringLiteral("matches"), QJsonArray{QStringLiteral("a")}}}));

        // The server keeps the requests of both passes, so the latest one belongs to this pass.
        const HttpRequestRecord request = server.requests().constLast();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, GeminiClient::endpointPath);
        EXPECT_FALSE(request.target.contains(QStringLiteral("key=")));
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(request.headers.value("x-goog-api-key"), apiKey.toUtf8());

        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QStringList members{QStringLiteral("contents"), QStringLiteral("generationConfig")};
        // QJsonObject::keys() returns the names sorted. "tools" sorts after "contents" and
        // "generationConfig", so appending it keeps the expected order.
        if (useGoogleSearch)
            members.append(QStringLiteral("tools"));
        EXPECT_EQ(body.keys(), members);
        EXPECT_EQ(body.value(QStringLiteral("contents")),
                  QJsonDocument::fromJson(R"([{"parts":[{"text":"Which games?"}]}])").array());
        const QJsonObject config = body.value(QStringLiteral("generationConfig")).toObject();
        // Fixes the number of members, so an extra setting in the request fails the test even
        // though the three below match.
        EXPECT_EQ(config.size(), 3);
        EXPECT_EQ(config.value(QStringLiteral("responseMimeType")), QStringLiteral("application/json"));
        EXPECT_EQ(config.value(QStringLiteral("responseSchema")), schema);
        EXPECT_EQ(config.value(QStringLiteral("temperature")).toDouble(), 0.2);
        // Looks at the raw bytes because the parsed comparison above would also accept a longer
        // spelling of the same double, such as 0.20000000000000001.
        EXPECT_TRUE(request.body.contains("\"temperature\":0.2"));
        if (useGoogleSearch) {
            EXPECT_EQ(body.value(QStringLiteral("tools")),
                      QJsonDocument::fromJson(R"([{"google_search":{}}])").array());
        }
    }
}

TEST_F(GeminiClientTest, TheKeyIsNotCarriedToAnotherOrigin)
{
    QUrl elsewhere = server.url(QStringLiteral("/elsewhere"));
    // Only the host name changes, and that is enough for another origin, although the redirect
    // still points to this same server.
    elsewhere.setHost(QStringLiteral("localhost"));
    server.answer(GeminiClient::endpointPath, CannedResponse::redirect(307, elsewhere.toString()));
    // A valid answer waits at the target. If the redirect were followed, the call would succeed
    // and a second request would be recorded.
    server.answer(QStringLiteral("/elsewhere"), json(200, envelope(QStringLiteral("{}"))));

    const auto outcome = generate();
    const auto error = outcome->errorAs<GeminiError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::networkError);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, GeminiClient::endpointPath);
}

TEST_F(GeminiClientTest, FailuresBecomeTheirErrorsWithoutShowingTheKey)
{
    // Announces 500 bytes but sends only the 14 of the cut-off body. The server's own length
    // header is switched off so that the false one stands alone.
    CannedResponse closed = json(200, "{\"candidates\":");
    closed.sendContentLength = false;
    closed.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("500")));
    CannedResponse stalled;
    stalled.unanswered = true;
    // Two bytes of body with an announced length of exactly maxAnswerBytes, so the refusal can
    // rest only on the header. It also shows that a length equal to the limit is already too much.
    CannedResponse overLimit = json(200, "{}");
    overLimit.sendContentLength = false;
    overLimit.headers.append(
        qMakePair(QByteArray("Content-Length"), QByteArray::number(GeminiClient::maxAnswerBytes)));
    // The same size without an announced length, so the client can notice it only by counting what
    // arrives.
    CannedResponse streamedOverLimit = json(200, QByteArray(GeminiClient::maxAnswerBytes, ' '));
    streamedOverLimit.sendContentLength = false;
    // Without the carriage return, the line feed and the escape character, "bad[31mrequest " has
    // 15 characters. The expected description keeps 285 of the 400 x after it, so the message is
    // cut at 300, counted after the control characters are gone.
    const QString longMessage = QStringLiteral("bad\r\n\x1b[31mrequest ") + QString(400, u'x');

    struct Case {
        const char* name;
        CannedResponse response;
        Kind kind;
        QString description; // empty: only the kind is checked
        double timeoutSeconds = 30;
    };
    // An error status uses the service's message only if it is a string; otherwise "HTTP 429" or
    // the like stands in. An empty string still counts as a message. With status 200, JSON of the
    // wrong shape is invalidResponse, while a body or an inner text that does not parse is
    // parseError, which includes JSON in a markdown fence.
    const Case cases[] = {
        {"400 with a message", json(400, R"({"error":{"code":400,"message":"API key not valid."}})"),
         Kind::apiError, QStringLiteral("Gemini API error: API key not valid.")},
        {"429 with a message", json(429, R"({"error":{"message":"quota exceeded"}})"), Kind::apiError,
         QStringLiteral("Gemini API error: quota exceeded")},
        {"429 as HTML", json(429, "<html><body>Too Many Requests</body></html>"), Kind::apiError,
         QStringLiteral("Gemini API error: HTTP 429")},
        {"503 with a message that is not a string", json(503, R"({"error":{"message":7}})"), Kind::apiError,
         QStringLiteral("Gemini API error: HTTP 503")},
        {"an empty message", json(500, R"({"error":{"message":""}})"), Kind::apiError,
         QStringLiteral("Gemini API error: ")},
        {"a message with control characters, too long",
         json(400, QJsonDocument(QJsonObject{{QStringLiteral("error"),
                                              QJsonObject{{QStringLiteral("message"), longMessage}}}})
                       .toJson()),
         Kind::apiError, QStringLiteral("Gemini API error: bad[31mrequest ") + QString(285, u'x')},
        {"no candidates", json(200, R"({"candidates":[]})"), Kind::invalidResponse,
         QStringLiteral("Gemini returned an unexpected response.")},
        {"a part without text", json(200, R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]}}]})"),
         Kind::invalidResponse, QStringLiteral("Gemini returned an unexpected response.")},
        {"content that is no object", json(200, R"({"candidates":[{"content":[]}]})"), Kind::invalidResponse,
         QString()},
        {"a top level that is no object", json(200, R"([{"candidates":[]}])"), Kind::invalidResponse,
         QString()},
        {"text in a markdown fence", json(200, envelope(QStringLiteral("```json\n{\"matches\":[]}\n```"))),
         Kind::parseError, QString()},
        {"a body that is not JSON", json(200, "<html>oops</html>"), Kind::parseError, QString()},
        {"a closed connection", closed, Kind::networkError, QString()},
        {"a stall past the time-out", stalled, Kind::networkError, QString(), 0.2},
        {"an announced answer over the limit", overLimit, Kind::invalidResponse, QString()},
        {"a streamed answer over the limit", streamedOverLimit, Kind::invalidResponse, QString()},
    };

    // Created before the loop, so the search at the end covers the log lines of all cases.
    LogRecorder log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case registers its response for the same path, so the new one has to take the place
        // of the last.
        server.answer(GeminiClient::endpointPath, c.response);
        const auto outcome = generate(c.timeoutSeconds);
        ASSERT_TRUE(outcome->done);
        const auto error = outcome->errorAs<GeminiError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        // Holds for the cases without an expected text too: whatever the kind, there must be
        // something to show the user.
        EXPECT_FALSE(error->description().isEmpty());
        if (c.kind == Kind::networkError) {
            EXPECT_TRUE(error->description().startsWith(QStringLiteral("Network error: ")));
        }
        if (!c.description.isEmpty()) {
            EXPECT_EQ(error->description(), c.description);
        }
        EXPECT_FALSE(error->description().contains(apiKey));
        // The exception text is a second way out for the key, so it is searched separately from
        // the description.
        EXPECT_FALSE(QString::fromUtf8(error->what()).contains(apiKey));
    }
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(apiKey)) << line.toStdString();
}
