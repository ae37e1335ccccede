#include "ServiceFixture.h"

#include "platform/TaskCancelled.h"
#include "scraper/RequestGate.h"
#include "scraper/RequestSpacing.h"
#include "scraper/SSTransferError.h"
#include "scraper/ScreenScraperError.h"
#include "support/HangUpServer.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

namespace {

using Kind = ScreenScraperError::Kind;
using Parameters = ScreenScraperQuery::Parameters;

class RequestLayerTest : public ServiceFixture {
  protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        service.answer(QStringLiteral("jeu.php"), R"({"response": {"jeu": {"id": "1"}}})");
    }

    QCoro::Task<QByteArray> request(const Parameters& parameters, ms timeout = ms(1000))
    {
        return client->requests().makeRequest(QStringLiteral("jeu.php"), parameters, timeout);
    }

    // Starts `count` requests at once and runs them to their end.
    std::vector<std::shared_ptr<TaskOutcome<QByteArray>>> runParallel(int count, const Parameters& parameters)
    {
        std::vector<std::shared_ptr<TaskOutcome<QByteArray>>> outcomes;
        for (int i = 0; i < count; ++i)
            outcomes.push_back(startTask(request(parameters)));
        processEventsUntil(
            [&] {
                return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->done; });
            },
            20000);
        return outcomes;
    }

    static CannedResponse status(int code, const QByteArray& body = "Erreur")
    {
        CannedResponse response;
        response.status = code;
        response.body = body;
        return response;
    }
};

} // namespace

TEST_F(RequestLayerTest, ValuesArriveAsTyped)
{
    const QString tricky = QStringLiteral("p+ss&w=rd#1é");
    storeUser(QStringLiteral("bob smith"), tricky);
    Parameters parameters = baseParameters();
    parameters.insert(QStringLiteral("romnom"), QStringLiteral("Sonic & Knuckles (USA) [!]+100%.zip"));

    const auto outcome = runTask(request(parameters));
    ASSERT_TRUE(outcome->value) << "the service did not accept the account";
    const auto calls = service.calls(QStringLiteral("jeu.php"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].query.value(QStringLiteral("sspassword")), tricky);
    EXPECT_EQ(calls[0].query.value(QStringLiteral("ssid")), QStringLiteral("bob smith"));
    EXPECT_EQ(calls[0].query.value(QStringLiteral("devpassword")), MockScreenScraper::developerPassword);
    EXPECT_EQ(calls[0].query.value(QStringLiteral("romnom")),
              QStringLiteral("Sonic & Knuckles (USA) [!]+100%.zip"));
    EXPECT_EQ(calls[0].query.value(QStringLiteral("softname")), QStringLiteral("Zorvane"));
    EXPECT_EQ(calls[0].query.value(QStringLiteral("output")), QStringLiteral("json"));
}

TEST_F(RequestLayerTest, StatusesBecomeErrorsWithoutRetry)
{
    struct Case {
        int status;
        Kind kind;
        QString basicPayload; // what makeBasicRequest reports
    };
    const std::vector<Case> cases{
        {401, Kind::invalidCredentials, {}},
        {403, Kind::invalidCredentials, {}},
        {404, Kind::gameNotFound, {}},
        {429, Kind::rateLimitExceeded, {}},
        {431, Kind::dailyQuotaExceeded, {}},
        {400, Kind::apiError, QStringLiteral("HTTP 400: Erreur")},
        {500, Kind::apiError, QStringLiteral("HTTP 500: Erreur")},
    };
    const Parameters parameters = baseParameters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        for (const bool basic : {false, true}) {
            client = ScreenScraperAPI::create(scaledTimings());
            const qsizetype before = service.calls().size();
            service.script(status(c.status));
            auto outcome =
                basic ? runTask(client->requests().makeBasicRequest(QStringLiteral("jeu.php"), parameters))
                      : runTask(request(parameters));
            const auto error = outcome->errorAs<ScreenScraperError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), c.kind);
            if (c.kind == Kind::apiError) {
                EXPECT_EQ(error->payload(), basic ? c.basicPayload : QStringLiteral("HTTP %1").arg(c.status));
            }
            EXPECT_EQ(service.calls().size(), before + 1);
        }
    }
}

TEST_F(RequestLayerTest, ErrorBodiesAreLoggedCleanAndShort)
{
    const QByteArray body = "Erreur :\x1b[31m champ obligatoire\r\n manquant\x07 " + QByteArray(250, 'x');
    service.script(status(400, body));
    StdoutCapture output;
    const auto outcome = runTask(request(baseParameters()));
    const QString log = QString::fromUtf8(output.text());
    ASSERT_TRUE(outcome->errorAs<ScreenScraperError>());

    QString expected = QStringLiteral("Erreur :[31m champ obligatoire manquant ") + QString(250, u'x');
    expected.truncate(100);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ HTTP 400: ") + expected + u'\n')) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [Missing Params] Check required parameters: devid, "
                                            "devpassword, output, softname, ssid, sspassword\n")));
    EXPECT_FALSE(log.contains(QChar(0x1b)));
}

TEST_F(RequestLayerTest, TimeOutsAreRetriedOnTheirSchedule)
{
    struct Case {
        const char* name;
        CannedResponse answer;
        ms idleTimeout;
        ms limit;    // the transfer limit
        ms transfer; // how long one attempt lasts
    };
    CannedResponse silent;
    silent.unanswered = true;
    CannedResponse endless; // a body that keeps coming, slower than the limit allows
    endless.body = QByteArray(4000, 'x');
    endless.chunkSize = 10;
    endless.chunkIntervalMs = 5;
    const std::vector<Case> cases{
        {"no answer", silent, ms(150), ms(5000), ms(150)},
        {"endless body", endless, ms(2000), ms(150), ms(150)},
    };
    const ScreenScraperTimings timings = scaledTimings();
    const Parameters parameters = baseParameters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenScraperTimings caseTimings = timings;
        caseTimings.transferLimit = c.limit;
        client = ScreenScraperAPI::create(caseTimings);
        const qsizetype before = service.calls().size();
        for (int i = 0; i < 3; ++i)
            service.script(c.answer);
        StdoutCapture output;
        const Clock::time_point start = Clock::now();
        const auto outcome = runTask(request(parameters, c.idleTimeout), 20000);
        const Clock::time_point end = Clock::now();
        const QString log = QString::fromUtf8(output.text());

        const auto error = outcome->errorAs<SSTransferError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), SSTransferError::Kind::timedOut);
        const auto calls = service.calls().mid(before);
        ASSERT_EQ(calls.size(), 3);
        // Qt's idle timer may fire a little early. The whole schedule is measured here, where the
        // requests are made; the mock stamps arrivals on its own thread, which a loaded machine may
        // run late for one request, so each gap there is only held to its retry delay.
        const ms attempt = c.transfer * 8 / 10;
        const ms cooldown = timings.timeoutCooldown;
        EXPECT_GE(between(start, end),
                  3 * (attempt + cooldown) + timings.retryDelays[0] + timings.retryDelays[1]);
        EXPECT_GE(between(calls[0].arrival, calls[1].arrival), timings.retryDelays[0]);
        EXPECT_GE(between(calls[1].arrival, calls[2].arrival), timings.retryDelays[1]);
        EXPECT_TRUE(log.contains(QStringLiteral("🔄 [Retry 2/2] jeu.php")));
        EXPECT_TRUE(log.contains(QStringLiteral("❌ [Timeout] jeu.php failed after 3 attempts")));
    }
}

TEST_F(RequestLayerTest, RefusedConnectionsAreRetriedThenReported)
{
    quint16 closedPort = 0;
    {
        HangUpServer probe;
        ASSERT_TRUE(probe.listen());
        closedPort = probe.port();
    }
    AppPrefs::setValue(ScreenScraperQuery::baseUrlKey,
                       QStringLiteral("http://127.0.0.1:%1/api2/").arg(closedPort));
    const Clock::time_point start = Clock::now();
    const auto outcome = runTask(request(baseParameters()));
    const auto error = outcome->errorAs<SSTransferError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SSTransferError::Kind::cannotConnect);
    const ScreenScraperTimings timings = scaledTimings();
    EXPECT_GE(between(start, Clock::now()), timings.retryDelays[0] + timings.retryDelays[1]);
}

TEST_F(RequestLayerTest, AddressesTheRulesRefuseSendNothing)
{
    struct Case {
        const char* base;
        QString payload;
    };
    const std::vector<Case> cases{
        {"http://api.screenscraper.example/api2/", QStringLiteral("Invalid URL")},
        {"ftp://127.0.0.1/api2/", QStringLiteral("Invalid URL")},
        {"https://api.screenscraper.example/api2/?x=1", QStringLiteral("Invalid URL")},
    };
    const Parameters parameters = baseParameters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        AppPrefs::setValue(ScreenScraperQuery::baseUrlKey, QString::fromLatin1(c.base));
        const auto error = runTask(request(parameters))->errorAs<ScreenScraperError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->payload(), c.payload);
    }
    EXPECT_TRUE(service.calls().isEmpty());
}

TEST_F(RequestLayerTest, ARedirectToAPlainAddressIsRefusedAndLoggedWithoutKeys)
{
    service.script(
        CannedResponse::redirect(302, QStringLiteral("http://media.example/x?devpassword=abc&romnom=a")));
    StdoutCapture output;
    const auto error = runTask(request(baseParameters()))->errorAs<SSTransferError>();
    const QString log = QString::fromUtf8(output.text());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SSTransferError::Kind::redirectRefused);
    EXPECT_TRUE(log.contains(QStringLiteral("http://media.example/x?devpassword=***&romnom=a")))
        << log.toStdString();
    EXPECT_EQ(service.calls().size(), 1);
}

TEST_F(RequestLayerTest, LongAnswersCancelsAndOtherHostsEndTheTransfer)
{
    CannedResponse endless = status(200, QByteArray(12 * 1024 * 1024, 'x'));
    endless.sendContentLength = false;
    endless.chunkSize = 256 * 1024;
    CannedResponse stalled = status(200, QByteArray(64 * 1024, 'x'));
    stalled.stallAfter = 1024;
    const QString elsewhere =
        QStringLiteral("http://localhost:%1/api2/jeu.php").arg(QUrl(service.baseUrl()).port());
    struct Case {
        const char* name;
        CannedResponse answer;
        bool cancelOnFirstBytes;
        std::optional<SSTransferError::Kind> kind; // nullopt: TaskCancelled
    };
    const std::vector<Case> cases{
        {"answer over the cap", endless, false, SSTransferError::Kind::tooLarge},
        {"cancel mid-body", stalled, true, std::nullopt},
        {"redirect to another host", CannedResponse::redirect(302, elsewhere), false,
         SSTransferError::Kind::redirectRefused},
    };
    // The bytes decide, never the clock: a loaded machine may take longer than the scaled-down
    // whole-transfer limit to send the answer over the cap, which would then time out and be tried
    // again.
    ScreenScraperTimings timings = scaledTimings();
    timings.transferLimit = ms(600000);
    client = ScreenScraperAPI::create(timings);
    const Parameters parameters = baseParameters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 sentBefore = service.bodyBytesSent();
        const qsizetype callsBefore = service.calls().size();
        service.script(c.answer);
        CancelToken cancel;
        const auto outcome = startTask(
            client->requests().makeRequest(QStringLiteral("jeu.php"), parameters, ms(10000), cancel));
        if (c.cancelOnFirstBytes) {
            ASSERT_TRUE(processEventsUntil([&] { return service.bodyBytesSent() > sentBefore; }));
            cancel.cancel();
        }
        ASSERT_TRUE(processEventsUntil([&] { return outcome->done; }));
        service.releaseStalled();
        if (c.kind) {
            const auto error = outcome->errorAs<SSTransferError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), *c.kind);
        } else {
            EXPECT_TRUE(outcome->errorAs<TaskCancelled>());
        }
        // None of these is tried again.
        EXPECT_EQ(service.calls().size(), callsBefore + 1);
    }
}

TEST_F(RequestLayerTest, ParallelRequestsAreSpacedAndOneAtATime)
{
    const ScreenScraperTimings timings = scaledTimings();
    const Parameters parameters = baseParameters();
    // The gaps are kept where the requests are made, so a run lasts at least their sum there.
    // Arrivals are stamped on the mock's thread, which a loaded machine may run late for one
    // request and not the next, so they are checked only for overlap.
    const auto runSpaced = [&](int count, ms spacing) {
        const Clock::time_point start = Clock::now();
        for (const auto& outcome : runParallel(count, parameters))
            EXPECT_TRUE(outcome->value);
        EXPECT_GE(between(start, Clock::now()), (count - 1) * spacing);
    };

    runSpaced(10, timings.spacingWithoutProfile);
    ASSERT_TRUE(runTask(client->loadUserProfile())->value);
    EXPECT_EQ(client->requests().gateCapacity(), 1);
    runSpaced(10, timings.spacingSingleThread);
    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 21);
    for (qsizetype i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].inFlight, 1) << i;
}

TEST_F(RequestLayerTest, AfterTheQuotaIsSpentNothingMoreIsSent)
{
    service.setDailyQuota(3);
    const auto outcomes = runParallel(10, baseParameters());
    int answered = 0;
    int refused = 0;
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome->done);
        if (outcome->value)
            ++answered;
        else if (const auto error = outcome->errorAs<ScreenScraperError>())
            refused += error->kind() == Kind::dailyQuotaExceeded;
    }
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(refused, 7);
    EXPECT_EQ(service.calls().size(), 4);
    EXPECT_TRUE(client->requests().quotaExceeded());

    const auto later =
        runTask(client->requests().makeBasicRequest(QStringLiteral("jeu.php"), baseParameters()));
    ASSERT_TRUE(later->errorAs<ScreenScraperError>());
    EXPECT_EQ(later->errorAs<ScreenScraperError>()->kind(), Kind::dailyQuotaExceeded);
    EXPECT_EQ(service.calls().size(), 4);
}

TEST_F(RequestLayerTest, PasswordsReachNoLogAndNoError)
{
    const Parameters parameters = baseParameters();
    const auto url =
        ScreenScraperQuery::buildUrl(*ScreenScraperQuery::baseUrl(), QStringLiteral("jeu.php"), parameters);
    ASSERT_TRUE(url);
    // An error page that echoes what it was asked.
    const QByteArray echo = "Erreur interne pour " + url->query(QUrl::FullyEncoded).toUtf8() + " (" +
                            password + ", " + MockScreenScraper::developerPassword.toUtf8() + ")";
    const QList<QByteArray> secrets{password, MockScreenScraper::developerPassword.toUtf8(),
                                    ScreenScraperQuery::encode(MockScreenScraper::developerPassword)};

    StdoutCapture output;
    LogRecorder log;
    QList<std::shared_ptr<TaskOutcome<QByteArray>>> failed;
    for (int i = 0; i < 3; ++i)
        service.script(status(500, echo));
    failed.append(runTask(request(parameters)));
    failed.append(runTask(client->requests().makeBasicRequest(QStringLiteral("jeu.php"), parameters)));
    const auto profile = runTask(client->loadUserProfile());
    const QByteArray printed = output.text();

    QStringList errors;
    for (const auto& outcome : failed) {
        ASSERT_TRUE(outcome->errorAs<ScreenScraperError>());
        errors.append(QString::fromUtf8(outcome->errorAs<ScreenScraperError>()->what()));
    }
    ASSERT_TRUE(profile->errorAs<ScreenScraperError>());
    errors.append(QString::fromUtf8(profile->errorAs<ScreenScraperError>()->what()));
    EXPECT_TRUE(
        errors[1].startsWith(QStringLiteral("ScreenScraper API error: HTTP 500: Erreur interne pour ")))
        << errors[1].toStdString();

    QByteArray everything = printed + errors.join(u'\n').toUtf8();
    for (const LogRecorder::Entry& entry : log.entries())
        everything += entry.text.toUtf8();
    for (const QByteArray& secret : secrets)
        EXPECT_FALSE(everything.contains(secret)) << secret.constData();
}

TEST(ScreenScraperQuery, RedactionMasksTheAccountKeys)
{
    struct Case {
        const char* url;
        const char* shown;
    };
    const std::vector<Case> cases{
        {"https://h.example/api2/"
         "jeu.php?devid=d&devpassword=p%2Bq&softname=Zorvane&ssid=u&sspassword=s&romnom=a%20b",
         "https://h.example/api2/"
         "jeu.php?devid=***&devpassword=***&softname=Zorvane&ssid=***&sspassword=***&romnom=a%20b"},
        {"https://h.example/x?Old_PassWord=1&user%5Fpassword=2&key=3",
         "https://h.example/x?Old_PassWord=***&user_password=***&key=3"},
        {"https://user:secret@h.example/x", "https://user@h.example/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenScraperQuery::redactUrl(QUrl::fromEncoded(c.url)), QString::fromLatin1(c.shown));
}

TEST(ScreenScraperQuery, TextRedactionMasksWholeKeys)
{
    const ScreenScraperQuery::Parameters parameters{
        {QStringLiteral("ssid"), QStringLiteral("alice")},
        {QStringLiteral("sspassword"), QStringLiteral("alice pass")},
        {QStringLiteral("devpassword"), QStringLiteral("p+q")},
        {QStringLiteral("romnom"), QStringLiteral("zelda")},
    };
    struct Case {
        const char* text;
        const char* shown;
    };
    const std::vector<Case> cases{
        {"user alice, password alice pass", "user ***, password ***"},
        {"sspassword=alice%20pass&ssid=alice", "sspassword=***&ssid=***"},
        {"sspassword=alice+pass devpassword=p%2Bq", "sspassword=*** devpassword=***"},
        {"romnom=zelda", "romnom=zelda"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenScraperQuery::redactText(QString::fromLatin1(c.text), parameters),
                  QString::fromLatin1(c.shown));
}

TEST(RequestSpacing, StartsAreReservedApartAndCheckedWhenSent)
{
    using Clock = RequestSpacing::Clock;
    const Clock::time_point t0{};
    const auto at = [&](int msAfter) { return t0 + std::chrono::milliseconds(msAfter); };
    const std::chrono::milliseconds gap(100);

    RequestSpacing spacing;
    // Three requests asking at the same moment get three distinct starts.
    EXPECT_EQ(spacing.reserve(at(0), gap), at(0));
    EXPECT_EQ(spacing.reserve(at(0), gap), at(100));
    EXPECT_EQ(spacing.reserve(at(10), gap), at(200));
    // A request asking long after the last start is not delayed.
    EXPECT_EQ(spacing.reserve(at(1000), gap), at(1000));

    // The first start is free; one woken too soon after it waits the rest.
    EXPECT_EQ(spacing.tryStart(at(1000), gap), std::nullopt);
    EXPECT_EQ(spacing.tryStart(at(1030), gap), std::optional<Clock::duration>(std::chrono::milliseconds(70)));
    EXPECT_EQ(spacing.tryStart(at(1100), gap), std::nullopt);
    // A late start moves the next reservation.
    EXPECT_EQ(spacing.tryStart(at(1500), gap), std::nullopt);
    EXPECT_EQ(spacing.reserve(at(1450), gap), at(1600));
    // A request that went out late counts from when it went out.
    EXPECT_EQ(spacing.tryStart(at(2000), gap), std::nullopt);
    spacing.sent(at(2030));
    EXPECT_EQ(spacing.tryStart(at(2100), gap), std::optional<Clock::duration>(std::chrono::milliseconds(30)));
    EXPECT_EQ(spacing.reserve(at(2100), gap), at(2130));
}

TEST(RequestGate, PlacesPassFirstInFirstOut)
{
    RequestGate gate(1);
    QList<int> order;
    std::vector<RequestGate::Ticket> held;
    const auto enter = [&](int id) -> QCoro::Task<> {
        RequestGate::Ticket ticket = co_await gate.enter();
        order.append(id);
        held.push_back(std::move(ticket));
    };
    for (int id = 0; id < 4; ++id)
        startTask(enter(id));
    processEventsUntil([&] { return order.size() == 1; }, 1000);
    EXPECT_EQ(order, QList<int>{0});
    EXPECT_EQ(gate.waiting(), 3);

    held.front().release();
    processEventsUntil([&] { return order.size() == 2; }, 1000);
    EXPECT_EQ(order, (QList<int>{0, 1}));

    // A larger capacity lets the rest in, in order.
    gate.setCapacity(3);
    processEventsUntil([&] { return order.size() == 4; }, 1000);
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(gate.inside(), 3);
}

// Each way a transfer fails without an answer says in words what failed (never by a number), and
// only the passing failures are tried again.
TEST(SSTransferErrorTest, FailuresAreDescribedInWords)
{
    using Failure = HttpTransferError::Kind;
    const struct {
        Failure failure;
        const char* starts;
        bool retryable;
    } cases[] = {
        {Failure::tls, "The secure (TLS) connection to the server failed", false},
        {Failure::hostNotFound, "A server with the specified hostname could not be found", false},
        {Failure::connectionRefused, "Could not connect to the server", true},
        {Failure::connectionLost, "The network connection was lost", true},
        {Failure::timedOut, "The request timed out", true},
        {Failure::tooSlow, "The request timed out", true},
        {Failure::refused, "The server redirected the request to an address that is not allowed", false},
        {Failure::tooManyRedirects, "The server redirected the request too many times", false},
        {Failure::tooLarge, "The answer is larger than the limit", false},
        {Failure::network, "The network transfer failed.", false},
    };
    for (const auto& c : cases) {
        const SSTransferError error(SSTransferError::kindOf(c.failure));
        const QString text = error.description();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.starts))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("(error"))) << text.toStdString();
        EXPECT_EQ(error.isRetryable(), c.retryable) << text.toStdString();
    }
}
