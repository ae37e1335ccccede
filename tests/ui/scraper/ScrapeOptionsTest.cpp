/*
 * Tests the scrape options at three levels: the state object behind them, the page and dialog that
 * draw it, and the main window that opens the dialog on an app event. A shared fixture redirects
 * the home folders, keyring, service address and developer pair, then undoes the process-wide
 * changes afterwards. Many tests fill the library first, open a state or dialog, and wait for its
 * asynchronous appearance before checking anything. Table-driven tests open a fresh state per
 * case, while the library, keyring and credentials file are shared between cases and must be set
 * again. Requests go to a mock service with one account, alice, whose figures reappear in the
 * expected labels.
 */
#include "ui/scraper/ScrapeOptionsState.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/StringFormatter.h"
#include "scraper/BuiltInDeveloperPair.h"
#include "scraper/ScreenScraperConfig.h"
#include "scraper/ScreenScraperQuery.h"
#include "support/DrawnContrast.h"
#include "support/FakeSecretStore.h"
#include "support/MockScreenScraper.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"
#include "ui/WindowContextFixture.h"
#include "ui/WindowPresenter.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowState.h"
#include "ui/scraper/QuotaBar.h"
#include "ui/scraper/ScrapeAccountPanel.h"
#include "ui/scraper/ScrapeAccountState.h"
#include "ui/scraper/ScrapeConsoleTally.h"
#include "ui/scraper/ScrapeOptionsDialog.h"
#include "ui/scraper/ScrapeOptionsPage.h"
#include "ui/scraper/ScrapeProgressRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

namespace {

using Kind = ScreenScraperMediaKind;

// Holds every read of the keyring it stands in front of until released.
class HeldKeyring : public SecretStore {
  public:
    // Installs itself as the store in use, so code that reads credentials from now on waits at the
    // gate. Whatever should be held up has to be created after this object; the wrapped keyring
    // must outlive it.
    explicit HeldKeyring(FakeSecretStore& keyring) : m_keyring(keyring)
    {
        m_gate.start();
        SecretStore::useForTesting(this);
    }
    ~HeldKeyring() override
    {
        // The gate opens first so that waiting reads can finish, and the wrapped keyring is then
        // put back in place, since the store in use would otherwise still point at this destroyed
        // object.
        release();
        SecretStore::useForTesting(&m_keyring);
    }
    void release()
    {
        // A test may release by hand and the destructor releases again; the check makes the second
        // call do nothing.
        if (!m_gate.future().isFinished())
            m_gate.finish();
    }
    QCoro::Task<ReadResult> read(QString service, QString key) override
    {
        // The holder may be gone by the time the gate opens.
        FakeSecretStore* keyring = &m_keyring;
        // The future is a local, so it lives in the coroutine's frame together with the by-value
        // service and key. After the wait nothing goes through this object, which lets a read
        // resume after the holder was destroyed, as happens when the destructor opens the gate.
        QFuture<void> held = m_gate.future();
        co_await held;
        co_return co_await keyring->read(service, key);
    }
    QCoro::Task<Outcome> write(QString service, QString key, QString value) override
    {
        // Writes and removals are not held: they go straight to the wrapped keyring, even while
        // reads wait.
        return m_keyring.write(service, key, value);
    }
    QCoro::Task<Outcome> remove(QString service, QString key) override
    {
        return m_keyring.remove(service, key);
    }

  private:
    FakeSecretStore& m_keyring;
    // Unfinished while reads are held. It is finished once and never rearmed, so reads that come
    // after the release pass without waiting.
    QPromise<void> m_gate;
};

// The scrape options over a library in the shell's ROM root, against the stand-in service with
// its developer pair built in and an in-memory keyring, in a private home.
class ScrapeOptionsTest : public WindowContextFixture {
  protected:
    // The old environment is saved and the private folders are set before the base fixture starts,
    // so that its own setup already sees them. The service address is written after the context is
    // made, and alice is then known to the service but not yet to the keyring; tests that need her
    // logged in call storeAlice().
    void SetUp() override
    {
        for (const char* name : variables)
            saved.append(qgetenv(name));
        qputenv("HOME", QFile::encodeName(home.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        AppPrefs::setValue(ScreenScraperQuery::baseUrlKey, service.baseUrl());
        // A built-in pair that matches the mock's own spares the tests from entering developer
        // credentials. The test of the developer block replaces it case by case.
        BuiltInDeveloperPair::replaceForTesting(
            ScreenScraperCredentials{MockScreenScraper::developerId, MockScreenScraper::developerPassword});
        service.addAccount(QStringLiteral("alice"), account);
    }
    // Window and states go first because they refer to the library and context of the base
    // fixture, which is torn down further below. The environment comes back last, once nothing of
    // the test is left running in the private home.
    void TearDown() override
    {
        window.reset();
        states.clear();
        drainEvents();
        // Ordinary event processing can leave deleteLater() requests queued when no event loop is
        // running. They are carried out here, while what the widgets refer to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BuiltInDeveloperPair::resetForTesting();
        WindowContextFixture::TearDown();
        for (int i = 0; i < saved.size(); ++i)
            qputenv(variables[i], saved[i]);
    }

    // Cuts the pause between requests to 5 ms, so a batch runs in test time. The request timeout
    // stays at a generous 5 seconds, so that a slow machine does not turn into a failed request.
    static ScreenScraperViewModel::Environment fast()
    {
        ScreenScraperViewModel::Environment environment;
        environment.timings.spacingWithoutProfile = std::chrono::milliseconds(5);
        environment.timings.spacingSingleThread = std::chrono::milliseconds(5);
        environment.timings.basicRequestTimeout = std::chrono::milliseconds(5000);
        return environment;
    }
    // Puts alice's login into the store before a page or state opens, which then starts logged in.
    // A failed assertion leaves only this helper; the calling test carries on.
    void storeAlice()
    {
        ASSERT_TRUE(
            runTask(ScreenScraperConfig::saveUserCredentials(QStringLiteral("alice"), account.password))
                ->value->ok());
    }
    // Games at these paths under the ROM root.
    void setGames(const QStringList& relative)
    {
        QList<Game> games;
        for (const QString& rom : relative)
            games.append(game(rom, roms() + u'/' + rom, QStringLiteral("x"), QStringLiteral("core")));
        library->replaceAll(games, false);
    }
    // Opens a state and waits until its asynchronous start is over, so callers can check it at
    // once. The reference stays valid until TearDown: the vector owns the states through pointers,
    // and its growth does not move them. The check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    ScrapeOptionsState& appeared(std::optional<ScreenScraperMediaKinds> preset = std::nullopt)
    {
        states.push_back(
            std::make_unique<ScrapeOptionsState>(*library, LocalizationManager::shared(), preset, fast()));
        ScrapeOptionsState& state = *states.back();
        state.appear();
        EXPECT_TRUE(processEventsUntil([&state] { return state.hasAppeared(); }));
        return state;
    }
    static QStringList names(const QList<ConsoleType>& consoles)
    {
        QStringList shown;
        for (ConsoleType console : consoles)
            shown << console.displayName();
        return shown;
    }
    // Searches the whole tree below the root by object name. The result is null if the name is
    // missing or belongs to another type, so a renamed widget makes the callers that dereference
    // it directly crash rather than fail.
    template <typename T> T* part(QWidget* root, const char* name) const
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    QTemporaryDir home;
    FakeSecretStore secrets;
    MockScreenScraper service{QStringLiteral(ZORVANE_TEST_AREA_DIR "/../scraper/fixtures")};
    // The figures come back in the main window test: the first "2" as the account level, and the
    // last two as the quota label "150 / 1000".
    MockScreenScraper::Account account{QStringLiteral("alice-pass"), QStringLiteral("2"), QStringLiteral("1"),
                                       QStringLiteral("150"), QStringLiteral("1000")};
    std::vector<std::unique_ptr<ScrapeOptionsState>> states;
    std::unique_ptr<MainWindow> window;

  private:
    static constexpr const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    // Holds the old values in the order of the variables array; TearDown pairs the two by index.
    QList<QByteArray> saved;
};

} // namespace

// Each preset turns on one of the three main toggles and switches the other two off; without a
// preset all three are on.
TEST_F(ScrapeOptionsTest, PresetsSetTheMainToggles)
{
    setGames({QStringLiteral("NES/zelda.nes")});
    struct Case {
        const char* name;
        std::optional<ScreenScraperMediaKinds> preset;
        bool covers, logos, videos;
    };
    // The thumbs preset maps to the logos toggle, not to covers.
    const Case cases[] = {
        {"thumbs", ScreenScraperMediaKinds{Kind::thumbs}, false, true, false},
        {"covers", ScreenScraperMediaKinds{Kind::covers}, true, false, false},
        {"videos", ScreenScraperMediaKinds{Kind::videos}, false, false, true},
        {"no preset", std::nullopt, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrapeOptionsState& state = appeared(c.preset);
        const ScreenScraperViewModel& model = state.model();
        EXPECT_EQ(model.downloadCovers(), c.covers);
        EXPECT_EQ(model.downloadLogos(), c.logos);
        EXPECT_EQ(model.downloadVideos(), c.videos);
        // The four further media kinds stay off in all cases, including the one without a preset.
        EXPECT_FALSE(model.downloadScreenshots() || model.downloadFanart() || model.downloadMarquees() ||
                     model.downloadManuals());
        // No selected console means all consoles, so a preset narrows the media but not the games.
        EXPECT_FALSE(model.selectedConsole());
    }
}

// The offered list and the count follow different rules. A system is offered if a folder in the
// path names it, whereas the count is what the batch would really take, so a system can be offered
// with 0 games and a start button that stays off.
TEST_F(ScrapeOptionsTest, TheListOffersWhatAPathNamesAndTheCountFollowsTheBatchFilter)
{
    struct Case {
        const char* name;
        QStringList roms;
        QStringList offered;
        std::optional<ConsoleType> selected;
        qsizetype count;
    };
    const QString arcadeRoot = dir.filePath(QStringLiteral("Arcade/roms"));
    // In the disc case, "PSX/Disc 1/game.cue" offers PSX because that folder is in the path, yet
    // the file's own folder is "Disc 1" and the count for PSX is 0. The alias case shows that
    // "Genesis" is listed under the name Megadrive.
    const Case cases[] = {
        {"spaces and hyphens",
         {QStringLiteral("PC Engine CD/game.cue")},
         {QStringLiteral("PC-Engine CD")},
         ConsoleType::fromRawValue(QStringLiteral("pcenginecd")),
         1},
        {"a disc folder under the system",
         {QStringLiteral("PSX/Disc 1/game.cue")},
         {QStringLiteral("PSX")},
         ConsoleType::fromRawValue(QStringLiteral("psx")),
         0},
        {"an alias",
         {QStringLiteral("Genesis/sonic.md")},
         {QStringLiteral("Megadrive")},
         ConsoleType::fromRawValue(QStringLiteral("megadrive")),
         1},
        {"a folder named favorites",
         {QStringLiteral("Favorites/x.nes")},
         {QStringLiteral("Favorites")},
         std::nullopt,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGames(c.roms);
        ScrapeOptionsState& state = appeared();
        EXPECT_EQ(names(state.availableConsoles()), c.offered);
        state.model().setSelectedConsole(c.selected);
        EXPECT_EQ(state.filteredGamesCount(), c.count);
        // The number shown must equal what the model's own filter yields, or the page would
        // promise a different batch from the one that runs.
        EXPECT_EQ(state.filteredGamesCount(), state.model().filteredGamesForConsole(library->games()).size());
        EXPECT_EQ(state.canStart(), c.count > 0);
    }

    // A ROM root inside a folder named "Arcade" offers it beside the game's own system.
    const ScrapeConsoleTally tally = ScrapeConsoleTally::of(
        {game(QStringLiteral("x"), arcadeRoot + "/NES/x.nes", QStringLiteral("x"), QStringLiteral("c"))});
    EXPECT_TRUE(tally.offered.contains(ConsoleType::fromRawValue(QStringLiteral("arcade")).value()));
    // The same split as in the disc case: the "Arcade" folder above the ROM root is enough to be
    // offered, but the game counts for NES, one level above the file.
    EXPECT_EQ(tally.count(ConsoleType::fromRawValue(QStringLiteral("arcade")), true), 0);
    EXPECT_EQ(tally.count(ConsoleType::nes, true), 1);
    EXPECT_EQ(tally.count(ConsoleType::nes, false), 1);
    EXPECT_EQ(tally.count(std::nullopt, true), 1);
}

// The order goes by the displayed names, not the raw values: "threedo" has to come before "amiga",
// and "nintendo3ds" before "n64", both the reverse of their raw spelling.
TEST_F(ScrapeOptionsTest, SystemsSortAsTheFileManagerDoes)
{
    const auto byName = [](const char* raw) {
        return ConsoleType::fromRawValue(QString::fromLatin1(raw)).value();
    };
    const std::pair<const char*, const char*> pairs[] = {
        {"threedo", "amiga"}, {"naomi", "naomi2"}, {"nintendo3ds", "n64"}, {"sega32x", "segacd"}};
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first);
        // The pair goes in reversed, so a sort that did nothing would fail.
        QList<ConsoleType> consoles{byName(second), byName(first)};
        ScrapeConsoleTally::sortByName(consoles);
        EXPECT_EQ(consoles, (QList<ConsoleType>{byName(first), byName(second)}));
    }
}

// A confirmation is wanted only if existing files are to be replaced and media is switched on.
// With all media off, replacing has nothing to overwrite and starts without asking.
TEST_F(ScrapeOptionsTest, ReplacingWithMediaOnAsksFirstAndTheTextsCarryTheirArguments)
{
    storeAlice();
    setGames({QStringLiteral("NES/a.nes"), QStringLiteral("NES/b.nes")});
    struct Case {
        const char* name;
        bool replace;
        bool mediaOn;
        bool asks;
    };
    const Case cases[] = {{"add missing", false, true, false},
                          {"replace with media", true, true, true},
                          {"replace without media", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrapeOptionsState& state = appeared();
        ScreenScraperViewModel& model = state.model();
        model.setReplaceExisting(c.replace);
        // Setting the three main toggles is enough to turn media off as a whole, because the other
        // kinds start switched off.
        for (const auto setter :
             {&ScreenScraperViewModel::setDownloadCovers, &ScreenScraperViewModel::setDownloadLogos,
              &ScreenScraperViewModel::setDownloadVideos})
            (model.*setter)(c.mediaOn);
        EXPECT_EQ(state.needsConfirmation(), c.asks);
        EXPECT_EQ(state.startSubtitle(), c.replace ? QStringLiteral("2 games · replacing existing media")
                                                   : QStringLiteral("2 games · missing media only"));
        // The spies are attached after the options are set, so they count what the press itself
        // causes.
        QSignalSpy asked(&state, &ScrapeOptionsState::confirmationRequested);
        QSignalSpy progress(&state, &ScrapeOptionsState::progressSheetRequested);
        state.pressStart();
        // One press leads to exactly one of the two requests: either the confirmation or the
        // progress sheet, never both.
        EXPECT_EQ(asked.count(), c.asks ? 1 : 0);
        EXPECT_EQ(progress.count(), c.asks ? 0 : 1);
        // A later opening shows a batch still running; each case starts from none.
        ASSERT_TRUE(processEventsUntil([&model] { return !model.isDownloading(); }, 20000));
    }
    // A fresh state has no console selected, so the message speaks of "all consoles" until NES is
    // chosen below. Both games are NES games, so the number stays 2 while the name in brackets
    // changes.
    ScrapeOptionsState& state = appeared();
    EXPECT_EQ(state.confirmationMessage(), QStringLiteral("The media files of 2 games (all consoles) will be "
                                                          "downloaded again and the existing files replaced. "
                                                          "Continue?"));
    state.model().setSelectedConsole(ConsoleType::nes);
    EXPECT_TRUE(state.confirmationMessage().contains(QStringLiteral("2 games (NES)")));
}

// Checks the shipped tables directly, since a translation with a missing or extra placeholder
// would otherwise show up only in that language.
TEST_F(ScrapeOptionsTest, EveryTableGivesTheFormatsTheirPlaceholders)
{
    // The order counts as well: the confirmation message takes the number first and the console
    // name second, in all five languages.
    const std::pair<const char*, QStringList> formats[] = {
        {"ss_start_subtitle_add_missing", {QStringLiteral("%d")}},
        {"ss_start_subtitle_replace", {QStringLiteral("%d")}},
        {"ss_replace_confirm_message", {QStringLiteral("%d"), QStringLiteral("%@")}},
    };
    const char* plain[] = {"ss_all_consoles",
                           "ss_download_manuals",
                           "ss_existing_files",
                           "ss_mode_add_missing",
                           "ss_mode_add_missing_hint",
                           "ss_mode_replace",
                           "ss_mode_replace_hint",
                           "ss_replace_confirm_button",
                           "ss_replace_confirm_title",
                           "keyring_unavailable",
                           "cancel"};
    for (const char* code : {"en", "it", "fr", "es", "de"}) {
        SCOPED_TRACE(code);
        QFile file(QStringLiteral(":/Localizations/ui.%1.json").arg(QLatin1String(code)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A file that is not valid JSON gives an empty object here, so it fails below with missing
        // texts instead of passing unnoticed.
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (const auto& [key, placeholders] : formats)
            EXPECT_EQ(StringFormatter::placeholders(table.value(QLatin1String(key)).toString()), placeholders)
                << key;
        // These texts are shown without arguments. Each must exist and hold no placeholder, which
        // would reach the user as a raw "%d".
        for (const char* key : plain) {
            EXPECT_FALSE(table.value(QLatin1String(key)).toString().isEmpty()) << key;
            EXPECT_TRUE(StringFormatter::placeholders(table.value(QLatin1String(key)).toString()).isEmpty())
                << key;
        }
    }

    // A translation with the wrong placeholders shows what it can.
    QTemporaryDir root;
    // The first text asks for more arguments than the code supplies and begins with the wrong
    // kind; the second repeats both of its placeholders. The title is left out altogether, so its
    // key is shown in its place.
    FileTree::write(
        root.filePath(QStringLiteral("Localizations/ui.en.json")),
        R"({"ss_start_subtitle_add_missing": "%@ %@ %d %s", "ss_replace_confirm_message": "%d %d %@ %@"})");
    LocalizationManager broken(root.path(), {QStringLiteral("en")});
    setGames({QStringLiteral("NES/a.nes")});
    states.push_back(std::make_unique<ScrapeOptionsState>(*library, broken, std::nullopt, fast()));
    ScrapeOptionsState& state = *states.back();
    state.appear();
    ASSERT_TRUE(processEventsUntil([&state] { return state.hasAppeared(); }));
    EXPECT_FALSE(state.startSubtitle().isEmpty());
    EXPECT_FALSE(state.confirmationMessage().isEmpty());
    EXPECT_EQ(state.confirmationTitle(), QStringLiteral("ss_replace_confirm_title"));
}

// The fraction keeps the true ratio, beyond 1 if need be, and the colour is chosen from it. Only
// the fill is limited to the width of the bar.
TEST_F(ScrapeOptionsTest, QuotaBarColoursAndClampsItsFill)
{
    using Color = ScrapeAccountState::QuotaColor;
    struct Case {
        qint64 used, max;
        double fraction;
        Color color;
        double fill;
    };
    // The limits belong to the higher colour: 0.699 is still green, 0.7 is orange and 0.9 is red.
    // With 1500 of 1000 used the fraction is 1.5 but the fill stops at 1.0, and a maximum of 0
    // gives 0 instead of a division by zero.
    const Case cases[] = {{699, 1000, 0.699, Color::green, 0.699},
                          {700, 1000, 0.7, Color::orange, 0.7},
                          {900, 1000, 0.9, Color::red, 0.9},
                          {1500, 1000, 1.5, Color::red, 1.0},
                          {5, 0, 0.0, Color::green, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        const double fraction = ScrapeAccountState::quotaFraction(c.used, c.max);
        EXPECT_DOUBLE_EQ(fraction, c.fraction);
        EXPECT_EQ(ScrapeAccountState::quotaColor(fraction), c.color);
        EXPECT_DOUBLE_EQ(ScrapeAccountState::quotaFill(fraction), c.fill);
    }
    QuotaBar bar;
    bar.resize(200, QuotaBar::barHeight);
    // An unlimited fill of 1.5 would need 300 pixels; the limited one ends at the bar's 200.
    bar.setFill(ScrapeAccountState::quotaFill(1.5), Qt::red);
    EXPECT_EQ(bar.fillWidth(), 200);
}

// The block for entering a developer pair appears only if there is neither a built-in nor a stored
// one. The forget button depends on the stored pair alone, because a built-in one cannot be
// forgotten.
TEST_F(ScrapeOptionsTest, TheDeveloperBlockAndForgetButtonFollowTheCredentialStore)
{
    struct Case {
        const char* name;
        bool builtIn;
        bool stored;
        bool block;
        bool forget;
    };
    const Case cases[] = {{"built in only", true, false, false, false},
                          {"built in and stored", true, true, false, true},
                          {"stored only", false, true, false, true},
                          {"neither", false, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the keyring and the credentials file, so both are emptied first; a pair
        // left by the previous case would otherwise count as stored.
        secrets.values.clear();
        QFile::remove(ScreenScraperConfig::credentialsFilePath());
        if (c.builtIn)
            BuiltInDeveloperPair::replaceForTesting(ScreenScraperCredentials{
                MockScreenScraper::developerId, MockScreenScraper::developerPassword});
        else
            BuiltInDeveloperPair::replaceForTesting(std::nullopt);
        if (c.stored)
            runTask(
                ScreenScraperConfig::saveDeveloperCredentials(QStringLiteral("dev"), QStringLiteral("pw")));
        // Opened after this case's credentials are in place, so that it starts from them.
        ScrapeOptionsState& state = appeared();
        EXPECT_EQ(state.account().showsDeveloperBlock(), c.block);
        EXPECT_EQ(state.account().showsForgetButton(), c.forget);
        if (c.stored) {
            // Fills the field first, so that the check for an empty one below shows that
            // forgetting clears it.
            state.model().setDevID(QStringLiteral("dev"));
            ASSERT_TRUE(runTask(state.account().forgetDeveloperCredentials())->done);
            EXPECT_FALSE(state.account().showsForgetButton());
            // Once the stored pair is gone, the built-in one takes over and the block stays
            // hidden. Without a built-in pair the block comes back.
            EXPECT_EQ(state.account().showsDeveloperBlock(), !c.builtIn);
            EXPECT_TRUE(state.model().devID().isEmpty());
        }
    }
}

TEST_F(ScrapeOptionsTest, TheLoginFormFollowsItsFieldsAndSaysWhenThereIsNoKeyring)
{
    storeAlice();
    setGames({QStringLiteral("NES/a.nes")});
    // Alice is stored before the keyring is held, and the page is built afterwards, so the page's
    // first read stops at the gate and the checking view can be observed.
    auto held = std::make_unique<HeldKeyring>(secrets);
    ScrapeOptionsPage page(*library, LocalizationManager::shared(), std::nullopt, {}, fast());
    page.show();
    ScrapeAccountState& panel = page.state().account();
    ScreenScraperViewModel& model = page.state().model();
    // Nothing is shown of the account before the keyring answered, though one is stored.
    drainEvents();
    // Checking is a view of its own. Showing the login form at this point would make it flash up
    // for a user who is already logged in.
    EXPECT_EQ(panel.view(), ScrapeAccountState::View::checking);
    EXPECT_FALSE(part<QWidget>(&page, "scrapeLoginForm")->isVisible());
    EXPECT_FALSE(part<QWidget>(&page, "scrapeAccountSummary")->isVisible());
    EXPECT_FALSE(part<QWidget>(&page, "scrapeOptions")->isVisible());
    // Destroying the holder opens the gate and puts the plain keyring back, so the page can finish
    // appearing.
    held.reset();
    ASSERT_TRUE(processEventsUntil([&page] { return page.state().hasAppeared() && page.hasOptions(); }));
    EXPECT_EQ(panel.view(), ScrapeAccountState::View::summary);
    EXPECT_TRUE(part<QWidget>(&page, "scrapeAccountSummary")->isVisible());
    ASSERT_TRUE(runTask(panel.logout())->done);
    EXPECT_EQ(panel.view(), ScrapeAccountState::View::login);
    EXPECT_TRUE(part<QWidget>(&page, "scrapeLoginForm")->isVisible());

    // Login needs both a name and a password. A password of three spaces counts as filled in,
    // because blanks can be part of a real one and are not trimmed for this check.
    const std::tuple<const char*, const char*, bool> fields[] = {
        {"alice", "", false}, {"", "x", false}, {"alice", "   ", true}};
    for (const auto& [name, password, enabled] : fields) {
        model.setUsername(QString::fromLatin1(name));
        model.setPassword(QString::fromLatin1(password));
        EXPECT_EQ(panel.canLogin(), enabled) << name << "/" << password;
    }

    model.setPassword(account.password);
    // Name and password are right here, so the error can come only from the missing keyring and
    // not from a refusal by the service.
    secrets.keyringPresent = false;
    ASSERT_TRUE(runTask(panel.login())->done);
    EXPECT_EQ(model.authErrorStatus(), SecretStore::Status::noKeyring);
    EXPECT_EQ(panel.errorText(),
              LocalizationManager::shared().localized(QStringLiteral("keyring_unavailable")));
    // A missing translation shows its key, which would satisfy the comparison above; this makes
    // sure that there is a real text.
    EXPECT_NE(panel.errorText(), QStringLiteral("keyring_unavailable"));

    // A refused password is the service's text.
    secrets.keyringPresent = true;
    model.setPassword(QStringLiteral("wrong"));
    ASSERT_TRUE(runTask(panel.login())->done);
    // No store status is set now that the keyring is back, which is how the panel tells a refusal
    // by the service, shown in its own words, from a keyring problem.
    EXPECT_FALSE(model.authErrorStatus());
    EXPECT_EQ(panel.errorText(), model.authError());
    EXPECT_EQ(panel.view(), ScrapeAccountState::View::login);

    // The name is shown as it is, never as markup.
    model.setUsername(QStringLiteral("<b>x</b><img src=file:///etc/passwd>"));
    EXPECT_EQ(panel.loggedInMarkup(),
              QStringLiteral("Logged in as <b>&lt;b&gt;x&lt;/b&gt;&lt;img src=file:///etc/passwd&gt;</b>"));
}

TEST_F(ScrapeOptionsTest, TheMainWindowShowsTheSheetWithItsPresetAndItsClosingClearsTheRequest)
{
    setGames({QStringLiteral("NES/zelda.nes"), QStringLiteral("NES/contra.nes"),
              QStringLiteral("SNES/mario.sfc")});
    library->setCacheWarm(true);
    window = std::make_unique<MainWindow>([] { return false; });
    auto* page = new ContentView(*context, window->frontendState(*context), window->presenter());
    window->resize(1280, 800);
    window->showPage(page);
    window->show();
    MainWindowState& state = page->state();
    // Looks the dialog up anew on each call and gives null if none is open or the current one is
    // of another kind. The wait conditions rely on it being tested first.
    const auto sheet = [this] {
        return qobject_cast<ScrapeOptionsDialog*>(window->presenter().currentDialog());
    };

    // The event is the outside request for thumbnails. It has to arrive in the sheet as the thumbs
    // preset, which is the logos toggle alone.
    AppEventBus::post(AppEvent::updateThumbsOnline);
    ASSERT_TRUE(processEventsUntil(
        [&] { return sheet() && sheet()->page().state().hasAppeared() && sheet()->page().hasOptions(); }));
    ScrapeOptionsDialog* dialog = sheet();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_GE(dialog->width(), ScrapeOptionsDialog::minimumWidth);
    EXPECT_EQ(window->presenter().current(), ScrapeOptionsDialog::sheetId);
    EXPECT_FALSE(part<QCheckBox>(dialog, "scrapeCovers")->isChecked());
    EXPECT_TRUE(part<QCheckBox>(dialog, "scrapeLogos")->isChecked());
    EXPECT_FALSE(part<QCheckBox>(dialog, "scrapeVideos")->isChecked());
    // Logged out: the login form alone.
    EXPECT_TRUE(part<QWidget>(dialog, "scrapeLoginForm")->isVisible());
    EXPECT_FALSE(part<QWidget>(dialog, "scrapeOptions")->isVisible());
    EXPECT_FALSE(part<QWidget>(dialog, "scrapeDeveloperBlock")->isVisible());
    auto* login = part<QPushButton>(dialog, "scrapeLogin");
    EXPECT_FALSE(login->isEnabled());
    drainEvents();
    screenshot(*dialog, QStringLiteral("scrape-options-logged-out"));

    // Logging in through the fields.
    QTest::keyClicks(part<QLineEdit>(dialog, "scrapeUsername"), QStringLiteral("alice"));
    QTest::keyClicks(part<QLineEdit>(dialog, "scrapePassword"), account.password);
    ASSERT_TRUE(login->isEnabled());
    QTest::mouseClick(login, Qt::LeftButton);
    // The click only starts the login. The options become visible once the mock service has
    // answered, so the test waits for them rather than checking directly.
    ASSERT_TRUE(processEventsUntil([&] { return part<QWidget>(dialog, "scrapeOptions")->isVisible(); }));
    EXPECT_FALSE(part<QWidget>(dialog, "scrapeLoginForm")->isVisible());
    EXPECT_EQ(part<QLabel>(dialog, "scrapeLoggedIn")->text(), QStringLiteral("Logged in as <b>alice</b>"));
    EXPECT_EQ(part<QLabel>(dialog, "scrapeQuota")->text(), QStringLiteral("150 / 1000"));
    EXPECT_EQ(part<QLabel>(dialog, "scrapeAccountLevel")->text(), QStringLiteral("2"));
    auto* consoles = part<QComboBox>(dialog, "scrapeConsole");
    // The entry for all consoles plus NES and SNES; the two NES games share one entry.
    EXPECT_EQ(consoles->count(), 3);
    EXPECT_EQ(consoles->itemText(0), QStringLiteral("All Consoles"));
    EXPECT_EQ(part<QLabel>(dialog, "scrapeGameCount")->text(), QStringLiteral("<b>3</b> games selected"));
    consoles->setCurrentIndex(consoles->findText(QStringLiteral("SNES")));
    // Setting the index in code does not emit activated(), which Qt keeps for a choice made by the
    // user, so the signal is sent by hand. SNES has one of the three games, and the count below
    // follows.
    emit consoles->activated(consoles->currentIndex());
    EXPECT_EQ(part<QLabel>(dialog, "scrapeGameCount")->text(), QStringLiteral("<b>1</b> games selected"));
    auto* start = part<QPushButton>(dialog, "scrapeStart");
    EXPECT_TRUE(start->isEnabled());
    drainEvents();
    screenshot(*dialog, QStringLiteral("scrape-options-logged-in"));

    // White text on the start button, enabled and not: its fills are dark enough for it, and it is
    // drawn so, light and dark.
    for (const QColor& fill :
         {ScrapeOptionsPage::startBlue, ScrapeOptionsPage::startPurple, ScrapeOptionsPage::startDisabled})
        EXPECT_GE(TextContrast::ratio(Qt::white, fill), TextContrast::minimumRatio)
            << fill.name().toStdString();
    QLabel* startTitle = nullptr;
    // The title is a label inside the button rather than the button's own text, so it is found by
    // its wording.
    for (QLabel* label : start->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Start Download"))
            startTitle = label;
    ASSERT_TRUE(startTitle);
    // The palette belongs to the whole application and is put back after the loop, or the checks
    // that follow would run with the dark one.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true})
        for (const bool enabled : {true, false}) {
            const QString name = QStringLiteral("scrape-start-%1-%2")
                                     .arg(dark ? u"dark" : u"light", enabled ? u"enabled" : u"disabled");
            SCOPED_TRACE(name.toStdString());
            QApplication::setPalette(dark ? QPalette(QColor(53, 53, 53), QColor(42, 42, 42))
                                          : QPalette(QColor(239, 239, 239)));
            start->setEnabled(enabled);
            drainEvents();
            const QImage image = start->grab().toImage();
            // The label's rectangle is mapped into the button's coordinates to match the grabbed
            // image. The background is sampled 4 pixels left of the title at half its height,
            // where there is fill but no lettering.
            const QRect title(startTitle->mapTo(start, QPoint()), startTitle->size());
            EXPECT_GE(drawnContrast(image, title, QPoint(title.left() - 4, title.center().y())),
                      TextContrast::minimumRatio);
            screenshot(*start, name);
        }
    QApplication::setPalette(original);
    // The loop ends with the button disabled, and a disabled button would ignore the click further
    // down.
    start->setEnabled(true);

    // The fixed "&" shows as a character; it is no mnemonic.
    part<QToolButton>(dialog, "scrapeAdvancedToggle")->click();
    auto* screenshots = part<QCheckBox>(dialog, "scrapeScreenshots");
    ASSERT_TRUE(processEventsUntil([&] { return screenshots->isVisible(); }));
    // Qt draws "&&" in a button text as one "&", so the pair is folded before comparing. A single
    // "&" would underline the next character and make it a shortcut.
    EXPECT_EQ(QString(screenshots->text()).replace(QStringLiteral("&&"), QStringLiteral("&")),
              QStringLiteral("Screenshots & Title Screens"));
    EXPECT_TRUE(QKeySequence::mnemonic(screenshots->text()).isEmpty());
    drainEvents();
    screenshot(*part<QWidget>(dialog, "scrapeAdvanced"), QStringLiteral("scrape-options-advanced-media"));

    // Replace mode with media on asks first, over the sheet.
    // (Off the scrolled view, so pressed directly.)
    part<QPushButton>(dialog, "scrapeModeReplace")->click();
    EXPECT_TRUE(dialog->page().state().model().replaceExisting());
    EXPECT_EQ(part<QLabel>(dialog, "scrapeModeHint")->text(),
              LocalizationManager::shared().localized(QStringLiteral("ss_mode_replace_hint")));
    start->click();
    // The box is there as soon as click() returns; no events need processing first.
    QMessageBox* confirm = dialog->page().confirmation();
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->parentWidget(), &dialog->page());
    // Its title heads it in bold over the message; Replace is drawn as destructive.
    const QString title = LocalizationManager::shared().localized(QStringLiteral("ss_replace_confirm_title"));
    EXPECT_EQ(confirm->windowTitle(), title);
    EXPECT_EQ(confirm->text(), title);
    // Qt's own object name for the label that holds a message box's main text.
    EXPECT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().bold());
    // SNES is still selected from above, so the message counts one game, in the singular.
    EXPECT_TRUE(confirm->informativeText().contains(QStringLiteral("1 game (SNES)")));
    auto* replace = part<QPushButton>(confirm, "scrapeReplaceConfirmButton");
    EXPECT_EQ(confirm->buttonRole(replace), QMessageBox::DestructiveRole);
    EXPECT_EQ(replace->palette().color(QPalette::ButtonText),
              ScrapeProgressRules::colour(ScrapeProgressRules::Tint::red));
    drainEvents();
    screenshot(*confirm, QStringLiteral("scrape-options-replace-confirmation"));
    part<QPushButton>(confirm, "scrapeReplaceCancel")->click();
    // The page drops its confirmation once the box is dismissed. Cancelling must leave no batch
    // running, which the next check shows.
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->page().confirmation(); }));
    EXPECT_FALSE(dialog->page().state().model().isDownloading());

    // Done closes the sheet and clears what asked for it; asking again opens a new one.
    QTest::mouseClick(part<QPushButton>(dialog, "scrapeDone"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !window->presenter().current(); }));
    // Both the sheet flag and the preset have to be cleared. A preset left behind could mix with
    // the next request, which asks for videos here and must not bring the logos back.
    EXPECT_FALSE(state.isShowing(MainWindowState::Sheet::screenScraperSettings));
    EXPECT_FALSE(state.pendingScreenScraperMediaPreset());
    AppEventBus::post(AppEvent::updateVideosOnline);
    ASSERT_TRUE(processEventsUntil(
        [&] { return sheet() && sheet()->page().state().hasAppeared() && sheet()->page().hasOptions(); }));
    // The old dialog pointer belongs to the closed sheet, so the new one is reached through the
    // lookup from here on.
    EXPECT_TRUE(part<QCheckBox>(sheet(), "scrapeVideos")->isChecked());
    EXPECT_FALSE(part<QCheckBox>(sheet(), "scrapeLogos")->isChecked());
    // The account stored by the login shows at once.
    EXPECT_TRUE(part<QWidget>(sheet(), "scrapeOptions")->isVisible());
}

TEST_F(ScrapeOptionsTest, StartOpensTheProgressSheetOverTheOptionsAndErrorsShowOnce)
{
    storeAlice();
    setGames({QStringLiteral("NES/a.nes")});
    QList<ScreenScraperViewModel*> asked;
    // Becomes null by itself when the sheet is deleted, which the test uses further down to learn
    // that closing has also destroyed it.
    QPointer<QDialog> progress;
    // Declared before the dialog, which has it as parent: locals are destroyed in reverse order,
    // so the dialog goes first and the host never tries to delete an object on the stack.
    QWidget host;
    host.resize(800, 800);
    host.show();
    ScrapeOptionsDialog dialog(
        *library, LocalizationManager::shared(), std::nullopt,
        [&](QWidget* parent, ScreenScraperViewModel& model) {
            asked.append(&model);
            progress = new QDialog(parent);
            return progress.data();
        },
        fast(), &host);
    dialog.open();
    ASSERT_TRUE(processEventsUntil(
        [&] { return dialog.page().state().hasAppeared() && dialog.page().hasOptions(); }));
    ScreenScraperViewModel& model = dialog.page().state().model();
    ASSERT_TRUE(part<QPushButton>(&dialog, "scrapeStart")->isEnabled());
    part<QPushButton>(&dialog, "scrapeStart")->click();
    // One press asks for exactly one sheet and hands over the options' own view model, so both
    // dialogs show the same run.
    ASSERT_EQ(asked, QList<ScreenScraperViewModel*>{&model});
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->parentWidget(), &dialog.page());
    // The function above creates the sheet without showing it; opening it is up to the page.
    EXPECT_TRUE(progress->isVisible());
    // The run reaches the service while its sheets stay open.
    ASSERT_TRUE(processEventsUntil([&] { return !model.isDownloading() && !service.calls().isEmpty(); }));

    // The progress sheet shows the view model's alerts while it is open; the options then do.
    model.setShowError(true);
    // Both sheets share the view model, so an error raised now would appear twice if the options
    // did not hold back while the progress sheet is open.
    EXPECT_FALSE(dialog.page().errorAlert());
    // Lowered again before the sheet closes, so that raising it afterwards is a fresh change for
    // the page to react to.
    model.setShowError(false);
    progress->close();
    ASSERT_TRUE(processEventsUntil([&] { return !progress; }));
    model.setShowError(true);
    QMessageBox* error = dialog.page().errorAlert();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->windowTitle(), QStringLiteral("Error"));
    // Error texts can come from the service, so they are shown literally and not read as markup.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    error->button(QMessageBox::Ok)->click();
    // Closing the alert resets the flag in the view model, so the same error is not shown a second
    // time.
    ASSERT_TRUE(processEventsUntil([&] { return !model.showError(); }));
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

namespace {

// One notch of the wheel downwards over the widget's centre, delivered as the window system does
// (an event the widget ignores goes on to its parents).
void wheelDown(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    // Wheel angles are given in eighths of a degree: 120 is 15 degrees, one notch of a common
    // mouse, and the minus sign turns it towards the user.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Not sendEvent(), which makes the event a synthetic one that stays where it is sent.
    QApplication::instance()->notify(widget, &wheel);
}

} // namespace

TEST_F(ScrapeOptionsTest, TheWheelOverAClosedDropDownScrollsThePageUnlessTheDropDownHasFocus)
{
    storeAlice();
    setGames({QStringLiteral("NES/a.nes"), QStringLiteral("SNES/b.sfc")});
    ScrapeOptionsDialog dialog(*library, LocalizationManager::shared(), std::nullopt, {}, fast());
    // At its smallest size the dialog is too short for its content, so there is something to
    // scroll; the check on the scroll bar's maximum in the loop confirms it.
    dialog.resize(ScrapeOptionsDialog::minimumWidth, ScrapeOptionsDialog::minimumHeight);
    dialog.show();
    ASSERT_TRUE(processEventsUntil([&] {
        return dialog.page().state().hasAppeared() && dialog.page().hasOptions() &&
               part<QWidget>(&dialog, "scrapeOptions")->isVisible();
    }));
    dialog.activateWindow();
    // A widget has keyboard focus only while its window is the active one, so the focus checks
    // below depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    drainEvents();

    for (const char* name : {"scrapeConsole", "scrapeRegion", "scrapeLanguage"}) {
        SCOPED_TRACE(name);
        auto* box = part<QComboBox>(&dialog, name);
        ASSERT_TRUE(box);
        QWidget* page = box->parentWidget();
        // Climbs from the drop-down to the scroll area around it, through however many containers
        // lie between; it ends with null if there is none.
        while (page && !qobject_cast<QScrollArea*>(page))
            page = page->parentWidget();
        ASSERT_TRUE(page);
        QScrollBar* bar = static_cast<QScrollArea*>(page)->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the page does not scroll at this size";
        // The second notch moves one entry on, so there must be one after the current.
        ASSERT_GT(box->count(), box->currentIndex() + 1);
        // Takes the focus away from the drop-down of the previous round and returns to the top, so
        // each round begins unfocused and with room to scroll.
        dialog.setFocus();
        bar->setValue(0);
        const int index = box->currentIndex();
        wheelDown(box);
        EXPECT_EQ(box->currentIndex(), index);
        EXPECT_GT(bar->value(), 0);

        // Once the user has picked it, the wheel is the drop-down's.
        box->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(box->hasFocus());
        // The page has already moved by the first notch, so the comparison is with this position
        // and not with 0.
        const int scrolled = bar->value();
        wheelDown(box);
        EXPECT_EQ(box->currentIndex(), index + 1);
        EXPECT_EQ(bar->value(), scrolled);
    }
}

TEST_F(ScrapeOptionsTest, TheChosenSideOfTheExistingFilesControlIsFilledWithTheAccent)
{
    storeAlice();
    setGames({QStringLiteral("NES/a.nes")});
    ScrapeOptionsDialog dialog(*library, LocalizationManager::shared(), std::nullopt, {}, fast());
    dialog.resize(ScrapeOptionsDialog::minimumWidth, ScrapeOptionsDialog::minimumHeight);
    dialog.show();
    ASSERT_TRUE(processEventsUntil(
        [&] { return dialog.page().hasOptions() && part<QWidget>(&dialog, "scrapeOptions")->isVisible(); }));
    auto* addMissing = part<QPushButton>(&dialog, "scrapeModeAddMissing");
    auto* replace = part<QPushButton>(&dialog, "scrapeModeReplace");
    // Read from the button's palette rather than written as a fixed colour, so the test holds
    // under whichever palette it runs.
    const QColor accent = addMissing->palette().color(QPalette::Highlight);
    // The background just under the top border, clear of the text.
    const auto fill = [](QPushButton* segment) {
        return segment->grab().toImage().pixelColor(segment->width() / 2, 2);
    };
    // Goes through both sides, so each button is seen both chosen and not chosen. Ending with
    // replace leaves that side filled for the screenshot.
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing);
        (replacing ? replace : addMissing)->click();
        // The restyled buttons have to be settled before their pixels are read.
        drainEvents();
        EXPECT_EQ(dialog.page().state().model().replaceExisting(), replacing);
        QPushButton* chosen = replacing ? replace : addMissing;
        QPushButton* other = replacing ? addMissing : replace;
        // Compares plain RGB values, because two QColor objects can differ in how they store a
        // colour that looks the same.
        EXPECT_EQ(fill(chosen).rgb(), accent.rgb());
        EXPECT_NE(fill(other).rgb(), accent.rgb());
    }
    QWidget* section = part<QWidget>(&dialog, "scrapeMediaSection");
    screenshot(*section, QStringLiteral("scrape-options-existing-files-replace"));
}
