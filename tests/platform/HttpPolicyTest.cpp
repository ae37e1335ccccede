/*
 * Checks which addresses and redirects HttpPolicy lets through, and that LoopbackHttpServer
 * answers and records requests as told. The policy tests are tables of URLs with the expected
 * verdicts. The last test sends real requests through HttpTransfer, one after another on a single
 * session, then reads the server's records in that same order.
 */
#include "platform/HttpPolicy.h"
#include "platform/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

TEST(HttpPolicy, PlainHttpOnlyToThisComputer)
{
    struct Case {
        const char* url;
        bool allowed;          // with the loopback exception
        bool allowedHttpsOnly; // without it
    };
    const std::vector<Case> cases{
        {"https://buildbot.libretro.com/assets/frontend/shaders_slang.zip", true, true},
        {"HTTPS://buildbot.libretro.com/x", true, true},
        {"https://127.0.0.1:8443/x", true, true},
        {"http://127.0.0.1:8080/x", true, false},
        {"http://127.1.2.3/x", true, false},
        {"http://[::1]:8080/x", true, false},
        {"http://localhost/x", true, false},
        {"http://buildbot.libretro.com/x", false, false},
        {"http://10.0.0.1/x", false, false},
        {"http://127.0.0.1.example.com/x", false, false},
        {"ftp://127.0.0.1/x", false, false},
        {"file:///etc/passwd", false, false},
        {"https:///x", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        // Without a second argument the loopback exception applies, so this must agree with the
        // next line.
        EXPECT_EQ(HttpPolicy::isAllowedUrl(url), c.allowed);
        EXPECT_EQ(HttpPolicy::isAllowedUrl(url, HttpPolicy::Loopback::allowed), c.allowed);
        EXPECT_EQ(HttpPolicy::isAllowedUrl(url, HttpPolicy::Loopback::refused), c.allowedHttpsOnly);
    }
}

TEST(HttpPolicy, RedirectsNeverDropToALessSafeScheme)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"https://a.example/x", "https://b.example/y", true},
        {"https://a.example/x", "http://b.example/y", false},
        {"https://a.example/x", "http://127.0.0.1/y", false},
        {"http://127.0.0.1/x", "http://127.0.0.1:81/y", true},
        {"http://127.0.0.1/x", "https://b.example/y", true},
        {"http://127.0.0.1/x", "http://b.example/y", false},
        {"https://a.example/x", "ftp://a.example/y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(
            HttpPolicy::isAllowedRedirect(QUrl(QString::fromUtf8(c.from)), QUrl(QString::fromUtf8(c.to))),
            c.allowed);
    }
}

TEST(LoopbackHttpServer, RecordsRequestsAndAnswersByPath)
{
    LoopbackHttpServer server;
    // An answer registered with its query wins for that exact target; "/api?id=2" has none of its
    // own and falls to the one for "/api".
    server.answer(QStringLiteral("/api?id=1"), CannedResponse{200, "one", {}, true, 0, 0, -1});
    server.answer(QStringLiteral("/api"), [](const HttpRequestRecord& request) {
        return CannedResponse{201, "echo:" + request.body, {{"X-Test", "yes"}}, false, 2, 1, -1};
    });
    HttpTransferSession session;
    // The status and body of an answer, 2xx or not.
    const auto fetch = [&](const QString& path, std::optional<QByteArray> body = std::nullopt) {
        HttpTransferRequest request(server.url(path));
        HttpTransfer::Options options;
        options.maxBytes = 1000;
        if (body)
            request.setHeader("Content-Type", "text/plain");
        // Each transfer has finished before fetch returns, which fixes the order of the recorded
        // requests.
        const auto outcome = runTask(body ? HttpTransfer::post(session, request, *body, options)
                                          : HttpTransfer::get(session, request, options));
        // A 2xx answer arrives as a value, any other status as an HttpTransferError carrying the
        // status and body; another kind of failure gives 0 and no body.
        if (outcome->value)
            return std::make_pair(outcome->value->status, outcome->value->body);
        const auto error = outcome->errorAs<HttpTransferError>();
        return error ? std::make_pair(error->status(), error->body()) : std::make_pair(0, QByteArray());
    };

    EXPECT_EQ(fetch(QStringLiteral("/api?id=1")), std::make_pair(200, QByteArray("one")));
    EXPECT_EQ(fetch(QStringLiteral("/api?id=2"), QByteArray("hello")),
              std::make_pair(201, QByteArray("echo:hello")));
    // No answer is registered for this path, so the server replies 404 but still records the
    // request.
    EXPECT_EQ(fetch(QStringLiteral("/nothing")).first, 404);

    const QList<HttpRequestRecord> requests = server.requests();
    // Must stop the test on failure, since the lines below index into the list.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, QStringLiteral("/api?id=2"));
    // Sent as Content-Type but looked up in lower case, the form in which the server keeps header
    // names.
    EXPECT_EQ(requests[1].headers.value("content-type"), "text/plain");
    EXPECT_EQ(requests[1].body, "hello");
    EXPECT_EQ(requests[2].target, QStringLiteral("/nothing"));
}
