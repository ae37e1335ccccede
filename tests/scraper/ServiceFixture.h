/*
 * Gives each service test its own user, settings and mock service, and a client to call it with.
 * SetUp stores the mock's address and developer pair before the user, while TearDown drops the
 * client before the base class cleans up. Asynchronous calls are run to their end through runTask.
 * The mock's account and the stored credentials have to agree for a login to work, so storeUser
 * writes both.
 */
#pragma once

#include "Fixtures.h"
#include "core/AppPrefs.h"
#include "scraper/BuiltInDeveloperPair.h"
#include "scraper/ScreenScraperAPI.h"
#include "scraper/ScreenScraperConfig.h"
#include "support/FakeSecretStore.h"
#include "support/MockScreenScraper.h"
#include "support/PrivateHomeTest.h"
#include "support/TaskRunner.h"

#include <QCoreApplication>

#include <chrono>

// A client pointed at the stand-in service, with the user "alice" stored (her password in a fake
// keyring), the stand-in's developer pair built in, and every wait 40 times shorter.
class ServiceFixture : public PrivateHomeTest {
  protected:
    using ms = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;

    static constexpr const char* password = "alice-pass";

    static ms between(Clock::time_point from, Clock::time_point to)
    {
        // The cast cuts off fractions: a gap of 19.9 ms counts as 19, so a test for a minimum wait
        // can read one millisecond less than passed.
        return std::chrono::duration_cast<ms>(to - from);
    }

    void SetUp() override
    {
        PrivateHomeTest::SetUp();
        // The client member already exists at this point, as members are built before SetUp runs.
        AppPrefs::setValue(ScreenScraperQuery::baseUrlKey, service.baseUrl());
        BuiltInDeveloperPair::replaceForTesting(
            ScreenScraperCredentials{MockScreenScraper::developerId, MockScreenScraper::developerPassword});
        storeUser(QStringLiteral("alice"), QString::fromUtf8(password));
    }
    void TearDown() override
    {
        // The clients' network managers go with a deferred delete, which no test loop runs.
        client.reset();
        // Has to follow the reset above, which is what posts these deletions; the null receiver
        // means the events of all objects are delivered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BuiltInDeveloperPair::resetForTesting();
        PrivateHomeTest::TearDown();
    }

    static ScreenScraperTimings scaledTimings()
    {
        ScreenScraperTimings t;
        t.spacingWithoutProfile = ms(20);
        t.spacingSingleThread = ms(50);
        t.spacingMultiThread = ms(3);
        t.basicRequestTimeout = ms(2000);
        t.transferLimit = ms(1500);
        t.timeoutCooldown = ms(50);
        t.retryDelays = {ms(50), ms(125)};
        t.detailsTimeout = ms(750);
        t.searchTimeoutSingleThread = ms(1500);
        t.searchTimeout = ms(500);
        t.lookupIdleTimeoutHigher = ms(250);
        t.lookupIdleTimeout = ms(1125);
        t.lookupLimitHigher = ms(375);
        t.lookupLimit = ms(1500);
        t.candidatePauseHigher = ms(2);
        t.candidatePause = ms(9);
        t.lookupRetryPause = ms(25);
        return t;
    }

    void storeUser(const QString& name, const QString& userPassword)
    {
        service.addAccount(name, MockScreenScraper::Account{userPassword});
        auto saved = runTask(ScreenScraperConfig::saveUserCredentials(name, userPassword));
        // A failed ASSERT leaves only this helper: the test is marked as failed, but the caller
        // carries on. The first half guards the dereference when the task gave no result.
        ASSERT_TRUE(saved->value && saved->value->ok());
    }

    // The six base keys for the stored user.
    ScreenScraperQuery::Parameters baseParameters()
    {
        auto parameters = runTask(client->baseParameters());
        EXPECT_TRUE(parameters->value);
        // Falls back to an empty set, so a missing result fails the expectation above instead of
        // dereferencing an empty optional.
        return parameters->value.value_or(ScreenScraperQuery::Parameters{});
    }

    FakeSecretStore secrets;
    // Declared before the client, so it is destroyed after it.
    MockScreenScraper service{fixtureFolder()};
    std::shared_ptr<ScreenScraperAPI> client = ScreenScraperAPI::create(scaledTimings());
};
