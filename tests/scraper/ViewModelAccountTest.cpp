/*
 * Exercises the account side of the view model: reading stored credentials, refreshing the quota,
 * logging in and out, and turning the toggles into download options. Models built within one test
 * share the same settings and fake keyring, so a second model shows what the first one really
 * stored. Failures are arranged through the mock's accounts, the keyring's switches and the
 * built-in developer pair. Where a password could end up in the console, the output is captured
 * and searched for it.
 */
#include "ServiceFixture.h"

#include "scraper/AccountQuota.h"
#include "scraper/ScreenScraperViewModel.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

class ViewModelAccountTest : public ServiceFixture {
  protected:
    std::unique_ptr<ScreenScraperViewModel> makeModel()
    {
        ScreenScraperViewModel::Environment environment;
        environment.timings = scaledTimings();
        // The account tests work without a library, hence the null pointer.
        auto model = std::make_unique<ScreenScraperViewModel>(nullptr, environment);
        // Waits for the check of the stored credentials, so the login state is settled before a
        // test types into the model or starts a login. The result is tested with EXPECT because
        // ASSERT can't be used in a function that returns a value.
        const auto checked = runTask(model->untilAccountChecked());
        EXPECT_TRUE(checked->done);
        return model;
    }

    void removeStoredPassword(const QString& key)
    {
        // Takes away the keyring entry only. The user name is kept elsewhere and survives, which
        // gives the state "name without password".
        secrets.values.remove({ScreenScraperConfig::secretService, key});
    }
    std::optional<QString> storedPassword(const QString& key) const
    {
        return secrets.value(ScreenScraperConfig::secretService, key);
    }
};

TEST_F(ViewModelAccountTest, StoredCredentialVariants)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool authenticated;
        QString username;
        QString devID;
    };
    // Being authenticated depends on whether values are stored, not on what they hold: an empty
    // name with an empty password counts, while "alice" without a readable password doesn't. A
    // stored developer pair changes nothing about the user.
    const QList<Case> cases{
        {"user and password stored", [] {}, true, QStringLiteral("alice"), QString()},
        {"name without password", [this] { removeStoredPassword(ScreenScraperConfig::passwordKey); }, false,
         QStringLiteral("alice"), QString()},
        {"empty values count",
         [] { runTask(ScreenScraperConfig::saveUserCredentials(QString(), QString())); }, true, QString(),
         QString()},
        {"nothing stored", [] { runTask(ScreenScraperConfig::deleteUserCredentials()); }, false, QString(),
         QString()},
        {"no keyring", [this] { secrets.keyringPresent = false; }, false, QStringLiteral("alice"), QString()},
        {"developer pair stored",
         [] {
             runTask(ScreenScraperConfig::saveDeveloperCredentials(QStringLiteral("dev"),
                                                                   QStringLiteral("dev-pass")));
         },
         true, QStringLiteral("alice"), QStringLiteral("dev")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have switched the keyring off. It has to be back before storeUser,
        // which insists that its save succeeds.
        secrets.keyringPresent = true;
        // The keyring and the credentials file are both emptied, so that no case inherits values
        // from the one before, such as the developer id.
        secrets.values.clear();
        QFile::remove(ScreenScraperConfig::credentialsFilePath());
        storeUser(QStringLiteral("alice"), QString::fromUtf8(password));
        c.arrange();

        ScreenScraperViewModel::Environment environment;
        environment.timings = scaledTimings();
        ScreenScraperViewModel model(nullptr, environment);
        // Read straight after construction, before the account check is awaited: the name and the
        // developer id must be there without it.
        EXPECT_EQ(model.username(), c.username);
        EXPECT_EQ(model.devID(), c.devID);
        ASSERT_TRUE(runTask(model.untilAccountChecked())->done);

        EXPECT_TRUE(model.isAccountChecked());
        EXPECT_EQ(model.isAuthenticated(), c.authenticated);
        // Stored passwords are never put into the editable fields, not even when the model is
        // authenticated.
        EXPECT_EQ(model.password(), QString());
        EXPECT_EQ(model.devPassword(), QString());
        // The check at start fetches no account record, so level and user info stay unset until a
        // refresh or a login.
        EXPECT_EQ(model.accountLevel(), QStringLiteral("Unknown"));
        EXPECT_FALSE(model.userInfo());
    }
}

TEST(AccountQuotaTest, CountsReadOnlyWholeNumbers)
{
    // Text that isn't wholly a number gives 0, and so does one too large for 64 bits: twenty nines
    // become 0 rather than the maximum, while 9223372036854775807 still fits. A sign is accepted,
    // blanks and exponents are not, and leading zeros don't mean octal, so "0042" is 42.
    const QList<std::pair<std::optional<QString>, qint64>> cases{
        {std::nullopt, 0},
        {QString(), 0},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("+5"), 5},
        {QStringLiteral("-3"), -3},
        {QStringLiteral("99999999999999999999"), 0},
        {QStringLiteral("9223372036854775807"), 9223372036854775807},
        {QStringLiteral("+"), 0},
        {QStringLiteral(" 5"), 0},
        {QStringLiteral("5 "), 0},
        {QStringLiteral("1e3"), 0},
        {QStringLiteral("١٢"), 0}, // Arabic-Indic digits
        {QStringLiteral("0042"), 42},
    };
    for (const auto& [text, count] : cases) {
        // Absent and empty text both count as 0, so the trace needs a marker to tell the two cases
        // apart.
        SCOPED_TRACE(text.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(AccountQuota::parseCount(text), count);
    }
}

TEST_F(ViewModelAccountTest, RefreshReadsQuotaAndLevelFromTheAccountRecord)
{
    // Each row holds the two texts sent by the service, then the two numbers expected. The fields
    // are read independently: in the last row the used count overflows to 0 while the limit is
    // still 20000.
    const QList<std::tuple<QString, QString, qint64, qint64>> cases{
        {QStringLiteral(""), QStringLiteral("abc"), 0, 0},
        {QStringLiteral("+5"), QStringLiteral("-3"), 5, -3},
        {QStringLiteral("99999999999999999999"), QStringLiteral("20000"), 0, 20000},
    };
    for (const auto& [today, perDay, used, max] : cases) {
        SCOPED_TRACE(today.toStdString() + " / " + perDay.toStdString());
        // Keeps the password that SetUp stored, so the login still works and only the record's
        // contents differ.
        MockScreenScraper::Account account{QString::fromUtf8(password)};
        // An empty level is still a value from the service, unlike the "Unknown" shown without any
        // record.
        account.niveau = QString();
        account.requeststoday = today;
        account.maxrequestsperday = perDay;
        service.addAccount(QStringLiteral("alice"), account);

        const auto model = makeModel();
        ASSERT_TRUE(runTask(model->refreshAuthStatus())->done);
        ASSERT_TRUE(model->userInfo());
        EXPECT_EQ(model->quotaUsed(), used);
        EXPECT_EQ(model->quotaMax(), max);
        EXPECT_EQ(model->accountLevel(), QString()); // an empty level stays empty
    }
}

TEST_F(ViewModelAccountTest, FailingRefreshChangesNothingAndShowsNoPassword)
{
    // The service now expects another password than the stored one, so the refresh is refused.
    service.addAccount(QStringLiteral("alice"), MockScreenScraper::Account{QStringLiteral("changed")});
    const auto model = makeModel();
    // Attached after the account check, so only signals sent by the refresh are counted.
    QSignalSpy changes(model.get(), &ScreenScraperViewModel::userInfoChanged);
    StdoutCapture output;
    ASSERT_TRUE(runTask(model->refreshAuthStatus())->done);
    const QByteArray printed = output.text();

    // A refused refresh is not a logout: the stored login stays valid for the model, and the user
    // sees no error.
    EXPECT_TRUE(model->isAuthenticated());
    EXPECT_FALSE(model->userInfo());
    EXPECT_EQ(model->quotaMax(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(model->authError());
    EXPECT_FALSE(printed.contains(password));
}

TEST_F(ViewModelAccountTest, LoginFailures)
{
    // Removes the user stored by SetUp. Otherwise the last check of each case would find those
    // credentials instead of what the login left behind.
    runTask(ScreenScraperConfig::deleteUserCredentials());
    struct Case {
        const char* name;
        QString username;
        QString typedPassword;
        QString devID;
        QString devPassword;
        std::function<void()> arrange;
        std::optional<QString> error; // nullopt: the service's refusal
    };
    // An id alone is not a developer pair: "only-id" without a password, and with no built-in pair
    // to fall back on, stops the login. The last case has no fixed text, because its message isn't
    // known in advance.
    const QList<Case> cases{
        {"no user name", QString(), QStringLiteral("x"), QString(), QString(), [] {},
         QStringLiteral("Please enter username and password")},
        {"no password", QStringLiteral("alice"), QString(), QString(), QString(), [] {},
         QStringLiteral("Please enter username and password")},
        {"no developer pair", QStringLiteral("alice"), QStringLiteral("x"), QStringLiteral("only-id"),
         QString(), [] { BuiltInDeveloperPair::replaceForTesting(std::nullopt); },
         QStringLiteral(
             "This build has no ScreenScraper developer credentials. Enter a devid/devpassword pair "
             "to continue.")},
        {"developer pair not saved", QStringLiteral("alice"), QStringLiteral("x"), QStringLiteral("dev"),
         QStringLiteral("dev-pass"), [this] { secrets.failNextWrite(); },
         QStringLiteral("Could not save the developer credentials: Keyring error: refused")},
        {"wrong password", QStringLiteral("alice"), QStringLiteral("blanks count  "), QString(), QString(),
         [] {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without a developer pair removes the built-in one, so it is put back before
        // each case.
        BuiltInDeveloperPair::replaceForTesting(
            ScreenScraperCredentials{MockScreenScraper::developerId, MockScreenScraper::developerPassword});
        // Runs before the model is made. The armed write failure must therefore outlast the
        // account check and hit the saving of the developer pair.
        c.arrange();
        const auto model = makeModel();
        model->setUsername(c.username);
        model->setPassword(c.typedPassword);
        model->setDevID(c.devID);
        model->setDevPassword(c.devPassword);

        StdoutCapture output;
        ASSERT_TRUE(runTask(model->login())->done);
        const QString printed = QString::fromUtf8(output.text());

        EXPECT_FALSE(model->isAuthenticated());
        EXPECT_FALSE(model->userInfo());
        // ASSERT, because the message is dereferenced below.
        ASSERT_TRUE(model->authError());
        if (c.error) {
            EXPECT_EQ(*model->authError(), *c.error);
        } else {
            // The refusal must reach both the console and the user with the same wording, and that
            // wording must not repeat the typed password.
            EXPECT_TRUE(
                printed.contains(QStringLiteral("❌ ScreenScraper login failed: ") + *model->authError()));
            EXPECT_FALSE(model->authError()->contains(c.typedPassword));
        }
        // No answer counts as "stored", so a query that fails can't pass for an empty store.
        EXPECT_FALSE(runTask(ScreenScraperConfig::hasUserCredentials())->value.value_or(true));
    }
}

TEST_F(ViewModelAccountTest, RejectedLoginKeepsTheTypedDeveloperPair)
{
    runTask(ScreenScraperConfig::deleteUserCredentials());
    const auto model = makeModel();
    model->setUsername(QStringLiteral("alice"));
    model->setPassword(QStringLiteral("wrong"));
    model->setDevID(QStringLiteral("my-dev"));
    model->setDevPassword(QStringLiteral("my-dev-pass"));
    ASSERT_TRUE(runTask(model->login())->done);

    EXPECT_TRUE(model->authError());
    EXPECT_FALSE(model->isAuthenticated());
    // The typed pair is saved even though the login is refused, so it needn't be entered again.
    // The id goes to the settings and the password to the keyring.
    EXPECT_EQ(ScreenScraperConfig::loadStore().value(ScreenScraperConfig::developerIdKey),
              QStringLiteral("my-dev"));
    EXPECT_EQ(storedPassword(ScreenScraperConfig::developerPasswordKey), QStringLiteral("my-dev-pass"));
    // The stand-in knows only its own pair, so the request went out with the typed one.
    const auto calls = service.calls(QStringLiteral("ssuserInfos.php"));
    // Stops here when no request was made, as last() must not be called on an empty list.
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last().query.value(QStringLiteral("devid")), QStringLiteral("my-dev"));
}

TEST_F(ViewModelAccountTest, AcceptedLoginIsStoredUnlessTheStoreFails)
{
    runTask(ScreenScraperConfig::deleteUserCredentials());
    MockScreenScraper::Account bob{QStringLiteral("bob-pass")};
    bob.niveau = QStringLiteral("3");
    bob.requeststoday = QStringLiteral("12");
    service.addAccount(QStringLiteral("bob"), bob);

    const auto failing = makeModel();
    failing->setUsername(QStringLiteral("bob"));
    failing->setPassword(QStringLiteral("bob-pass"));
    // Armed after the account check and with no developer pair typed, so the failure hits the
    // saving of the user's credentials, after the service has accepted them.
    secrets.failNextWrite();
    ASSERT_TRUE(runTask(failing->login())->done);
    EXPECT_EQ(failing->authError(), QStringLiteral("Failed to save credentials"));
    // A login that can't be stored counts as failed, and the account record already received is
    // not shown.
    EXPECT_FALSE(failing->isAuthenticated());
    EXPECT_FALSE(failing->userInfo());

    // The failure applied to one write only, so the same login now goes through.
    const auto model = makeModel();
    model->setUsername(QStringLiteral("bob"));
    model->setPassword(QStringLiteral("bob-pass"));
    ASSERT_TRUE(runTask(model->login())->done);
    EXPECT_FALSE(model->authError());
    EXPECT_TRUE(model->isAuthenticated());
    EXPECT_EQ(model->quotaUsed(), 12);
    // Not set on this account above, so 20000 is the mock's default limit.
    EXPECT_EQ(model->quotaMax(), 20000);
    EXPECT_EQ(model->accountLevel(), QStringLiteral("3"));
    EXPECT_EQ(storedPassword(ScreenScraperConfig::passwordKey), QStringLiteral("bob-pass"));
    // A new model has nothing but the stored credentials to go by, which proves that they were
    // saved.
    EXPECT_TRUE(makeModel()->isAuthenticated());
}

TEST_F(ViewModelAccountTest, LogoutForgetsTheAccountOnly)
{
    const auto model = makeModel();
    // Loads the account record first, so that logout has something to clear.
    ASSERT_TRUE(runTask(model->refreshAuthStatus())->done);
    ASSERT_TRUE(model->userInfo());
    // Typed but never saved: logout must leave these fields and the download choices alone, yet
    // clear the typed password.
    model->setDevID(QStringLiteral("dev"));
    model->setDevPassword(QStringLiteral("dev-pass"));
    model->setDownloadManuals(true);
    model->setPassword(QStringLiteral("typed"));

    ASSERT_TRUE(runTask(model->logout())->done);
    EXPECT_FALSE(model->isAuthenticated());
    EXPECT_EQ(model->username(), QString());
    EXPECT_EQ(model->password(), QString());
    EXPECT_FALSE(model->userInfo());
    EXPECT_EQ(model->quotaMax(), 0);
    EXPECT_EQ(model->accountLevel(), QStringLiteral("Unknown"));
    EXPECT_EQ(model->devID(), QStringLiteral("dev"));
    EXPECT_EQ(model->devPassword(), QStringLiteral("dev-pass"));
    EXPECT_TRUE(model->downloadManuals());
    // The stored credentials are gone too, or a new model would be authenticated again.
    EXPECT_FALSE(makeModel()->isAuthenticated());
}

TEST_F(ViewModelAccountTest, TogglesMakeTheRunOptions)
{
    const auto model = makeModel();
    QSignalSpy changes(model.get(), &ScreenScraperViewModel::downloadCoversChanged);
    model->setDownloadCovers(true); // already on: no change announced
    EXPECT_EQ(changes.count(), 0);
    // The four types selected by default. The setters below bring the total to nine, so four
    // switches add five types.
    EXPECT_EQ(model->selectedMediaTypes(), (QSet<SSMediaType>{SSMediaType::boxFront, SSMediaType::box3D,
                                                              SSMediaType::wheel, SSMediaType::video}));

    // The braced list deduces one type for all its members, so each setter in it needs the same
    // signature.
    for (auto setter :
         {&ScreenScraperViewModel::setDownloadScreenshots, &ScreenScraperViewModel::setDownloadFanart,
          &ScreenScraperViewModel::setDownloadMarquees, &ScreenScraperViewModel::setDownloadManuals})
        (model.get()->*setter)(true);
    const QSet<SSMediaType> all = model->selectedMediaTypes();
    EXPECT_EQ(all.size(), 9);
    // Stays out even with the toggles on.
    EXPECT_FALSE(all.contains(SSMediaType::cartridge));

    // Has to name each toggle that is on by now, or the media set at the end wouldn't be empty.
    for (auto setter :
         {&ScreenScraperViewModel::setDownloadCovers, &ScreenScraperViewModel::setDownloadLogos,
          &ScreenScraperViewModel::setDownloadVideos, &ScreenScraperViewModel::setDownloadScreenshots,
          &ScreenScraperViewModel::setDownloadFanart, &ScreenScraperViewModel::setDownloadMarquees,
          &ScreenScraperViewModel::setDownloadManuals})
        (model.get()->*setter)(false);
    model->setReplaceExisting(true);
    model->setPreferredRegion(QStringLiteral("eu"));
    const ScreenScraperDownloadOptions options = model->downloadOptions();
    // With no media selected, a run still updates the game's texts.
    EXPECT_TRUE(options.mediaTypes.isEmpty());
    EXPECT_TRUE(options.updateGameInfo);
    EXPECT_TRUE(options.overwriteExisting);
    EXPECT_EQ(options.preferredRegion, QStringLiteral("eu"));
    // Not set by this test, so the language and the loose region matching are defaults.
    EXPECT_EQ(options.preferredLanguage, QStringLiteral("it"));
    EXPECT_FALSE(options.strictRegion);
}

} // namespace
