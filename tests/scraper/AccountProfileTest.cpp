/*
 * These tests follow a ScreenScraper account from its raw text record to its effect on the client.
 * The first three work on plain values: parsing with defaults, the console lines, and the gate and
 * spacing derived from the thread count. The fixture tests then run a client against a mock
 * service and count its requests, which shows when a profile is reused, shared between callers,
 * refused before sending or asked for again. A client keeps the profile it has loaded, so tests
 * that need a fresh load create a new client first.
 */
#include "ServiceFixture.h"

#include "scraper/SSDecodingError.h"
#include "scraper/ScreenScraperError.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

namespace {

using Kind = ScreenScraperError::Kind;

class AccountProfileTest : public ServiceFixture {
  protected:
    // A success and an error of another type both give nullopt, so a test expecting success needs
    // a second check, such as whether the client now holds a profile.
    std::optional<Kind> errorKind(const std::shared_ptr<TaskOutcome<SSUserProfile>>& outcome)
    {
        const auto error = outcome->errorAs<ScreenScraperError>();
        return error ? std::optional<Kind>(error->kind()) : std::nullopt;
    }
};

} // namespace

TEST(SSUserProfile, NumbersFromTheAccountRecord)
{
    struct Case {
        const char* name;
        SSUser user;
        qint64 niveau;
        qint64 maxthreads;
        qint64 maxrequestsperday;
        const char* label;
    };
    // Passing nullopt leaves the field out of the record, which is different from a field that is
    // present but empty.
    const auto user = [](std::optional<QString> niveau, std::optional<QString> threads,
                         std::optional<QString> perDay = QStringLiteral("20000")) {
        SSUser record;
        record.niveau = niveau;
        record.maxthreads = threads;
        record.maxrequestsperday = perDay;
        return record;
    };
    // A number counts when the whole string is an integer that fits, with a sign allowed: "+3"
    // gives 3 and "-2" stays -2. Letters, blanks, fractions and overflow fall back to the default,
    // which is 0 for the level, 1 for threads and 10000 for the daily limit. The label follows the
    // threads and not the level, so level 0 with three threads is still "Multi-thread".
    const std::vector<Case> cases{
        {"four threads", user(QStringLiteral("2"), QStringLiteral("4")), 2, 4, 20000, "Multi-thread"},
        {"one thread", user(QStringLiteral("1"), QStringLiteral("1")), 1, 1, 20000, "Free"},
        {"no thread count", user(QStringLiteral("1"), std::nullopt), 1, 1, 20000, "Free"},
        {"no daily limit", user(QStringLiteral("1"), QStringLiteral("1"), std::nullopt), 1, 1, 10000, "Free"},
        {"level with letters", user(QStringLiteral("2a"), QStringLiteral("+3")), 0, 3, 20000, "Multi-thread"},
        {"empty level", user(QString(), QStringLiteral("-2")), 0, -2, 20000, "Free"},
        {"blank around a number", user(QStringLiteral(" 2"), QStringLiteral("2 ")), 0, 1, 20000, "Free"},
        {"fraction and overflow", user(QStringLiteral("1.5"), QStringLiteral("99999999999999999999")), 0, 1,
         20000, "Free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SSUserProfile profile = SSUserProfile::from(c.user, QStringLiteral("alice"));
        EXPECT_EQ(profile.username, QStringLiteral("alice"));
        EXPECT_EQ(profile.niveau, c.niveau);
        EXPECT_EQ(profile.maxthreads, c.maxthreads);
        EXPECT_EQ(profile.maxrequestsperday, c.maxrequestsperday);
        // No record here sets a download speed, so 128 is what a profile holds without one.
        EXPECT_EQ(profile.maxdownloadspeed, 128);
        EXPECT_EQ(profile.accountLabel(), QString::fromLatin1(c.label));
    }
}

TEST(SSUserProfile, TheQuotaLineOnlyAboveHalfOfAKnownLimit)
{
    struct Case {
        qint64 today;
        qint64 limit;
        const char* warning; // nullptr: no quota line
    };
    // The comparison is strict and made on the counts, not on the rounded percentage: 5001 of
    // 10000 warns and prints 50%, while 5000 prints nothing. A limit of zero or less is treated as
    // unknown, which also keeps zero out of the division.
    const std::vector<Case> cases{
        {6000, 10000, "⚠️ [Quota Warning] You've used 60% of daily quota - expect slower responses"},
        {5001, 10000, "⚠️ [Quota Warning] You've used 50% of daily quota - expect slower responses"},
        {5000, 10000, nullptr},
        {12, 0, nullptr},
        {12, -1, nullptr},
    };
    for (const Case& c : cases) {
        SSUserProfile profile;
        // The "%2" must reach the output as typed. With chained QString::arg calls, a marker
        // inside an inserted name would be replaced by the next argument.
        profile.username = QStringLiteral("bob %2");
        profile.requeststoday = c.today;
        profile.maxrequestsperday = c.limit;
        const QStringList lines = profile.consoleLines(std::chrono::milliseconds(2000));
        // Stops the test here if lines are missing, because the indexing below would run past the
        // end of the list.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("🧩 ScreenScraper Profile: bob %2 (Niveau 0, Free)"));
        EXPECT_EQ(lines[1],
                  QStringLiteral("   Threads allowed: 1 | Requests today: %1/%2").arg(c.today).arg(c.limit));
        EXPECT_EQ(lines[2], QStringLiteral("   Adaptive delay: 2000ms"));
        EXPECT_EQ(lines.size(), c.warning ? 4 : 3) << c.today << '/' << c.limit;
        if (c.warning) {
            // The size check above doesn't stop the test, so value() is used: it gives an empty
            // string if the fourth line is missing, where operator[] would be out of range.
            EXPECT_EQ(lines.value(3), QString::fromUtf8(c.warning));
        }
    }
}

TEST(ScreenScraperRequestLayer, TheAccountThreadsSetTheGateAndTheSpacing)
{
    const ScreenScraperTimings timings;
    struct Case {
        qint64 maxthreads;
        int capacity;
        std::chrono::milliseconds spacing;
    };
    // The shorter list of outcomes hides a clamp: 0 and -5 threads still leave a gate of 1, since
    // a gate of zero would let no request through. Multi-thread spacing starts at two threads.
    const std::vector<Case> cases{
        {4, 4, timings.spacingMultiThread},   {2, 2, timings.spacingMultiThread},
        {1, 1, timings.spacingSingleThread},  {0, 1, timings.spacingSingleThread},
        {-5, 1, timings.spacingSingleThread},
    };
    for (const Case& c : cases) {
        // A new layer for each case, because applying a thread count changes it and the starting
        // values are checked first.
        const auto layer = ScreenScraperRequestLayer::create(timings);
        EXPECT_EQ(layer->gateCapacity(), 1);
        EXPECT_EQ(layer->spacing(), timings.spacingWithoutProfile);
        layer->applyAccountThreads(c.maxthreads);
        EXPECT_EQ(layer->gateCapacity(), c.capacity) << c.maxthreads;
        EXPECT_EQ(layer->spacing(), c.spacing) << c.maxthreads;
    }
}

TEST_F(AccountProfileTest, TheProfileIsLoadedOnceAndTunesTheClient)
{
    // Gives alice four threads before the load. The verification test below sees "1" for her,
    // which would leave the gate at its starting size and prove nothing.
    service.addAccount(
        QStringLiteral("alice"),
        MockScreenScraper::Account{QString::fromUtf8(password), QStringLiteral("3"), QStringLiteral("4")});
    StdoutCapture output;
    const auto first = runTask(client->loadUserProfile());
    const auto second = runTask(client->loadUserProfile());
    const QString log = QString::fromUtf8(output.text());

    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(first->value->username, QStringLiteral("alice"));
    EXPECT_EQ(first->value->niveau, 3);
    EXPECT_EQ(first->value->maxthreads, 4);
    EXPECT_EQ(second->value->maxthreads, 4);
    EXPECT_EQ(client->userProfile()->maxthreads, 4);
    // The second load is answered from the profile the client already holds.
    EXPECT_EQ(service.calls(QStringLiteral("ssuserInfos.php")).size(), 1);
    EXPECT_EQ(client->requests().gateCapacity(), 4);
    EXPECT_EQ(client->requests().spacing(), scaledTimings().spacingMultiThread);
    EXPECT_TRUE(log.contains(QStringLiteral("🧩 ScreenScraper Profile: alice (Niveau 3, Multi-thread)")));
    EXPECT_FALSE(log.contains(QString::fromUtf8(password)));
}

TEST_F(AccountProfileTest, ConcurrentLoadsShareOneRequestAndItsOutcome)
{
    struct Case {
        const char* name;
        std::optional<CannedResponse> script;
        std::optional<Kind> error;
    };
    CannedResponse refused;
    refused.status = 403;
    // The delay keeps the first request open while the second load begins, so that there is
    // something to join.
    refused.delayMs = 30;
    CannedResponse slow;
    slow.delayMs = 30;
    slow.body = fixture("ssuserInfos.json");
    const std::vector<Case> cases{
        {"success", slow, std::nullopt},
        {"failure", refused, Kind::invalidCredentials},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A client that still held the profile from the success case would send no request in the
        // failure case.
        client = ScreenScraperAPI::create(scaledTimings());
        // The service's call list keeps growing across the cases, so each case compares with its
        // own starting count.
        const qsizetype before = service.calls().size();
        if (c.script)
            service.script(*c.script);
        StdoutCapture output;
        // startTask returns without waiting. With runTask the first load would be finished before
        // the second began, and the two would never overlap.
        const auto first = startTask(client->loadUserProfile());
        const auto second = startTask(client->loadUserProfile());
        processEventsUntil([&] { return first->done && second->done; });
        const QString log = QString::fromUtf8(output.text());

        EXPECT_EQ(service.calls().size(), before + 1);
        EXPECT_TRUE(log.contains(QStringLiteral("⏳ [Auth] User profile already loading")));
        EXPECT_EQ(errorKind(first), c.error);
        EXPECT_EQ(errorKind(second), c.error);
        EXPECT_EQ(client->userProfile().has_value(), !c.error);
    }
    // A failed load leaves no profile: the next call asks again.
    ASSERT_TRUE(runTask(client->loadUserProfile())->value);
    // One request from each of the two cases and one from the retry.
    EXPECT_EQ(service.calls(QStringLiteral("ssuserInfos.php")).size(), 3);
}

TEST_F(AccountProfileTest, MissingCredentialsSendNothing)
{
    // Each case removes one credential and puts it back afterwards, so that the next case fails
    // for its own reason alone.
    struct Case {
        const char* name;
        std::function<void()> forget;
        std::function<void()> restore;
        Kind error;
    };
    const std::vector<Case> cases{
        {"no stored user", [] { runTask(ScreenScraperConfig::deleteUserCredentials()); },
         [this] { storeUser(QStringLiteral("alice"), QString::fromUtf8(password)); }, Kind::notAuthenticated},
        {"no developer pair", [] { BuiltInDeveloperPair::replaceForTesting(std::nullopt); },
         [] {
             BuiltInDeveloperPair::replaceForTesting(ScreenScraperCredentials{
                 MockScreenScraper::developerId, MockScreenScraper::developerPassword});
         },
         Kind::missingDeveloperCredentials},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.forget();
        client = ScreenScraperAPI::create(scaledTimings());
        EXPECT_EQ(errorKind(runTask(client->loadUserProfile())), c.error);
        // Building the common parameters fails with the same kind, so the refusal doesn't depend
        // on which request was about to be made.
        const auto base = runTask(client->baseParameters())->errorAs<ScreenScraperError>();
        ASSERT_TRUE(base);
        EXPECT_EQ(base->kind(), c.error);
        c.restore();
    }
    // Typed user credentials don't replace the developer pair: without it, verification is refused
    // as well.
    BuiltInDeveloperPair::replaceForTesting(std::nullopt);
    const auto verify =
        runTask(client->verifyCredentials(QStringLiteral("alice"), QString::fromUtf8(password)));
    ASSERT_TRUE(verify->errorAs<ScreenScraperError>());
    EXPECT_EQ(verify->errorAs<ScreenScraperError>()->kind(), Kind::missingDeveloperCredentials);
    // Covers the whole test: both loads, both parameter calls and the verification stopped before
    // reaching the service.
    EXPECT_TRUE(service.calls().isEmpty());
}

TEST_F(AccountProfileTest, AnAnswerWithoutAnAccountRecord)
{
    struct Case {
        QByteArray body;
        bool decodingError;
    };
    // Valid JSON without a usable account record counts as refused credentials, whether the
    // response is empty, absent or holds an array where the record belongs. Text that isn't JSON
    // is a decoding error instead, so a broken answer isn't mistaken for a wrong password.
    const std::vector<Case> cases{
        {R"({"header": {"success": "true"}, "response": {}})", false},
        {R"({"header": {"success": "true"}})", false},
        {R"({"response": {"ssuser": []}})", false},
        {"Erreur de login", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.constData());
        CannedResponse answer;
        answer.body = c.body;
        service.script(answer);
        const auto outcome = runTask(client->loadUserProfile());
        if (c.decodingError) {
            EXPECT_TRUE(outcome->errorAs<SSDecodingError>());
        } else {
            EXPECT_EQ(errorKind(outcome), Kind::invalidCredentials);
        }
        // A scripted answer serves one request, so it is queued again for the verification.
        service.script(answer);
        const auto verified =
            runTask(client->verifyCredentials(QStringLiteral("alice"), QString::fromUtf8(password)));
        EXPECT_EQ(verified->errorAs<SSDecodingError>().has_value(), c.decodingError);
        EXPECT_EQ(verified->errorAs<ScreenScraperError>().has_value(), !c.decodingError);
    }
    EXPECT_FALSE(client->userProfile());
}

TEST_F(AccountProfileTest, VerifyingTypedCredentialsChangesNothingInTheClient)
{
    const auto right =
        runTask(client->verifyCredentials(QStringLiteral("alice"), QString::fromUtf8(password)));
    ASSERT_TRUE(right->value);
    // Verification returns the raw record, whose thread count is still text, and not the parsed
    // profile that loading gives.
    EXPECT_EQ(right->value->id, QStringLiteral("alice"));
    EXPECT_EQ(right->value->maxthreads, QStringLiteral("1"));

    const auto wrong = runTask(client->verifyCredentials(QStringLiteral("alice"), QStringLiteral("guess")));
    ASSERT_TRUE(wrong->errorAs<ScreenScraperError>());
    EXPECT_EQ(wrong->errorAs<ScreenScraperError>()->kind(), Kind::invalidCredentials);

    const auto calls = service.calls(QStringLiteral("ssuserInfos.php"));
    ASSERT_EQ(calls.size(), 2);
    // The typed password is what gets sent, not the stored one.
    EXPECT_EQ(calls[1].query.value(QStringLiteral("sspassword")), QStringLiteral("guess"));
    EXPECT_FALSE(client->userProfile());
    // A gate of 1 and the spacing used without a profile show that even the successful
    // verification didn't tune the request layer.
    EXPECT_EQ(client->requests().gateCapacity(), 1);
    EXPECT_EQ(client->requests().spacing(), scaledTimings().spacingWithoutProfile);
}
