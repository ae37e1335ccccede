#include "services/UpdateClient.h"
#include "platform/HttpTransferSession.h"
#include "services/UpdateError.h"
#include "support/HangUpServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <memory>

using Kind = UpdateError::Kind;

void PrintTo(Kind kind, std::ostream* out)
{
    *out << UpdateError(kind).what();
}

namespace {

class UpdateClientTest : public ::testing::Test {
  protected:
    std::shared_ptr<TaskOutcome<QByteArray>>
    fetch(const QUrl& url, std::chrono::milliseconds deadline = UpdateClient::defaultDeadline)
    {
        return runTask(UpdateClient(url, session, deadline).fetch(), 20000);
    }
    std::shared_ptr<TaskOutcome<QByteArray>> fetch(const QString& path) { return fetch(server.url(path)); }

    static std::optional<Kind> failure(const std::shared_ptr<TaskOutcome<QByteArray>>& outcome)
    {
        EXPECT_TRUE(outcome->done);
        const auto error = outcome->errorAs<UpdateError>();
        return error ? std::optional<Kind>(error->kind()) : std::nullopt;
    }

    LoopbackHttpServer server;
    HttpTransferSession session;
};

CannedResponse ok(const QByteArray& body, bool sendLength = true)
{
    return CannedResponse{200, body, {}, sendLength, 0, 0, -1};
}

} // namespace

TEST_F(UpdateClientTest, TheBodyMustStayUnderTheLimitWhileItStreams)
{
    const QByteArray justUnder(UpdateClient::sizeLimit - 1, 'x');
    const QByteArray atLimit(UpdateClient::sizeLimit, 'x');
    const QByteArray huge(5 * 1024 * 1024, 'x');
    // The announced length alone refuses the body: none of it is sent.
    CannedResponse announced = ok(atLimit);
    announced.stallAfter = 0;
    // Without the size cut the client would wait at the stall until the deadline.
    CannedResponse streamed = ok(huge, false);
    streamed.chunkSize = 16 * 1024;
    streamed.stallAfter = 1024 * 1024;
    struct Case {
        const char* name;
        CannedResponse response;
        std::optional<Kind> failure;
        qint64 maxBytesSent;
    };
    const std::vector<Case> cases{
        {"65,535 bytes with a length", ok(justUnder), std::nullopt, justUnder.size()},
        {"65,535 bytes without a length", ok(justUnder, false), std::nullopt, justUnder.size()},
        {"a length of 65,536", announced, Kind::invalidFeed, 0},
        {"65,536 bytes without a length", ok(atLimit, false), Kind::invalidFeed, atLimit.size()},
        {"5 MiB without a length", streamed, Kind::invalidFeed, 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(QStringLiteral("/version.json"), c.response);
        const qint64 sentBefore = server.bodyBytesSent();
        const auto outcome = fetch(QStringLiteral("/version.json"));
        EXPECT_EQ(failure(outcome), c.failure);
        if (!c.failure) {
            EXPECT_EQ(*outcome->value, c.response.body);
        }
        EXPECT_LE(server.bodyBytesSent() - sentBefore, c.maxBytesSent);
    }
}

TEST_F(UpdateClientTest, OnlyA200AnswerIsAFeed)
{
    const QByteArray feed = R"({"version":"3.10"})";
    server.answer(QStringLiteral("/not-modified"), CannedResponse{304, {}, {}, true, 0, 0, -1});
    server.answer(QStringLiteral("/no-content"), CannedResponse{204, {}, {}, true, 0, 0, -1});
    server.answer(QStringLiteral("/broken"), CannedResponse{500,
                                                            "<html><body>Internal error</body></html>",
                                                            {{"Content-Type", "text/html"}},
                                                            true,
                                                            0,
                                                            0,
                                                            -1});
    server.answer(QStringLiteral("/moved"), CannedResponse::redirect(302, QStringLiteral("/version.json")));
    server.answer(QStringLiteral("/unsafe"),
                  CannedResponse::redirect(302, QStringLiteral("http://updates.example.org/version.json")));
    server.answer(QStringLiteral("/version.json"), ok(feed));
    struct Case {
        const char* path;
        std::optional<Kind> failure;
    };
    const std::vector<Case> cases{
        {"/not-modified", Kind::invalidFeed}, {"/no-content", Kind::invalidFeed},
        {"/missing", Kind::invalidFeed},      {"/broken", Kind::invalidFeed},
        {"/unsafe", Kind::invalidFeed},       {"/moved", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto outcome = fetch(QString::fromLatin1(c.path));
        EXPECT_EQ(failure(outcome), c.failure);
        if (!c.failure) {
            EXPECT_EQ(*outcome->value, feed);
        }
    }
}

TEST_F(UpdateClientTest, NoAnswerIsANetworkFailure)
{
    // A server that takes the request and closes the connection without a word.
    HangUpServer closing;
    ASSERT_TRUE(closing.listen());
    const auto closed = fetch(closing.url(QStringLiteral("/version.json")));
    EXPECT_EQ(failure(closed), Kind::network);

    HangUpServer nobody;
    ASSERT_TRUE(nobody.listen());
    const QUrl refusedUrl = nobody.url(QStringLiteral("/version.json"));
    nobody.close();
    EXPECT_EQ(failure(fetch(refusedUrl)), Kind::network);

    // Headers and a few bytes, then silence past the deadline.
    CannedResponse stalled = ok(R"({"version":"3.10"})");
    stalled.stallAfter = 5;
    server.answer(QStringLiteral("/stalled"), stalled);
    const auto late = fetch(server.url(QStringLiteral("/stalled")), std::chrono::milliseconds(200));
    EXPECT_EQ(failure(late), Kind::network);
}

TEST_F(UpdateClientTest, AsksForJsonAndNeverSendsCookiesBack)
{
    CannedResponse withCookie = ok(R"({"version":"3.10"})");
    withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc123; Path=/")));
    server.answer(QStringLiteral("/version.json"), withCookie);
    ASSERT_TRUE(fetch(QStringLiteral("/version.json"))->value);
    ASSERT_TRUE(fetch(QStringLiteral("/version.json"))->value);

    const QList<HttpRequestRecord> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    for (const HttpRequestRecord& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, QStringLiteral("/version.json"));
        EXPECT_EQ(request.headers.value("accept"), "application/json");
        EXPECT_FALSE(request.headers.contains("cookie"));
        EXPECT_TRUE(request.body.isEmpty());
    }
}
