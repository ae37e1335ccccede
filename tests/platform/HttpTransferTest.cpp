/*
 * Drives HTTP transfers against servers that the tests start themselves and checks how they end:
 * with a response, or with an HttpTransferError of a given kind. A test registers an answer under
 * a path, builds Options and a request for that path, and passes them with a session to
 * HttpTransfer::get. runTask waits for the outcome, while startTask leaves the test free to act
 * during the transfer. The servers record the requests they saw, which shows what was sent as well
 * as what came back. The extra certificate authorities, the file size limit and the signal handler
 * outlive a test, so scope guards put them back.
 */
#include "platform/HttpTransfer.h"
#include "platform/CurlSession.h"
#include "support/Compressed.h"
#include "support/HangBound.h"
#include "support/HostileHttpServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/PatternBody.h"
#include "support/PeakMemory.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

using Kind = HttpTransferError::Kind;
using std::chrono::milliseconds;

namespace {

// Sets only status and body, so callers add stalls, chunking or false headers to the returned copy
// and leave other answers alone.
CannedResponse answer(int status, QByteArray body)
{
    CannedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

} // namespace

// Runs one table of answers through one session. Each case gets its own path and file name from a
// running index, so requests and leftover files can be traced to it. A case without a failure kind
// must deliver its body; the others must end with exactly the kind they name.
TEST(HttpTransfer, EveryFailureEndsTheTransferWithItsKind)
{
    LoopbackHttpServer server;
    LoopbackHttpServer otherPort;
    LoopbackHttpServer allowedPort;
    HttpTransferSession session;
    QTemporaryDir dir;
    constexpr qint64 cap = 10000;
    const QByteArray huge = bodyOfSize(1024 * 1024);

    // With no Content-Length, the 1 MiB size is unknown up front, so the cap of 10000 can only be
    // noticed while the 4096-byte chunks arrive: the third one brings the sum to 12288.
    CannedResponse unannounced = answer(200, huge);
    unannounced.sendContentLength = false;
    unannounced.chunkSize = 4096;
    // The length is announced but no body byte follows, so tooLarge can only come from the header.
    // A transfer that waited for the body would hang here.
    CannedResponse announced = answer(200, huge);
    announced.stallAfter = 0;
    CannedResponse lying = answer(200, bodyOfSize(100));
    // Promises 5000 bytes and sends 100. Taking the early end for success would leave a truncated
    // file in place.
    lying.sendContentLength = false;
    lying.headers = {{"Content-Length", "5000"}};
    // Sends 1000 of 5000 bytes and then holds the rest. The idle, deadline and cancel cases share
    // it, because each needs a transfer that has begun and cannot finish by itself.
    CannedResponse stalled = answer(200, bodyOfSize(5000));
    stalled.stallAfter = 1000;
    // One byte every 20 ms keeps the connection from ever being idle for long, so only a speed
    // check ends it early. The whole body would take 5000 × 20 ms = 100 s.
    CannedResponse trickle = answer(200, bodyOfSize(5000));
    trickle.chunkSize = 1;
    trickle.chunkIntervalMs = 20;
    CannedResponse longError = answer(503, huge);
    longError.chunkSize = 8192;

    struct Case {
        const char* name;
        CannedResponse response;
        std::function<void(HttpTransfer::Options&)> configure;
        // The body then goes to the file and the response's own body stays empty, which is why the
        // successful file case expects {}.
        bool toFile = false;
        std::optional<Kind> failure; // nullopt: the body arrives
        QByteArray body;             // the body taken, or the error's body
        // Cancels from inside the progress callback, so the cancel lands while the transfer is
        // running and not before it starts.
        bool cancelOnFirstBytes = false;
        // A minute keeps this limit out of the cases that test another one. Only the idle case
        // lowers it, to 100 ms.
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
        {"body shorter than its announced length", lying, none, true, Kind::connectionLost, {}},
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
             // Asks for 1000 bytes in each 100 ms window. The trickle delivers about 5 in that
             // time, so it falls short by a wide margin even on a slow machine.
             o.floor = HttpTransfer::ThroughputFloor{1000, milliseconds(100)};
         },
         true,
         Kind::tooSlow,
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
             // The default setting already refuses another port, as the case above shows. Choosing
             // policy leaves the decision to allowAddress, so this refusal comes from the
             // callback: it accepts the first address, on server's port, and rejects the hop to
             // otherPort.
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
    // All three servers can answer /ok. A hop followed by mistake would therefore succeed with
    // "fine" and fail the case, instead of being hidden by some other error.
    server.answer(QStringLiteral("/ok"), answer(200, "fine"));
    otherPort.answer(QStringLiteral("/ok"), answer(200, "fine"));
    allowedPort.answer(QStringLiteral("/ok"), answer(200, "fine"));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index is raised here, before its other uses, so the first case has path /case-1 and
        // file name 1.
        const QString path = QStringLiteral("/case-%1").arg(++index);
        server.answer(path, c.response);
        HttpTransfer::Options options;
        // The long error page is 1 MiB, far over the usual cap. Raising the limit to exactly that
        // size for the status cases keeps tooLarge from taking the place of httpStatus.
        options.maxBytes = c.failure == Kind::httpStatus ? qint64(huge.size()) : cap;
        // Worked out for in-memory cases too, since the check that no file exists runs after every
        // failure.
        const QString file = dir.filePath(QString::number(index));
        if (c.toFile)
            options.file = file;
        qint64 mostTaken = 0;
        // The lambda keeps its own copy of the cancel token, taken before options is handed over.
        // Cancelling that copy stops the transfer only because copies share their state, which the
        // cancel case depends on.
        options.onProgress = [&, cancel = options.cancel](qint64 received, qint64) {
            mostTaken = qMax(mostTaken, received);
            if (c.cancelOnFirstBytes)
                cancel.cancel();
        };
        // Runs after the common settings, so a case can override them. Anything set below this
        // line could no longer be changed by a case.
        c.configure(options);
        const HttpTransferRequest request(server.url(path), c.idleTimeout);

        const auto outcome = runTask(HttpTransfer::get(session, request, options), 30000);
        ASSERT_TRUE(outcome->done);
        // Uses cap and not maxBytes, so the status cases, whose limit is 1 MiB, must not report
        // more than 10000 bytes of progress either.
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
        // Only the status cases expect a body here. The other failures must leave it empty, even
        // where 1000 bytes had already arrived.
        EXPECT_EQ(error->body(), c.body);
        if (*c.failure == Kind::httpStatus) {
            EXPECT_EQ(error->status(), c.response.status);
        }
        // The error names the address that was turned down, not the one first asked for: the
        // request went to /case-N, and every refused hop points to /ok.
        if (*c.failure == Kind::refused) {
            EXPECT_EQ(error->target().path(), QStringLiteral("/ok"));
        }
        // A failed transfer leaves no file behind, nor the start of one.
        EXPECT_FALSE(QFile::exists(file));
        // Looks for partial files named after the case with a suffix. The dot matters: case 1
        // looks for "1." and so does not match files belonging to case 10 or 12.
        for (const QString& left : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(left.startsWith(QString::number(index) + u'.')) << left.toStdString();
    }
    // A refused hop is never requested.
    for (const HttpRequestRecord& request : otherPort.requests())
        ADD_FAILURE() << request.target.toStdString();
}

// Covers what must be turned down before any byte leaves. The server would answer /ok with "fine",
// so the failure has to come from the transfer's own checks, and the empty request list at the end
// confirms it for all cases at once.
TEST(HttpTransfer, RefusedAddressesCancelledTokensAndBrokenHeadersSendNothing)
{
    LoopbackHttpServer server;
    HttpTransferSession session;
    server.answer(QStringLiteral("/ok"), answer(200, "fine"));
    struct Case {
        const char* name;
        QUrl url;
        bool cancelled;
        std::function<bool(const QUrl&)> allowAddress;
        Kind kind;
        // The cases that test something else get a harmless value. The last two put a line break
        // inside it, which would otherwise end the header early and start a second one,
        // X-Injected.
        QByteArray header = "fine";
    };
    // The loopback server is also plain http and the other tests reach it, so the first case shows
    // that http is turned down for a host elsewhere, not as a scheme. It needs no allowAddress for
    // that.
    const std::vector<Case> cases{
        {"plain http elsewhere", QUrl(QStringLiteral("http://example.com/ok")), false, {}, Kind::refused},
        {"an address the caller does not allow", server.url(QStringLiteral("/ok")), false,
         [](const QUrl&) { return false; }, Kind::refused},
        {"a token already cancelled", server.url(QStringLiteral("/ok")), true, {}, Kind::cancelled},
        {"a header with a line break",
         server.url(QStringLiteral("/ok")),
         false,
         {},
         Kind::network,
         "key\r\nX-Injected: 1"},
        {"a header with a bare new line",
         server.url(QStringLiteral("/ok")),
         false,
         {},
         Kind::network,
         "key\nX-Injected: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTransfer::Options options;
        options.maxBytes = 100;
        options.allowAddress = c.allowAddress;
        // The token is cancelled before get is called, unlike the mid-body cancel in the first
        // test. No request may go out at all.
        if (c.cancelled)
            options.cancel.cancel();
        HttpTransferRequest request(c.url);
        request.setHeader("X-Key", c.header);
        const auto outcome = runTask(HttpTransfer::get(session, request, options));
        const auto error = outcome->errorAs<HttpTransferError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

namespace {

// 1,048,576 bytes. As a qint64 it makes products such as 24 * MB 64-bit as well.
constexpr qint64 MB = 1024 * 1024;

// /<name>-0 redirects to /<name>-1 and so on; /<name>-<hops> answers "fine". Gives the requests
// each hop should see.
QMap<QString, int> chain(HostileHttpServer& server, const QString& name, int hops)
{
    QMap<QString, int> requests;
    // The bound is inclusive because a chain of n hops has n + 1 paths. For hops = 2, /x-0 and
    // /x-1 redirect and /x-2 answers, which gives three requests.
    for (int hop = 0; hop <= hops; ++hop) {
        const QString path = QStringLiteral("/%1-%2").arg(name).arg(hop);
        HostileAnswer answer;
        if (hop < hops) {
            answer.kind = HostileAnswer::Kind::redirect;
            answer.location = QStringLiteral("/%1-%2").arg(name).arg(hop + 1).toUtf8();
        }
        server.answer(path, answer);
        // One request per path: a repeated or skipped hop makes the later comparison with the
        // server's counts fail.
        requests.insert(path, 1);
    }
    return requests;
}

} // namespace

// Serves misbehaving answers over http and https and checks four things for each: the error kind,
// its exact message, how far memory grew, and which paths were asked how often. A case's serve
// function both registers the answers and returns the expected request counts, so the two cannot
// drift apart.
TEST(HttpTransfer, HostileServersEndWithTheirMessageInBoundedMemory)
{
    QTemporaryDir dir;
    const TestCertificates certificates = TestCertificates::make();
    const QString authority = dir.filePath(QStringLiteral("authority.pem"));
    ASSERT_TRUE(certificates.writeAuthority(authority));
    // Set on the class and not on a session, so it would stay in force for later tests. The file
    // is written first because the setting names it by path.
    HttpTransfer::setExtraCertificateAuthorities(authority);
    // Also runs when an ASSERT leaves the test early, so the authority does not leak into the test
    // that expects an untrusted server to fail.
    const auto untrust = qScopeGuard([] { HttpTransfer::setExtraCertificateAuthorities(QString()); });
    // Target of the https to http hop. It stays up through all cases so that its count can be
    // checked once at the end.
    HostileHttpServer plainServer;
    HostileHttpServer tlsServer(certificates);
    plainServer.answer(QStringLiteral("/fine"), HostileAnswer{});

    using Answer = HostileAnswer::Kind;
    struct Case {
        const char* name;
        std::function<QMap<QString, int>(HostileHttpServer&)> serve; // gives the requests per hop
        std::function<void(HttpTransfer::Options&)> configure;
        std::optional<Kind> failure; // nullopt: "fine" arrives
        QString message;
        // Upper limit for the growth of peak memory during the transfer. The gzip bomb gets 64 MiB
        // against its 1 GiB unpacked, so holding the whole body in memory would exceed it.
        qint64 memoryBound;
        bool tlsOnly = false;
    };
    const auto none = [](HttpTransfer::Options&) {};
    // Returns a function that holds the answer by value, because it is called much later, once a
    // case has its server.
    const auto one = [](HostileAnswer answer) {
        return [answer](HostileHttpServer& server) {
            server.answer(QStringLiteral("/start"), answer);
            return QMap<QString, int>{{QStringLiteral("/start"), 1}};
        };
    };
    const auto hops = [](int count) {
        return [count](HostileHttpServer& server) { return chain(server, QStringLiteral("start"), count); };
    };
    const QString invalid = QStringLiteral("The server sent an invalid answer.");
    const std::vector<Case> cases{
        {"an endless header line", one({Answer::endlessHeaderLine}), none, Kind::invalidAnswer, invalid,
         16 * MB},
        {"100,000 header lines", one({Answer::headerLines, 100000}), none, Kind::invalidAnswer, invalid,
         16 * MB},
        {"header lines slower than the header deadline", one({Answer::slowHeaderLines}),
         [](auto& o) { o.headerDeadline = milliseconds(300); }, Kind::invalidAnswer, invalid, 16 * MB},
        {"a 2-hop chain", hops(2), none, std::nullopt, {}, 16 * MB},
        {"a 3-hop chain", hops(3), none, std::nullopt, {}, 16 * MB},
        {"a 10-hop chain", hops(10), none, std::nullopt, {}, 16 * MB},
        {"an 11-hop chain",
         [](HostileHttpServer& server) {
             // Ten redirects are allowed. /start-0 to /start-9 use them up and lead to /start-10,
             // whose own redirect would be the eleventh. That path is still requested but its
             // target is not, so /start-11 leaves the expected counts.
             QMap<QString, int> requests = chain(server, QStringLiteral("start"), 11);
             requests.remove(QStringLiteral("/start-11"));
             return requests;
         },
         none, Kind::tooManyRedirects,
         QStringLiteral("The server redirected the request more than 10 times."), 16 * MB},
        {"a loop",
         [](HostileHttpServer& server) {
             // Two addresses that point at each other. Each may be asked once: the loop must be
             // noticed when /start comes up again, before a second request and long before the
             // limit of ten redirects.
             server.answer(QStringLiteral("/start"), {Answer::redirect, 0, "/other"});
             server.answer(QStringLiteral("/other"), {Answer::redirect, 0, "/start"});
             return QMap<QString, int>{{QStringLiteral("/start"), 1}, {QStringLiteral("/other"), 1}};
         },
         none, Kind::tooManyRedirects, QStringLiteral("The server redirected the request in a loop."),
         16 * MB},
        {"an https to http hop",
         one({Answer::redirect, 0, plainServer.url(QStringLiteral("/fine")).toEncoded()}),
         [](auto& o) { o.redirects = HttpTransfer::Redirects::policy; }, Kind::refused,
         QStringLiteral("The server redirected the request to an address that is not allowed."), 16 * MB,
         true},
        {"a 1 GiB gzip bomb", one({Answer::gzipBomb, qint64(1) << 30}), none, Kind::tooLarge,
         QStringLiteral("The answer is larger than the limit of %1 bytes.").arg(8 * MB), 64 * MB},
        {"a media file at 2,800 B/s", one({Answer::trickle, 1 * MB, {}, 2800}),
         // 32 KB/s once the first 300 ms have passed.
         [](auto& o) {
             // The floor is given in bytes per window: 32 * 1024 * 300 / 1000 = 9830 in 300 ms. At
             // 2,800 B/s the server delivers about 840 in that time. Multiplying before dividing
             // keeps the integer result from losing more than a fraction of a byte.
             o.floor = HttpTransfer::ThroughputFloor{32 * 1024 * 300 / 1000, milliseconds(300)};
         },
         Kind::tooSlow, QStringLiteral("The transfer is too slow."), 16 * MB},
    };

    // One session serves every case, so whatever a broken answer leaves behind in it must not
    // disturb the next transfer.
    HttpTransferSession session;
    for (const bool tls : {false, true}) {
        for (const Case& c : cases) {
            // The downgrade needs an https start. Over http the same redirect would be a hop from
            // http to http, and the case would mean something else.
            if (c.tlsOnly && !tls)
                continue;
            SCOPED_TRACE(std::string(c.name) + (tls ? " over https" : " over http"));
            // Each case on a fresh server of its scheme, so that the counts are its own.
            HostileHttpServer server(tls ? std::optional<TestCertificates>(certificates) : std::nullopt);
            const QMap<QString, int> expected = c.serve(server);
            HttpTransfer::Options options;
            // Counts unpacked bytes: the gzip bomb must stop here although far less than that may
            // have crossed the wire. The expected message repeats this number, so both change
            // together.
            options.maxBytes = 8 * MB;
            c.configure(options);
            // Chains begin at /start-0, single answers and the loop at /start. The expected paths
            // tell which sort this case is.
            const bool chained = expected.contains(QStringLiteral("/start-0"));
            const HttpTransferRequest request(
                server.url(chained ? QStringLiteral("/start-0") : QStringLiteral("/start")),
                milliseconds(60000));

            // Created right before the transfer and read right after it, so that setting up the
            // server and checking the outcome do not count as growth.
            const PeakMemory memory;
            const auto outcome = runTask(HttpTransfer::get(session, request, options), 60000);
            const qint64 growth = memory.growth();
            ASSERT_TRUE(outcome->done);
            // Sanitizers add memory of their own, which would make the bound meaningless.
            if (!sanitizedBuild) {
                EXPECT_LE(growth, c.memoryBound);
            }
            if (!c.failure) {
                const auto failure = outcome->errorAs<HttpTransferError>();
                ASSERT_TRUE(outcome->value) << (failure ? failure->what() : "");
                EXPECT_EQ(outcome->value->body, "fine");
            } else {
                const auto error = outcome->errorAs<HttpTransferError>();
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind(), *c.failure) << error->what();
                EXPECT_EQ(error->description(), c.message);
            }
            // Compares the whole map, so a retried request, an extra hop and a missing one all
            // fail.
            EXPECT_EQ(server.requestsByPath(), expected);
        }
    }
    // The refused plain hop is never requested.
    EXPECT_EQ(plainServer.requestsByPath().value(QStringLiteral("/fine")), 0);
}

// The certificates are made here and their authority is never registered, so verification must
// fail. The error must be tls, and the handshake must end before the request is sent: the server
// sees no path at all.
TEST(HttpTransfer, AServerNoTrustedAuthoritySignedIsNeverAsked)
{
    HostileHttpServer server(TestCertificates::make());
    server.answer(QStringLiteral("/fine"), HostileAnswer{});
    HttpTransferSession session;
    HttpTransfer::Options options;
    options.maxBytes = 100;
    const auto outcome = runTask(
        HttpTransfer::get(session, HttpTransferRequest(server.url(QStringLiteral("/fine"))), options));
    const auto error = outcome->errorAs<HttpTransferError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::tls);
    EXPECT_TRUE(server.requestsByPath().isEmpty());
}

// The server sends a second, unasked answer behind a complete one. If the connection were used
// again with those bytes still waiting, the next request would receive them as its own answer. Two
// requests on one session, in this order, give that mistake the chance to happen.
TEST(HttpTransfer, BytesAfterACompleteAnswerNeverBecomeTheNextAnswer)
{
    QTemporaryDir dir;
    const TestCertificates certificates = TestCertificates::make();
    const QString authority = dir.filePath(QStringLiteral("authority.pem"));
    ASSERT_TRUE(certificates.writeAuthority(authority));
    HttpTransfer::setExtraCertificateAuthorities(authority);
    const auto untrust = qScopeGuard([] { HttpTransfer::setExtraCertificateAuthorities(QString()); });
    // A short body comes in the same read as its headers; a long one leaves the stray answer for a
    // later read.
    for (const bool tls : {false, true}) {
        for (const qint64 length : {qint64(4), 256 * 1024LL}) {
            SCOPED_TRACE(std::string(tls ? "over https" : "over http") + ", body of " +
                         std::to_string(length));
            HostileHttpServer server(tls ? std::optional<TestCertificates>(certificates) : std::nullopt);
            server.answer(QStringLiteral("/profile"), {HostileAnswer::Kind::strayAnswer, length});
            server.answer(QStringLiteral("/search"), {});
            // New for each combination but shared by the two requests below. A session per request
            // would have no earlier connection to reuse, and the test would prove nothing.
            HttpTransferSession session;
            // /profile must come first, as it is the answer with the stray bytes behind it.
            // /search then has to get "fine".
            const struct {
                QString path;
                QByteArray body;
            } requests[] = {{QStringLiteral("/profile"), QByteArray(length, 'x')},
                            {QStringLiteral("/search"), "fine"}};
            for (const auto& [path, body] : requests) {
                SCOPED_TRACE(path.toStdString());
                HttpTransfer::Options options;
                options.maxBytes = MB;
                const auto outcome =
                    runTask(HttpTransfer::get(session, HttpTransferRequest(server.url(path)), options));
                ASSERT_TRUE(outcome->done);
                const auto failure = outcome->errorAs<HttpTransferError>();
                ASSERT_TRUE(outcome->value) << (failure ? failure->what() : "");
                EXPECT_EQ(outcome->value->body, body);
            }
            // The right body alone is not enough: the count shows that /search really reached the
            // server, once.
            EXPECT_EQ(server.requestsByPath().value(QStringLiteral("/search")), 1);
        }
    }
}

TEST(HttpTransfer, TheSpeedFloorJudgesTheLastWindowFromTheFirstBodyByte)
{
    LoopbackHttpServer server;
    HttpTransferSession session;
    const HttpTransfer::ThroughputFloor floor{1000, milliseconds(100)};
    // The headers, then the body only once several windows have passed: the wait is not judged.
    CannedResponse late = answer(200, bodyOfSize(5000));
    late.stallAfter = 0;
    // Far above the floor at first, then nothing: only the last window counts, not the average.
    CannedResponse burst = answer(200, bodyOfSize(2 * MB));
    // 1 MiB arrives, then nothing. Averaged from the start, that would stay above 1000 bytes per
    // window for 1,048,576 / 1000, about 1049 windows or 105 s. The deadline would come first and
    // give timedOut instead of the expected tooSlow.
    burst.stallAfter = MB;
    const struct {
        const char* name;
        CannedResponse response;
        bool releaseLate;
        std::optional<Kind> failure;
    } cases[] = {
        {"a late first byte", late, true, std::nullopt},
        {"a burst, then nothing", burst, false, Kind::tooSlow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(QStringLiteral("/body"), c.response);
        HttpTransfer::Options options;
        options.maxBytes = 4 * MB;
        options.floor = floor;
        // An average since the start would end the burst only after a thousand windows.
        options.deadline = hangBound(std::chrono::seconds(10));
        const HttpTransferRequest request(server.url(QStringLiteral("/body")), milliseconds(60000));
        // The server is shared by both cases and keeps its list of requests, so a new arrival
        // shows only as growth over this count.
        const qint64 requestsBefore = server.requests().size();
        // Started without waiting for its end, because the late body is released by this test
        // while the transfer is still running.
        const auto outcome = startTask(HttpTransfer::get(session, request, options));
        if (c.releaseLate) {
            // The wait below must begin with the request already at the server, or it could pass
            // before the transfer is waiting for its body.
            ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() > requestsBefore; }));
            QElapsedTimer waited;
            waited.start();
            // Four windows of 100 ms without a body byte, enough for a floor that counted the wait
            // to strike. The loop stops early if the transfer has ended, and the check below then
            // shows the error.
            processEventsUntil([&] { return outcome->done || waited.elapsed() > 4 * floor.window.count(); });
            server.releaseStalled();
        }
        ASSERT_TRUE(processEventsUntil([&] { return outcome->done; }, 60000));
        const auto failure = outcome->errorAs<HttpTransferError>();
        if (!c.failure) {
            ASSERT_TRUE(outcome->value) << (failure ? failure->what() : "");
            EXPECT_EQ(outcome->value->body, c.response.body);
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind(), *c.failure) << failure->what();
        }
        // In the burst case the second half of the body is still held back after the failure, so
        // it is let go here.
        server.releaseStalled();
    }
}

// Fills the connection limits with answers that are held back, then queues a quick request with a
// short idle time-out behind them. The number of requests that arrive shows the limits at work,
// and the success of every transfer, the quick one included, shows that waiting in the queue does
// not count as idle time.
TEST(HttpTransfer, TransfersPastTheConnectionLimitsWaitTheirTurnWithoutTheirIdleTimeRunning)
{
    std::vector<std::unique_ptr<LoopbackHttpServer>> servers;
    for (int i = 0; i < 5; ++i)
        servers.push_back(std::make_unique<LoopbackHttpServer>());
    // The body is withheld until releaseStalled, so each of these keeps its connection occupied
    // for as long as the test needs.
    CannedResponse held = answer(200, "held");
    held.stallAfter = 0;
    for (const auto& server : servers) {
        server->answer(QStringLiteral("/held"), held);
        server->answer(QStringLiteral("/quick"), answer(200, "quick"));
    }
    HttpTransferSession session;
    std::vector<std::shared_ptr<TaskOutcome<HttpTransfer::Response>>> outcomes;
    const auto start = [&](LoopbackHttpServer& server, const QString& path, milliseconds idle) {
        HttpTransfer::Options options;
        options.maxBytes = 100;
        const HttpTransferRequest request(server.url(path), idle);
        outcomes.push_back(startTask(HttpTransfer::get(session, request, options)));
    };
    // Past the limit of one server, then past the limit of all: 40 transfers want to run.
    const int perOrigin = CurlSession::maxPerOrigin;
    // Four more than one server may have at once. With a limit of 8 this makes 12 transfers, and
    // the 4 × 7 = 28 below bring the sum to the 40 named above.
    for (int i = 0; i < perOrigin + 4; ++i)
        start(*servers[0], QStringLiteral("/held"), milliseconds(60000));
    for (int s = 1; s < 5; ++s) {
        // Seven stays under a limit of 8 per server, so what holds these back is the limit over
        // all servers.
        for (int i = 0; i < 7; ++i)
            start(*servers[s], QStringLiteral("/held"), milliseconds(60000));
    }
    // Waits behind them longer than its own idle time-out.
    constexpr milliseconds quickIdle(200);
    start(*servers[1], QStringLiteral("/quick"), quickIdle);
    // Counts requests that have reached a server. Queued transfers are missing from it, which is
    // how the limits become visible.
    const auto arrived = [&servers] {
        int count = 0;
        for (const auto& server : servers)
            count += int(server->requests().size());
        return count;
    };
    // Waits until the limit is full before the clock starts, so that the pause below measures time
    // spent queued and not time spent connecting.
    ASSERT_TRUE(processEventsUntil([&] { return arrived() >= CurlSession::maxTotal; }));
    QElapsedTimer waited;
    waited.start();
    // 4 × 200 ms = 800 ms, well past the quick request's idle time-out. Events keep running
    // meanwhile, so a time-out that wrongly counted, or a transfer started over the limit, has the
    // time to show.
    processEventsUntil([&] { return waited.elapsed() > 4 * quickIdle.count(); });
    EXPECT_EQ(arrived(), CurlSession::maxTotal);
    EXPECT_EQ(servers[0]->requests().size(), perOrigin);

    // The release is repeated on each check because one is not enough: transfers that leave the
    // queue afterwards meet the same held answer and need a release of their own.
    ASSERT_TRUE(processEventsUntil([&] {
        for (const auto& server : servers)
            server->releaseStalled();
        return std::all_of(outcomes.begin(), outcomes.end(),
                           [](const auto& outcome) { return outcome->done; });
    }));
    // The quick request is among these. Had its 200 ms run while it was queued, it would show up
    // here as a failure.
    for (const auto& outcome : outcomes) {
        const auto failure = outcome->errorAs<HttpTransferError>();
        EXPECT_TRUE(outcome->value) << (failure ? failure->what() : "");
    }
    // One request for each transfer: none was dropped, and none was sent twice on its way through
    // the queue.
    EXPECT_EQ(arrived(), int(outcomes.size()));
    for (const auto& server : servers) {
        for (const HttpRequestRecord& request : server->requests())
            EXPECT_LE(request.inFlight, perOrigin);
    }
}

// The server keeps its connections open, so only the session can close them. The second round
// shows that a transfer still works after the first connection was closed, and that its connection
// closes in turn.
TEST(HttpTransfer, AnUnusedConnectionClosesAfterItsLifetime)
{
    HostileHttpServer server;
    server.answer(QStringLiteral("/fine"), {HostileAnswer::Kind::keptOpen});
    HttpTransferSession session;
    session.curl().setIdleLifetime(milliseconds(50));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HttpTransfer::Options options;
        options.maxBytes = 100;
        const auto outcome = runTask(
            HttpTransfer::get(session, HttpTransferRequest(server.url(QStringLiteral("/fine"))), options));
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->body, "fine");
        // Runs the event loop until the server sees no connection. The 50 ms lifetime passes
        // during this wait, since no transfer is active.
        EXPECT_TRUE(processEventsUntil([&] { return server.openConnections() == 0; }));
    }
}

// Runs each packed answer once in memory and once to a file. Unless the caller sets
// Accept-Encoding, the transfer names the codings itself and must deliver unpacked bytes. A caller
// that sets it gets the packed bytes untouched. Damaged data and unknown codings must fail and
// leave no file.
TEST(HttpTransfer, CompressedAnswersArriveUnpackedOrFailAsInvalid)
{
    LoopbackHttpServer server;
    HttpTransferSession session;
    QTemporaryDir dir;
    const QByteArray text = bodyOfSize(300 * 1024);
    const QByteArray gzip = compressed(text, "gzip");
    QByteArray damaged = gzip;
    // Flips all bits of the middle byte. The start of the data stays intact, so unpacking begins
    // normally and the damage shows only after bytes may already have been delivered or written.
    damaged[damaged.size() / 2] = char(~damaged[damaged.size() / 2]);
    // Adds one Content-Encoding header per coding and does not pack anything: the body must
    // already be packed in the order given. For {"gzip", "br"} that means gzip first and br around
    // it, so the transfer has to undo br first.
    const auto coded = [](int status, QByteArray body, QList<QByteArray> codings) {
        CannedResponse response = answer(status, std::move(body));
        for (const QByteArray& coding : codings)
            response.headers.append({"Content-Encoding", coding});
        return response;
    };
    struct Case {
        const char* name;
        CannedResponse response;
        QByteArray acceptEncoding; // the caller's own, or none
        std::optional<Kind> failure;
        QByteArray body; // the body taken, or the error's body
    };
    const std::vector<Case> cases{
        {"gzip", coded(200, gzip, {"gzip"}), {}, std::nullopt, text},
        {"br", coded(200, compressed(text, "br"), {"br"}), {}, std::nullopt, text},
        {"deflate without zlib's header",
         coded(200, compressed(text, "raw-deflate"), {"deflate"}),
         {},
         std::nullopt,
         text},
        {"gzip, then br in a second header",
         coded(200, compressed(gzip, "br"), {"gzip", "br"}),
         {},
         std::nullopt,
         text},
        {"the caller's own encodings", coded(200, gzip, {"gzip"}), "gzip", std::nullopt, gzip},
        {"an error page",
         coded(503, compressed("try later", "gzip"), {"gzip"}),
         {},
         Kind::httpStatus,
         "try later"},
        {"damaged", coded(200, damaged, {"gzip"}), {}, Kind::invalidAnswer, {}},
        {"an unknown coding", coded(200, text, {"compress"}), {}, Kind::invalidAnswer, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toFile ? " to a file" : " in memory"));
            // The index grows with every run and not with every case, so the memory and file runs
            // of one case never share a path or a file.
            const QString path = QStringLiteral("/case-%1").arg(++index);
            server.answer(path, c.response);
            HttpTransfer::Options options;
            options.maxBytes = 1024 * 1024;
            const QString file = dir.filePath(QString::number(index));
            if (toFile)
                options.file = file;
            // Keeps the total from the last progress call. It must end as -1 when the transfer
            // unpacks the body, and as the packed length when the caller asked for gzip itself.
            qint64 lastTotal = 0;
            options.onProgress = [&lastTotal](qint64, qint64 total) { lastTotal = total; };
            HttpTransferRequest request(server.url(path));
            if (!c.acceptEncoding.isEmpty())
                request.setHeader("Accept-Encoding", c.acceptEncoding);

            const auto outcome = runTask(HttpTransfer::get(session, request, options));
            ASSERT_TRUE(outcome->done);
            // The header as the server saw it: the transfer's own list, or the caller's value
            // alone with nothing added.
            EXPECT_EQ(server.requests().last().headers.value("accept-encoding"),
                      c.acceptEncoding.isEmpty() ? QByteArray("gzip, deflate, br") : c.acceptEncoding);
            if (c.failure) {
                const auto error = outcome->errorAs<HttpTransferError>();
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind(), *c.failure) << error->what();
                // The status is kept for answers that could not be unpacked as well, so the
                // damaged case reports 200 together with invalidAnswer.
                EXPECT_EQ(error->status(), c.response.status);
                // An error page is unpacked too, and it stays in the error even when the body was
                // meant for a file.
                EXPECT_EQ(error->body(), c.body);
                EXPECT_FALSE(QFile::exists(file));
                continue;
            }
            const auto failure = outcome->errorAs<HttpTransferError>();
            ASSERT_TRUE(outcome->value) << (failure ? failure->what() : "");
            // The announced length is the packed body's: no fraction of it is reported.
            EXPECT_EQ(lastTotal, c.acceptEncoding.isEmpty() ? -1 : c.body.size());
            if (!toFile) {
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing two bodies of up to
                // 300 KiB.
                EXPECT_TRUE(outcome->value->body == c.body);
                continue;
            }
            QFile written(file);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.readAll() == c.body);
        }
    }
}

// Downloads a large body to a file twice, once with room and once with a file size limit that
// stops the writing partway. Success must leave exactly the finished file, and failure an empty
// directory.
TEST(HttpTransfer, AFileIsInPlaceWholeOnlyWhenTheTransferSucceeds)
{
    LoopbackHttpServer server(LoopbackHttpServer::Thread::own);
    HttpTransferSession session;
    // 25,165,829 bytes. The odd 5 at the end leaves a short last piece, which would be missing if
    // only full blocks were written.
    const QByteArray large = bodyOfSize(24 * MB + 5);
    server.answer(QStringLiteral("/large"), answer(200, large));
    // The disk refuses to grow a file past 1 MB (as a full one does) while `full` holds.
    struct Case {
        const char* name;
        bool full;
    };
    for (const Case& c : {Case{"room on the disk", false}, Case{"the disk full mid-body", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("download"));
        HttpTransfer::Options options;
        // Exactly the body's size, so this also checks that a body equal to the limit is accepted.
        options.maxBytes = large.size();
        options.file = file;
        qint64 lastReceived = 0;
        options.onProgress = [&](qint64 received, qint64 total) {
            EXPECT_EQ(total, large.size());
            lastReceived = received;
        };
        // Holds the limit as found, whatever it is, so that the guard can restore it.
        rlimit unlimited{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Once it is
        // ignored, the write fails with an error instead, and the transfer can report that.
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        // Set up before the limit is lowered, so every exit from here on restores it. The limit
        // goes back first and the signal second: the other way round, a write in between could
        // still end the process.
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &unlimited);
            std::signal(SIGXFSZ, previousSignal);
        });
        if (c.full) {
            rlimit small = unlimited;
            // Lowers only the soft limit. The hard one stays, so the process may raise the soft
            // limit again afterwards without special rights.
            small.rlim_cur = MB;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }

        const auto outcome = runTask(
            HttpTransfer::get(session, HttpTransferRequest(server.url(QStringLiteral("/large"))), options),
            60000);
        ASSERT_TRUE(outcome->done);
        // Hidden entries are listed as well, so a partial file under a dotted name would be
        // noticed.
        const QStringList files =
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.full) {
            const auto error = outcome->errorAs<HttpTransferError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), Kind::fileSystem) << error->what();
            // Pins the start of the message with the path the caller gave. What follows the colon
            // is left open.
            EXPECT_TRUE(error->description().startsWith(QStringLiteral("Cannot write ") + file + u':'))
                << error->what();
            EXPECT_EQ(files, QStringList());
            continue;
        }
        const auto failure = outcome->errorAs<HttpTransferError>();
        ASSERT_TRUE(outcome->value) << (failure ? failure->what() : "");
        // The last progress call must report the complete size, so a display fed by it ends at 100
        // percent.
        EXPECT_EQ(lastReceived, large.size());
        // The only entry is the final name: the partial file was moved or removed, not left beside
        // it.
        EXPECT_EQ(files, QStringList{QStringLiteral("download")});
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll() == large);
    }
}
