#include "services/UpdateManager.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "support/LogRecorder.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateHomeTest.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace {

// What the manager showed and opened; the alerts answer at once with `reply`.
struct Screen {
    // Kept in the order shown. Loops that look at alerts by index clear the list first, so that
    // index 0 belongs to the current case.
    QList<UpdateAlert> alerts;
    QList<QUrl> opened;
    // Index into the alert's buttons: 0 is "Download", 1 is "Later", and -1 stands for an alert
    // closed without a choice. The same number also answers alerts that have only an "OK" button.
    int reply = 1;       // "Later"
    bool browser = true; // a browser takes the pages opened
};

// The manager takes ownership of this object, so the records live in a Screen that the fixture
// shares and can still read after the manager is gone.
class RecordingAlerts : public UpdateAlerts {
  public:
    explicit RecordingAlerts(std::shared_ptr<Screen> screen) : m_screen(std::move(screen)) {}
    // The coroutine never suspends and a QCoro task starts running when called, so the alert is
    // recorded and answered before show() returns to the manager.
    QCoro::Task<int> show(UpdateAlert alert) override
    {
        m_screen->alerts.append(alert);
        co_return m_screen->reply;
    }

  private:
    std::shared_ptr<Screen> m_screen;
};

class RecordingOpener : public UrlOpener {
  public:
    explicit RecordingOpener(std::shared_ptr<Screen> screen) : m_screen(std::move(screen)) {}
    // Records the address before reporting the result, so a test also sees an attempt that no
    // browser accepted.
    bool open(const QUrl& url) override
    {
        m_screen->opened.append(url);
        return m_screen->browser;
    }

  private:
    std::shared_ptr<Screen> m_screen;
};

// Against the running 3.9 this is newer only if the parts are compared as numbers, 10 against 9;
// compared as text, "3.10" would sort before "3.9".
const QByteArray newerFeed = R"({"version":"3.10"})";
const QByteArray sameFeed = R"({"version":"3.9"})";

// The announcement without release notes. The version in it is the running one, the default of
// launch(), not the offered one.
const QString announcementText = QStringLiteral("You have version 3.9. Download the new version from the "
                                                "website and install it; your library and settings "
                                                "are kept.");

class UpdateManagerTest : public PrivateHomeTest {
  protected:
    // The expected texts are English, so the shared LocalizationManager is swapped for one built
    // with "en" alone. The earlier one is kept because TearDown has to put it back.
    void SetUp() override
    {
        PrivateHomeTest::SetUp();
        previousLocalization = LocalizationManager::replaceShared(
            new LocalizationManager(QStringLiteral(":"), {QStringLiteral("en")}));
        configureFeed();
    }
    void TearDown() override
    {
        // replaceShared() hands back the manager installed in SetUp. The call finishes before the
        // delete runs, so the shared pointer already points to the earlier object when this one is
        // destroyed.
        delete LocalizationManager::replaceShared(previousLocalization);
        PrivateHomeTest::TearDown();
    }

    // The address is stored in the current settings file, so this has to run again after a test
    // switches to another file.
    void configureFeed() { AppPrefs::setValue(UpdateManager::feedBaseUrlKey, server.url({}).toString()); }

    // Sets what the next request for /version.json receives; a test may call it again to publish
    // another version. The last field, -1 here, is where the test of two overlapping checks puts 5
    // to hold the answer back.
    void serveFeed(const QByteArray& body, int status = 200)
    {
        server.answer(QStringLiteral("/version.json"), CannedResponse{status, body, {}, true, 0, 0, -1});
    }

    // A new manager, as at each start of the app.
    std::unique_ptr<UpdateManager> launch(const QString& version = QStringLiteral("3.9"))
    {
        UpdateManager::Environment environment;
        // Reads the fixture's field at each call, so moving `now` also moves the clock of a
        // manager that already exists. The lambda holds the fixture's `this`, so a manager must
        // not outlive its test.
        environment.now = [this] { return now; };
        // Notes the duration and finishes at once, so the wait before a launch check costs no real
        // time but leaves a trace that checkOnLaunch() below relies on.
        environment.sleep = [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
            sleeps.append(duration);
            co_return;
        };
        environment.currentVersion = version;
        // Copied here, unlike the clock: a test that changes feedLoopback must do so before it
        // calls launch().
        environment.feedLoopback = feedLoopback;
        return std::make_unique<UpdateManager>(std::make_unique<RecordingAlerts>(screen),
                                               std::make_unique<RecordingOpener>(screen), environment);
    }

    // Runs the launch check to its end; false when it started no check.
    bool checkOnLaunch(UpdateManager& manager)
    {
        // A launch check that goes ahead asks for its sleep before checkOnLaunch() returns. A list
        // that has not grown therefore means the manager decided against checking.
        const qsizetype before = sleeps.size();
        manager.checkOnLaunch();
        if (sleeps.size() == before)
            return false;
        EXPECT_EQ(sleeps.last(), std::chrono::milliseconds(10000));
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and cannot
        // stand in a function that returns bool.
        EXPECT_TRUE(processEventsUntil([&] { return !manager.isChecking(); }));
        return true;
    }

    // A failed ASSERT in here leaves only this helper, not the calling test, so callers still
    // check the number of alerts before they index into them.
    void checkNow(UpdateManager& manager)
    {
        const auto outcome = runTask(manager.checkNow());
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
    }

    // Has to match the form in which the manager stores its last check, since tests compare the
    // two as strings, down to the millisecond.
    static QString iso(const QDateTime& time) { return time.toString(Qt::ISODateWithMs); }

    LoopbackHttpServer server;
    // The test server is plain http on this computer.
    HttpPolicy::Loopback feedLoopback = HttpPolicy::Loopback::allowed;
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    // One entry for each sleep a manager asked for. Manual checks add none, so an entry is the
    // sign of a launch check.
    QList<std::chrono::milliseconds> sleeps;
    // A fixed start in UTC that moves only when a test assigns it, which makes the limits of a day
    // exact and independent of the local time zone.
    QDateTime now{QDate(2025, 3, 1), QTime(12, 0), Qt::UTC};

  private:
    LocalizationManager* previousLocalization = nullptr;
};

} // namespace

// Covers when a launch check is due: at least a day since the stored time, or no usable stored
// time, and the setting not switched off.
TEST_F(UpdateManagerTest, TheLaunchCheckRunsOnceADayUnlessSwitchedOff)
{
    serveFeed(sameFeed);
    struct Case {
        const char* name;
        // Stored as text so that a case can hold something that is no date; nullopt leaves the key
        // unset.
        std::optional<QString> lastCheck;
        const char* storedSetting; // the INI line for "zorvane_check_updates", or nullptr
        bool checks;
    };
    // The limit of 86,400 s is inclusive: 86,399 s ago is skipped, 86,400 s ago is checked. A time
    // in the future counts as due, otherwise a clock once set a year ahead would stop the checks
    // for that year. An unreadable date acts like none, and a setting that is not a Boolean leaves
    // checks on.
    const std::vector<Case> cases{
        {"never checked", std::nullopt, nullptr, true},
        {"86,399 s ago", iso(now.addSecs(-86399)), nullptr, false},
        {"86,400 s ago", iso(now.addSecs(-86400)), nullptr, true},
        {"a year ahead", iso(now.addYears(1)), nullptr, true},
        {"unreadable date", QStringLiteral("last tuesday"), nullptr, true},
        {"switched off", std::nullopt, "zorvane_check_updates=false", false},
        {"switched on", iso(now.addSecs(-86400)), "zorvane_check_updates=true", true},
        {"not a Boolean", std::nullopt, "zorvane_check_updates=maybe", true},
    };
    // Numbers the files case-1.conf, case-2.conf and so on, so no case sees the time stored by the
    // one before.
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads a settings file written the way it sits on disk.
        const QString settings = path(QStringLiteral("case-%1.conf").arg(++file));
        QFile ini(settings);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Qt's INI format keeps keys without a group under this heading.
        ini.write("[General]\n");
        if (c.storedSetting)
            ini.write(QByteArray(c.storedSetting) + '\n');
        // Closing writes out the buffered bytes; AppPrefs must not open the file before that.
        ini.close();
        AppPrefs::useSettingsFile(settings);
        // The new file has no feed address yet, and without one no launch check starts, whatever
        // the case expects.
        configureFeed();
        if (c.lastCheck)
            AppPrefs::setValue(UpdateManager::lastCheckKey, *c.lastCheck);

        // The server lives through all the cases, so each one counts only the requests added since
        // this point.
        const qsizetype requestsBefore = server.requests().size();
        const auto manager = launch();
        EXPECT_EQ(checkOnLaunch(*manager), c.checks);
        EXPECT_EQ(server.requests().size() - requestsBefore, c.checks ? 1 : 0);
        // A successful check stores its time; a skipped one leaves the stored value alone.
        EXPECT_EQ(AppPrefs::string(UpdateManager::lastCheckKey), c.checks ? iso(now) : c.lastCheck);
        // The feed offers 3.9, the running version, so even the cases that do check have nothing
        // to announce.
        EXPECT_TRUE(screen->alerts.isEmpty());
    }
}

// A launch check announces a version once, remembered through lastNotifiedKey, while a manual
// check shows it each time it is asked.
TEST_F(UpdateManagerTest, ANewVersionIsAnnouncedOnceAtLaunchAndAlwaysOnDemand)
{
    serveFeed(newerFeed);
    const auto first = launch();
    ASSERT_TRUE(checkOnLaunch(*first));
    ASSERT_EQ(screen->alerts.size(), 1);
    EXPECT_EQ(screen->alerts[0], (UpdateAlert{QStringLiteral("Zorvane 3.10 is available"),
                                              announcementText,
                                              {QStringLiteral("Download"), QStringLiteral("Later")}}));
    // The version counts as announced although the answer was "Later"; this stored value is what
    // keeps the next launch quiet.
    EXPECT_EQ(AppPrefs::string(UpdateManager::lastNotifiedKey), QStringLiteral("3.10"));
    EXPECT_TRUE(screen->opened.isEmpty()); // "Later"

    // The next launch, a day later, checks again but does not repeat the announcement.
    now = now.addSecs(86401);
    // A fresh manager has no memory of the first one, so its silence can only come from the stored
    // preferences.
    const auto second = launch();
    ASSERT_TRUE(checkOnLaunch(*second));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(screen->alerts.size(), 1);
    // The check time moves on even when the announcement is held back; the daily limit and the
    // one-time announcement are kept apart.
    EXPECT_EQ(AppPrefs::string(UpdateManager::lastCheckKey), iso(now));

    checkNow(*second);
    ASSERT_EQ(screen->alerts.size(), 2);
    EXPECT_EQ(screen->alerts[1].title, QStringLiteral("Zorvane 3.10 is available"));

    // A later version is announced at launch again.
    serveFeed(R"({"version":"3.11"})");
    // One second more than a day, so the daily limit does not get in the way of this launch.
    now = now.addSecs(86401);
    const auto third = launch();
    ASSERT_TRUE(checkOnLaunch(*third));
    ASSERT_EQ(screen->alerts.size(), 3);
    EXPECT_EQ(screen->alerts[2].title, QStringLiteral("Zorvane 3.11 is available"));
    EXPECT_EQ(AppPrefs::string(UpdateManager::lastNotifiedKey), QStringLiteral("3.11"));
}

TEST_F(UpdateManagerTest, TheRunningVersionIsSilentAtLaunchAndUpToDateOnDemand)
{
    serveFeed(sameFeed);
    const auto manager = launch();
    ASSERT_TRUE(checkOnLaunch(*manager));
    EXPECT_TRUE(screen->alerts.isEmpty());
    // A check that finds nothing new still succeeded, so it starts a new day of waiting.
    EXPECT_EQ(AppPrefs::string(UpdateManager::lastCheckKey), iso(now));

    checkNow(*manager);
    ASSERT_EQ(screen->alerts.size(), 1);
    EXPECT_EQ(screen->alerts[0], (UpdateAlert{QStringLiteral("Zorvane is up to date"),
                                              QStringLiteral("You have the latest version (3.9)."),
                                              {QStringLiteral("OK")}}));
    // Neither check announced a version, so nothing may be remembered as announced.
    EXPECT_FALSE(AppPrefs::contains(UpdateManager::lastNotifiedKey));
}

// A failure must not count as the day's check. At launch it passes silently; asked for by hand, it
// is reported.
TEST_F(UpdateManagerTest, AFailedCheckIsSilentAtLaunchAndStoresNothing)
{
    serveFeed("<html><body>Internal error</body></html>", 500);
    const auto manager = launch();
    ASSERT_TRUE(checkOnLaunch(*manager));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(screen->alerts.isEmpty());
    // With no time stored, the next launch tries again instead of waiting a day.
    EXPECT_FALSE(AppPrefs::contains(UpdateManager::lastCheckKey));

    checkNow(*manager);
    ASSERT_EQ(screen->alerts.size(), 1);
    EXPECT_EQ(screen->alerts[0], (UpdateAlert{QStringLiteral("Could not check for updates"),
                                              QStringLiteral("Check your internet connection and try again."),
                                              {QStringLiteral("OK")}}));
    EXPECT_FALSE(AppPrefs::contains(UpdateManager::lastCheckKey));
}

// Runs the two kinds of check at the same time, in both orders, and expects one request and one
// alert between them.
TEST_F(UpdateManagerTest, AManualCheckDuringTheLaunchCheckSharesItsAnswer)
{
    // The answer stops after five bytes until releaseStalled() is called, which keeps the first
    // check open while the second one starts.
    CannedResponse held{200, newerFeed, {}, true, 0, 0, 5};
    server.answer(QStringLiteral("/version.json"), held);
    for (const bool launchFirst : {true, false}) {
        SCOPED_TRACE(launchFirst ? "launch check first" : "manual check first");
        // Both keys carry over from the first round. A stored "3.10" would fulfil the wait further
        // down too early, and since the clock does not move, a stored check time would keep the
        // launch check from starting.
        AppPrefs::remove(UpdateManager::lastNotifiedKey);
        AppPrefs::remove(UpdateManager::lastCheckKey);
        screen->alerts.clear();
        sleeps.clear();
        const qsizetype requestsBefore = server.requests().size();
        const auto manager = launch();

        std::shared_ptr<TaskOutcome<void>> manual;
        if (launchFirst) {
            manager->checkOnLaunch();
            // Waits until the request has reached the server, so the manual check meets one
            // already under way rather than starting its own.
            ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() > requestsBefore; }));
            manual = startTask(manager->checkNow());
        } else {
            manual = startTask(manager->checkNow());
            ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() > requestsBefore; }));
            manager->checkOnLaunch();
        }
        EXPECT_EQ(sleeps.size(), 1); // the launch check started
        // The answer is still held back, so a manual check that had already returned could not
        // have waited for it.
        EXPECT_FALSE(manual->done);
        EXPECT_TRUE(manager->isChecking());

        server.releaseStalled();
        // Both are through once the manual check returned and the launch check recorded its announcement.
        ASSERT_TRUE(processEventsUntil([&] {
            return manual->done && !manager->isChecking() &&
                   AppPrefs::string(UpdateManager::lastNotifiedKey) == QStringLiteral("3.10");
        }));
        // Lets events still queued run, so that a second alert or request arriving late would be
        // counted below.
        drainEvents();
        EXPECT_EQ(server.requests().size() - requestsBefore, 1);
        ASSERT_EQ(screen->alerts.size(), 1);
        EXPECT_EQ(screen->alerts[0].title, QStringLiteral("Zorvane 3.10 is available"));
    }
}

// Each address here is turned down before a request is made. The launch check only logs it, while
// a manual check explains it in an alert.
TEST_F(UpdateManagerTest, WithoutAUsableFeedAddressNothingIsAskedAndTheAlertSaysWhy)
{
    const QString settingsFile = AppPrefs::settingsFile();
    const QString notConfigured = QStringLiteral("No update source configured");
    const QString notHttps = QStringLiteral("The update address must use https");
    const QString unusable = QStringLiteral("The update address cannot be used");
    // Blank text counts as not configured. Another scheme, or none, gets the https text; ftp does
    // so even on this computer, where the fixture allows plain http. An https address with a user
    // name, a query or a fragment is refused as unusable.
    const struct {
        const char* base;
        QString title;
    } cases[] = {
        {"", notConfigured},
        {"   ", notConfigured},
        {"http://updates.example.org", notHttps},
        {"ftp://127.0.0.1/", notHttps},
        {"updates.example.org", notHttps},
        {"https://user@updates.example.org", unusable},
        {"https://updates.example.org/?channel=beta", unusable},
        {"https://updates.example.org/#top", unusable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const QString base = QString::fromLatin1(c.base);
        AppPrefs::setValue(UpdateManager::feedBaseUrlKey, base);
        screen->alerts.clear();
        const auto manager = launch();
        {
            // Lives only for this block, so it covers the launch check and not the manual one that
            // follows.
            LogRecorder log;
            EXPECT_FALSE(checkOnLaunch(*manager));
            qsizetype lines = 0;
            // Other log lines may appear; exactly one must name the setting, so that the log tells
            // which key to correct.
            for (const LogRecorder::Entry& entry : log.entries())
                lines += entry.text.contains(UpdateManager::feedBaseUrlKey) ? 1 : 0;
            EXPECT_EQ(lines, 1);
        }
        checkNow(*manager);
        ASSERT_EQ(screen->alerts.size(), 1);
        const UpdateAlert& alert = screen->alerts[0];
        EXPECT_EQ(alert.title, c.title);
        // Only this text is compared in full. For the refused addresses it is enough that the text
        // quotes the address, trimmed, and names the settings file.
        if (c.title == notConfigured) {
            EXPECT_EQ(alert, (UpdateAlert{notConfigured,
                                          QStringLiteral(
                                              "Zorvane has no address to look for new versions. Set "
                                              "update_feed_base_url in %1 to the address of the update feed.")
                                              .arg(settingsFile),
                                          {QStringLiteral("OK")}}));
        } else {
            // The address as it is set, and where to change it.
            EXPECT_TRUE(alert.text.contains(QStringLiteral("“") + base.trimmed() + QStringLiteral("”")))
                << alert.text.toStdString();
            EXPECT_TRUE(alert.text.contains(settingsFile)) << alert.text.toStdString();
            EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
        }
    }
    AppPrefs::remove(UpdateManager::feedBaseUrlKey);
    // The temporary manager lives until the end of this statement, and checkNow() runs the task to
    // its end before that.
    checkNow(*launch());
    EXPECT_EQ(screen->alerts.last().title, notConfigured);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateManagerTest, APlainHttpFeedIsNeverAskedOutsideTests)
{
    serveFeed(newerFeed);
    // Must come before launch(), which copies the value into the manager's environment.
    feedLoopback = HttpPolicy::Loopback::refused;
    screen->reply = 0; // "Download", were it offered
    const QUrl local = server.url({});
    // The same server under two names, its own address and localhost with the same port, so
    // neither spelling gets past the https rule.
    for (const QString& base : {local.toString(), QStringLiteral("http://localhost:%1").arg(local.port())}) {
        SCOPED_TRACE(base.toStdString());
        AppPrefs::setValue(UpdateManager::feedBaseUrlKey, base);
        screen->alerts.clear();
        const auto manager = launch();
        EXPECT_FALSE(checkOnLaunch(*manager));
        checkNow(*manager);
        ASSERT_EQ(screen->alerts.size(), 1);
        EXPECT_EQ(screen->alerts[0].title, QStringLiteral("The update address must use https"));
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(screen->opened.isEmpty());
    // Both ways to get an environment refuse loopback http unless told otherwise; the fixture has
    // to allow it explicitly.
    EXPECT_EQ(UpdateManager::Environment().feedLoopback, HttpPolicy::Loopback::refused);
    EXPECT_EQ(UpdateManager::Environment::standard().feedLoopback, HttpPolicy::Loopback::refused);
}

TEST_F(UpdateManagerTest, DownloadOpensTheOfferedPageOrTheDefaultOne)
{
    // The link in the feed is used only when its host belongs to this domain;
    // releases.code.example qualifies as a subdomain.
    AppPrefs::setValue(UpdateManager::codeHostDomainKey, QStringLiteral("code.example"));
    const QUrl trusted(QStringLiteral("https://releases.code.example/zorvane/3.10"));
    struct Case {
        const char* name;
        const char* url;
        int reply;
        std::optional<QUrl> opened;
    };
    // "Download" opens the feed's link if the domain matches, and otherwise, or without a link,
    // the root page of the feed server. Replies 1 and -1 open nothing, even with a matching link.
    const std::vector<Case> cases{
        {"trusted link, Download", "https://releases.code.example/zorvane/3.10", 0, trusted},
        {"untrusted link, Download", "https://releases.evil.test/zorvane", 0,
         server.url(QStringLiteral("/"))},
        {"no link, Download", nullptr, 0, server.url(QStringLiteral("/"))},
        {"trusted link, Later", "https://releases.code.example/zorvane/3.10", 1, std::nullopt},
        {"trusted link, closed", "https://releases.code.example/zorvane/3.10", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray feed =
            c.url ? QByteArray(R"({"version":"3.10","url":")") + c.url + R"("})" : newerFeed;
        serveFeed(feed);
        screen->reply = c.reply;
        // The screen is shared by all the cases, so pages opened earlier would spoil the
        // comparison below.
        screen->opened.clear();
        checkNow(*launch());
        EXPECT_EQ(screen->opened, c.opened ? QList<QUrl>{*c.opened} : QList<QUrl>{});
    }
}

// When the opener reports failure, a second alert gives the address as text to be copied by hand.
TEST_F(UpdateManagerTest, WithoutABrowserDownloadShowsTheAddress)
{
    serveFeed(newerFeed);
    screen->reply = 0; // "Download", then "OK"
    screen->browser = false;
    checkNow(*launch());
    const QUrl page = server.url(QStringLiteral("/"));
    // A single entry shows that the failed attempt is not repeated after the second alert.
    EXPECT_EQ(screen->opened, QList<QUrl>{page});
    ASSERT_EQ(screen->alerts.size(), 2);
    EXPECT_EQ(screen->alerts[1],
              (UpdateAlert{QStringLiteral("No browser opened the download page"),
                           QStringLiteral("Open this address in your web browser:\n\n") + page.toString(),
                           {QStringLiteral("OK")}}));
}

TEST_F(UpdateManagerTest, NotesFollowTheTextAsPlainTextInTheUiLanguage)
{
    // In a raw string the \n stays as two characters, which the JSON parser turns into a line
    // break. The German text has a space at each end to show the trimming.
    serveFeed(R"({"version":"3.10","notes":{"en":"<b>x</b>","de":" Schneller.\n<i>Neu</i> "}})");
    checkNow(*launch());
    ASSERT_EQ(screen->alerts.size(), 1);
    EXPECT_EQ(screen->alerts[0].text, announcementText + QStringLiteral("\n\n<b>x</b>"));

    // Changes the shared instance made in SetUp, so the switch to German ends with this test when
    // TearDown removes it.
    LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::de);
    checkNow(*launch());
    ASSERT_EQ(screen->alerts.size(), 2);
    // " Schneller.\n<i>Neu</i> " loses its outer spaces but keeps the inner line break, and the
    // tags stay in the text as typed.
    EXPECT_EQ(
        screen->alerts[1],
        (UpdateAlert{
            QStringLiteral("Zorvane 3.10 ist verfügbar"),
            QStringLiteral("Du hast Version 3.9. Lade die neue Version von der Website und installiere "
                           "sie; Bibliothek und Einstellungen bleiben erhalten.\n\nSchneller.\n<i>Neu</i>"),
            {QStringLiteral("Laden"), QStringLiteral("Später")}}));
}

// A build that sets no application version is treated as "0", so that the feed's version still
// compares as newer.
TEST_F(UpdateManagerTest, WithoutAVersionTheAppRunsAsVersionZero)
{
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(UpdateManager::Environment::standard().currentVersion, QStringLiteral("0"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.9"));
    EXPECT_EQ(UpdateManager::Environment::standard().currentVersion, QStringLiteral("3.9"));
    // The application version belongs to the whole process, so it is cleared again for the tests
    // that follow.
    QCoreApplication::setApplicationVersion(QString());

    serveFeed(R"({"version":"0.0.1"})");
    // 0.0.1 is offered to version 0, which shows that the difference may lie in the third part
    // alone.
    checkNow(*launch(QStringLiteral("0")));
    ASSERT_EQ(screen->alerts.size(), 1);
    EXPECT_EQ(screen->alerts[0].title, QStringLiteral("Zorvane 0.0.1 is available"));
}
