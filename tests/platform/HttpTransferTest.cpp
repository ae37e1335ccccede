#include "platform/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <functional>

using Kind = HttpTransferError::Kind;
using std::chrono::milliseconds;

namespace {

QByteArray bodyOfSize(qsizetype size)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    return body;
}

CannedResponse answer(int status, QByteArray body)
{
    CannedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

} // namespace

TEST(HttpTransfer, EveryFailureEndsTheTransferWithItsKind)
{
    LoopbackHttpServer server;
    LoopbackHttpServer otherPort;
    LoopbackHttpServer allowedPort;
    QNetworkAccessManager session;
    QTemporaryDir dir;
    constexpr qint64 cap = 10000;
    const QByteArray huge = bodyOfSize(1024 * 1024);

    CannedResponse unannounced = answer(200, huge);
    unannounced.sendContentLength = false;
    unannounced.chunkSize = 4096;
    CannedResponse announced = answer(200, huge);
    announced.stallAfter = 0;
    CannedResponse lying = answer(200, bodyOfSize(100));
    lying.sendContentLength = false;
    lying.headers = {{"Content-Length", "5000"}};
    CannedResponse stalled = answer(200, bodyOfSize(5000));
    stalled.stallAfter = 1000;
    CannedResponse trickle = answer(200, bodyOfSize(5000));
    trickle.chunkSize = 1;
    trickle.chunkIntervalMs = 20;
    CannedResponse longError = answer(503, huge);
    longError.chunkSize = 8192;

    struct Case {
        const char* name;
        CannedResponse response;
        std::function<void(HttpTransfer::Options&)> configure;
        bool toFile = false;
        std::optional<Kind> failure; // nullopt: the body arrives
        QByteArray body;             // the body taken, or the error's body
        bool cancelOnFirstBytes = false;
        milliseconds idleTimeout{60000};
    };
    const auto none = [](HttpTransfer::Options&) {};
    const QString port = QString::number(server.port());
    const auto redirectTo = [](const QString& target) { return CannedResponse::redirect(302, target); };
    const std::vector<Case> cases{
        {"body within the cap", answer(200, "fine"), none, false, std::nullopt, "fine"},
        {"body within the cap to a file", answer(200, "fine"), none, true, std::nullopt, {}},
        {"cap exceeded while streaming", unannounced, none, false, Kind::tooLarge, {}},
        {"cap exceeded while streaming to a file", unannounced, none, true, Kind::tooLarge, {}},
        {"announced length over the cap", announced, none, false, Kind::tooLarge, {}},
        {"body shorter than its announced length", lying, none, true, Kind::transport, {}},
        {"idle past the request's time-out",
         stalled,
         none,
         false,
         Kind::timedOut,
         {},
         false,
         milliseconds(100)},
        {"past the deadline",
         stalled,
         [](auto& o) { o.deadline = milliseconds(100); },
         false,
         Kind::timedOut,
         {}},
        {"slower than the throughput floor",
         trickle,
         [](auto& o) {
             o.floor = HttpTransfer::ThroughputFloor{1000, milliseconds(100)};
         },
         true,
         Kind::timedOut,
         {}},
        {"cancel mid-body", stalled, none, true, Kind::cancelled, {}, true},
        {"redirect within the origin", redirectTo(QStringLiteral("/ok")), none, false, std::nullopt, "fine"},
        {"redirect to another host",
         redirectTo(QStringLiteral("http://localhost:") + port + u"/ok"),
         none,
         false,
         Kind::refused,
         {}},
        {"redirect to another port",
         redirectTo(otherPort.url(QStringLiteral("/ok")).toString()),
         none,
         false,
         Kind::refused,
         {}},
        {"redirect to another scheme",
         redirectTo(QStringLiteral("https://127.0.0.1:") + port + u"/ok"),
         none,
         false,
         Kind::refused,
         {}},
        {"redirect to a host the caller does not allow",
         redirectTo(otherPort.url(QStringLiteral("/ok")).toString()),
         [&server](auto& o) {
             o.redirects = HttpTransfer::Redirects::policy;
             o.allowAddress = [&server](const QUrl& url) { return url.port() == server.port(); };
         },
         true,
         Kind::refused,
         {}},
        {"redirect the caller allows", redirectTo(allowedPort.url(QStringLiteral("/ok")).toString()),
         [](auto& o) { o.redirects = HttpTransfer::Redirects::policy; }, false, std::nullopt, "fine"},
        {"error status", answer(404, "no such thing"), none, false, Kind::httpStatus, "no such thing"},
        {"long error page cut off", longError, none, false, Kind::httpStatus,
         huge.left(HttpTransfer::maxErrorBodyBytes)},
    };
    server.answer(QStringLiteral("/ok"), answer(200, "fine"));
    otherPort.answer(QStringLiteral("/ok"), answer(200, "fine"));
    allowedPort.answer(QStringLiteral("/ok"), answer(200, "fine"));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/case-%1").arg(++index);
        server.answer(path, c.response);
        HttpTransfer::Options options;
        options.maxBytes = c.failure == Kind::httpStatus ? qint64(huge.size()) : cap;
        const QString file = dir.filePath(QString::number(index));
        if (c.toFile)
            options.file = file;
        qint64 mostTaken = 0;
        options.onProgress = [&, cancel = options.cancel](qint64 received, qint64) {
            mostTaken = qMax(mostTaken, received);
            if (c.cancelOnFirstBytes)
                cancel.cancel();
        };
        c.configure(options);
        QNetworkRequest request(server.url(path));
        request.setTransferTimeout(int(c.idleTimeout.count()));

        const auto outcome = runTask(HttpTransfer::get(session, request, options), 30000);
        ASSERT_TRUE(outcome->done);
        EXPECT_LE(mostTaken, cap);
        if (!c.failure) {
            const auto failure = outcome->errorAs<HttpTransferError>();
            ASSERT_TRUE(outcome->value) << (failure ? failure->what() : "");
            EXPECT_EQ(outcome->value->status, 200);
            EXPECT_EQ(outcome->value->body, c.body);
            if (c.toFile) {
                QFile written(file);
                ASSERT_TRUE(written.open(QIODevice::ReadOnly));
                EXPECT_EQ(written.readAll(), "fine");
            }
            continue;
        }
        const auto error = outcome->errorAs<HttpTransferError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), *c.failure) << error->what();
        EXPECT_EQ(error->body(), c.body);
        if (*c.failure == Kind::httpStatus) {
            EXPECT_EQ(error->status(), c.response.status);
        }
        if (*c.failure == Kind::refused) {
            EXPECT_EQ(error->target().path(), QStringLiteral("/ok"));
        }
        // A failed transfer leaves no file behind.
        EXPECT_FALSE(QFile::exists(file));
    }
    // A refused hop is never requested.
    for (const HttpRequestRecord& request : otherPort.requests())
        ADD_FAILURE() << request.target.toStdString();
}

TEST(HttpTransfer, RefusedAddressesAndCancelledTokensSendNothing)
{
    LoopbackHttpServer server;
    QNetworkAccessManager session;
    server.answer(QStringLiteral("/ok"), answer(200, "fine"));
    struct Case {
        const char* name;
        QUrl url;
        bool cancelled;
        std::function<bool(const QUrl&)> allowAddress;
        Kind kind;
    };
    const std::vector<Case> cases{
        {"plain http elsewhere", QUrl(QStringLiteral("http://example.com/ok")), false, {}, Kind::refused},
        {"an address the caller does not allow", server.url(QStringLiteral("/ok")), false,
         [](const QUrl&) { return false; }, Kind::refused},
        {"a token already cancelled", server.url(QStringLiteral("/ok")), true, {}, Kind::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTransfer::Options options;
        options.maxBytes = 100;
        options.allowAddress = c.allowAddress;
        if (c.cancelled)
            options.cancel.cancel();
        const auto outcome = runTask(HttpTransfer::get(session, QNetworkRequest(c.url), options));
        const auto error = outcome->errorAs<HttpTransferError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}
