/*
 * Runs the whole settings window against a real library manager and checks saving, scanning,
 * folder choice, credentials, updates, languages and keys. Time is in the tests' hands: the gate
 * holds a scan at a chosen step, and a replaced delay keeps the pause after a scan until
 * endPause() is called. Clicks go to the real widgets, and the outcome is read from the window's
 * state, its labels, the stored preferences and the alert its presenter currently shows. Scan
 * progress reaches the window as events on the application's bus, which is why tests can post such
 * events themselves. The window has to go before the context, and the context before the library.
 */
#include "ui/settings/SettingsWindow.h"

#include "scraper/ScreenScraperConfig.h"
#include "services/GeminiConfig.h"
#include "services/UpdateManager.h"
#include "services/UpdateService.h"
#include "support/FakeModalPrompts.h"
#include "support/FakeSecretStore.h"
#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"
#include "support/TaskRunner.h"
#include "support/TimerFired.h"
#include "ui/AlertFit.h"
#include "ui/AppContext.h"
#include "ui/FocusRing.h"
#include "ui/Preferences.h"
#include "ui/WindowPresenter.h"
#include "ui/input/GameControllerManager.h"
#include "ui/install/RetroArchInstallSheet.h"
#include "ui/scraper/ScrapeOptionsPage.h"
#include "ui/settings/SettingsState.h"
#include "ui/setup/FirstScanOverlay.h"
#include "ui/setup/QtModalPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// Counts the manual checks.
class CountingUpdates : public UpdateService {
  public:
    void checkOnLaunch() override {}
    // The co_return makes the body a coroutine, and it ends without waiting for anything. The
    // check is therefore counted by the time the call returns.
    QCoro::Task<> checkNow() override
    {
        ++checks;
        co_return;
    }
    int checks = 0;
};

// The real settings window over a real library manager, scripted folder answers, an in-memory
// keyring and a reset pause that ends when the test says.
class SettingsWindowTest : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // One start gives one timeout, so each endPause() fires the timer once.
        pause.setSingleShot(true);
        // Built before the context, which is given a reference to it.
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        context = std::unique_ptr<AppContext>(new AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
        window = new SettingsWindow(*context, prompts, heldDelay);
        window->resize(760, 640);
        // The tests start with a window that has already been shown once and handled its events.
        // Those about reading on show must hide it first.
        window->show();
        drainEvents();
    }
    void TearDown() override
    {
        // Comes first because a scan held at the gate could not end, and the wait below would use
        // up its 30 seconds.
        gate->open();
        processEventsUntil([this] { return !library->isScanningInProgress(); }, 30000);
        // The reverse of the order in SetUp: the window was built on the context and the context
        // on the library.
        delete window;
        context.reset();
        library.reset();
        ShellFixture::TearDown();
    }

    // The default type serves callers that need only a position or visibility; texts and clicks
    // ask for the exact class. A miss is recorded with the name, but the null pointer still goes
    // back to the caller.
    template <typename T = QWidget> T* part(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QString text(const char* name) const { return part<QLabel>(name)->text(); }
    QPushButton* scanButton() const { return part<QPushButton>("settingsScanButton"); }
    SettingsState& state() const { return window->state(); }
    // Gives the identifier of the alert on screen, or nothing when there is none.
    std::optional<QString> alert() const { return window->presenter().current(); }
    // Needs an open alert, since it uses the current dialog without asking. The events are handled
    // afterwards so that the presenter has noticed the closing before the next check.
    void closeAlert()
    {
        window->presenter().currentDialog()->reject();
        drainEvents();
    }
    // Call it only once a flow has reached its pause; a timer fired earlier would pass with nobody
    // waiting. It returns when the flows have run on past the wait, so the state after the pause
    // can be checked at once.
    void endPause()
    {
        pause.start(0);
        processEventsUntil([this] { return pauses == 0; });
    }
    static QVariantMap event(std::initializer_list<std::pair<const QString, QVariant>> values)
    {
        return QVariantMap(values);
    }
    QString localized(const char* key) const
    {
        return LocalizationManager::shared().localized(QString::fromLatin1(key));
    }

    QTimer pause;
    // The number of flows waiting right now, not a total: it goes up before the wait and down
    // after it. Above zero means that a scan's end has been seen and the window is in its pause.
    int pauses = 0;
    // Ignores the length it is asked for. The wait lasts until the timer fires, so a test can look
    // at the window during the pause for as long as it needs.
    FlowDelay heldDelay = [this](std::chrono::milliseconds) -> QCoro::Task<> {
        // The closure may be gone when the wait ends: only the frame's own copies are used after it.
        auto* self = this;
        ++self->pauses;
        co_await TimerFired(self->pause);
        --self->pauses;
    };
    FakeSecretStore secrets;
    FakeModalPrompts prompts;
    std::unique_ptr<GameLibraryManager> library;
    Preferences preferences;
    CountingUpdates updates;
    GameControllerManager controller;
    std::unique_ptr<AppContext> context;
    SettingsWindow* window = nullptr;
};

} // namespace

// Follows one scan from the click to the idle window: the saved notice, progress events posted by
// the test, the scan's real end, the pause and the reset. A second window then checks that a
// stored folder text survives a save.
TEST_F(SettingsWindowTest, TheScanActionSavesTheFolderTextAndFollowsEveryProgressEvent)
{
    configureRoot();
    addROM(QStringLiteral("NES/a.nes"));
    EXPECT_EQ(window->minimumSize(), QSize(760, 640));
    EXPECT_EQ(scanButton()->text(), "Save and Scan ROMs");
    screenshot(*window, QStringLiteral("settings-idle"));

    // Closed before the click, so the real scan stops at its held step and cannot mix its own
    // reports into the ones posted below.
    gate->closed = true;
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    // The folder text was absent: it is written back as it was read, empty.
    EXPECT_EQ(AppPrefs::string(SettingsState::libraryDirKey), QString());
    EXPECT_TRUE(AppPrefs::contains(SettingsState::libraryDirKey));
    EXPECT_EQ(alert(), SettingsWindow::savedAlertId);
    // The button checks that follow run while this notice is still open, so the scan must have
    // started without waiting for it to be closed.
    auto* saved = qobject_cast<QMessageBox*>(window->presenter().currentDialog());
    EXPECT_EQ(saved->text(), "Settings Saved");
    EXPECT_EQ(scanButton()->text(), "Save and Scan ROMs - 0%");
    EXPECT_FALSE(scanButton()->isEnabled());
    EXPECT_EQ(text("settingsScanMessage"), localized("scan_initializing"));
    // Wide enough for its title, which shows whole.
    ASSERT_TRUE(processEventsUntil([saved] { return saved->isVisible(); }));
    drainEvents();
    EXPECT_GE(saved->width(), AlertFit::minimumWidth);
    // This is the object name Qt gives the main text label inside a message box.
    const auto* title = saved->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    EXPECT_GE(title->height(), title->fontMetrics().height());
    // A plain notice: no symbol beside it, none on its button.
    EXPECT_EQ(saved->icon(), QMessageBox::NoIcon);
    for (const QAbstractButton* button : saved->buttons())
        EXPECT_TRUE(button->icon().isNull());
    screenshot(*saved, QStringLiteral("settings-saved"));
    closeAlert();
    EXPECT_FALSE(alert());
    EXPECT_FALSE(state().isShowingSaveAlert());
    // The scan's own reports up to its held step come first; the table's events follow them.
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }, 30000));
    drainEvents();

    // The steps build on each other, as an event changes only what it carries in the right type.
    // The first gives 50% and a message; the second has only 0.734 and shows 73% with the same
    // message. Text where a number is expected, a number where text is expected and an empty
    // payload leave both as they were.
    const struct {
        const char* name;
        QVariantMap payload;
        const char* button;
        const char* message;
    } steps[] = {
        {"half way",
         event({{AppEventKey::progress, 0.5},
                {AppEventKey::message, QStringLiteral("Elaborazione metadati...")}}),
         "Save and Scan ROMs - 50%", "Elaborazione metadati..."},
        {"not finished", event({{AppEventKey::finished, false}, {AppEventKey::progress, 0.734}}),
         "Save and Scan ROMs - 73%", "Elaborazione metadati..."},
        {"values of other types",
         event({{AppEventKey::progress, QStringLiteral("0.9")},
                {AppEventKey::message, 4},
                {AppEventKey::finished, QStringLiteral("true")}}),
         "Save and Scan ROMs - 73%", "Elaborazione metadati..."},
        {"no payload", {}, "Save and Scan ROMs - 73%", "Elaborazione metadati..."},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        AppEventBus::post(AppEvent::scanProgressUpdate, step.payload);
        drainEvents();
        EXPECT_TRUE(state().isScanning());
        EXPECT_EQ(scanButton()->text(), step.button);
        EXPECT_EQ(text("settingsScanMessage"), step.message);
        EXPECT_TRUE(part("settingsScanMessage")->isVisible());
        // None of the steps may count as the scan's end: one says finished is false, and another
        // says "true" as text, which is not a boolean. A pause begun here would mean that the
        // window took one of them for the end.
        EXPECT_EQ(pauses, 0);
    }
    screenshot(*window, QStringLiteral("settings-scanning"));

    // The real scan's end: the window stays scanning until the pause ends.
    gate->open();
    // The progress text and the disabled state stay up during this pause, so the window still
    // counts as scanning although the library's work has reached its end.
    ASSERT_TRUE(processEventsUntil([this] { return pauses > 0; }, 30000));
    EXPECT_TRUE(state().isScanning());
    endPause();
    EXPECT_FALSE(state().isScanning());
    EXPECT_EQ(scanButton()->text(), "Save and Scan ROMs");
    EXPECT_TRUE(scanButton()->isEnabled());
    EXPECT_FALSE(part("settingsScanMessage")->isVisible());
    EXPECT_EQ(library->games().size(), 1);

    // A stored folder text goes back unchanged at the next save.
    AppPrefs::setValue(SettingsState::libraryDirKey, QStringLiteral("/old/text"));
    // The first window was built while no text was stored, so a fresh one is needed to read it. It
    // takes the fixture's pointer, which lets TearDown delete it.
    delete window;
    window = new SettingsWindow(*context, prompts, heldDelay);
    window->show();
    // This starts another scan with the gate open. The test does not follow it; TearDown waits for
    // it to finish.
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    EXPECT_EQ(AppPrefs::string(SettingsState::libraryDirKey), "/old/text");
    EXPECT_EQ(alert(), SettingsWindow::savedAlertId);
}

// The scan is started on the library itself, so the window has no task of its own to wait for. It
// must learn about the end from the events and still go through the same pause and reset.
TEST_F(SettingsWindowTest, AScanStartedElsewhereKeepsTheWindowScanningUntilItsEnd)
{
    configureRoot();
    addROM(QStringLiteral("NES/a.nes"));
    gate->closed = true;
    const auto elsewhere = startTask(library->scanROMsAsync());
    // Waits until the scan is held at the gate, so the click below is certain to meet a running
    // one.
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    // Ignored by the library manager: the window follows the running scan instead.
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    // Although no second scan starts, the click still saves and shows its notice, which has to be
    // closed here.
    closeAlert();
    drainEvents();
    EXPECT_TRUE(state().isScanning());
    gate->open();
    // Both are needed: the task shows that the scan itself is over, the pause that the window has
    // noticed.
    ASSERT_TRUE(processEventsUntil([&] { return elsewhere->done && pauses > 0; }, 30000));
    EXPECT_TRUE(state().isScanning());
    endPause();
    EXPECT_FALSE(state().isScanning());
    // The reset comes with the end of the pause and clears the number and the message as well as
    // the scanning flag.
    EXPECT_EQ(state().scanProgress(), 0.0);
    EXPECT_TRUE(state().scanMessage().isEmpty());
}

// Gives the folder button three answers and checks after each whether root, bookmark, alert and
// overlay agree. A refused folder must leave the earlier root in place, and a good one starts a
// scan under the overlay.
TEST_F(SettingsWindowTest, ANewRootIsStoredOnlyWhenItsBookmarkIsSavedAndThenScannedUnderTheOverlay)
{
    const QString before = QStringLiteral("/earlier/root");
    addROM(QStringLiteral("NES/a.nes"));
    // Stays at zero to the end: choosing a root in this window must not announce a root change on
    // the bus.
    int rootEvents = 0;
    const ObservationToken rootChanges =
        AppEventBus::observe(AppEvent::romRootDidChange, [&rootEvents](const QVariantMap&) { ++rootEvents; });

    // The order matters. The overlay of the good case stays up, and each case checks whether there
    // is one, so the good case has to be last. No reply stands for a cancelled dialog, and the
    // second path does not exist, so no bookmark can be made for it.
    const struct {
        const char* name;
        std::optional<QString> reply;
        bool stored;
        bool failed;
    } cases[] = {
        {"cancelled", std::nullopt, false, false},
        {"vanished, named like markup", dir.filePath(QStringLiteral("<b>gone</b>")), false, true},
        {"good", roms(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same old root without a bookmark. That way "unchanged" means
        // "/earlier/root", and a bookmark found afterwards was written by this case.
        AppPrefs::setValue(AppPrefs::romRootKey, before);
        AppPrefs::remove(SecurityScopedBookmarkManager::romRootBookmarkKey);
        prompts.folderReply = c.reply;
        QTest::mouseClick(part<QPushButton>("settingsChooseFolderButton"), Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(AppPrefs::string(AppPrefs::romRootKey), c.stored ? *c.reply : before);
        EXPECT_EQ(AppPrefs::contains(SecurityScopedBookmarkManager::romRootBookmarkKey), c.stored);
        EXPECT_EQ(alert(), c.failed ? std::optional(SettingsWindow::bookmarkFailedAlertId) : std::nullopt);
        EXPECT_EQ(window->firstScanOverlay() != nullptr, c.stored);
        if (c.failed) {
            auto* box = qobject_cast<QMessageBox*>(window->presenter().currentDialog());
            EXPECT_EQ(box->text(), localized("bookmark_save_failed"));
            // The path as it stands, free to break after its slashes.
            EXPECT_EQ(QString(box->informativeText()).remove(QChar(0x200B)), *c.reply);
            // The folder name contains tags on purpose. A label that guesses its format would show
            // "gone" in bold and lose the tags, so every label in the box must be set to plain
            // text.
            for (const QLabel* label : box->findChildren<QLabel*>())
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            closeAlert();
            EXPECT_FALSE(state().bookmarkFailure());
        }
    }
    // One question per case, so neither the cancelled nor the failed choice asks a second time.
    EXPECT_EQ(prompts.folderRequests.size(), 3);
    EXPECT_EQ(rootEvents, 0);

    FirstScanOverlay* overlay = window->firstScanOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), window->rect());
    screenshot(*window, QStringLiteral("settings-first-scan"));
    // The overlay's scan finds the game, pauses, and the overlay goes.
    ASSERT_TRUE(processEventsUntil([this] { return pauses > 0 && library->games().size() == 1; }, 30000));
    endPause();
    ASSERT_TRUE(processEventsUntil([this] { return !window->firstScanOverlay(); }));
    EXPECT_FALSE(state().isShowingLoadingView());
}

TEST_F(SettingsWindowTest, TheCredentialRowsAreReadOnShowAndOnTheWayBackFromTheScrapeOptions)
{
    // The window was already shown in SetUp, so removing the file alone would not be noticed.
    // Hiding and showing it makes the rows read again.
    QFile::remove(ScreenScraperConfig::credentialsFilePath());
    window->hide();
    window->show();
    drainEvents();
    EXPECT_EQ(text("settingsCredentialState"), localized("screenscraper_not_logged_in"));
    EXPECT_FALSE(part("settingsOwnCredentials")->isVisible());

    QTest::mouseClick(part<QPushButton>("settingsScrapeOptionsLink"), Qt::LeftButton);
    auto* stack = window->findChild<QStackedWidget*>();
    ASSERT_TRUE(window->optionsPage());
    EXPECT_EQ(stack->currentWidget(), part("settingsOptionsHolder"));
    EXPECT_TRUE(window->optionsPage()->isVisible());
    screenshot(*window, QStringLiteral("settings-scrape-options"));

    // Logged in meanwhile, with developer credentials of one's own.
    ASSERT_TRUE(
        runTask(ScreenScraperConfig::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("pw")))
            ->done);
    ASSERT_TRUE(
        runTask(ScreenScraperConfig::saveDeveloperCredentials(QStringLiteral("dev"), QStringLiteral("devpw")))
            ->done);
    // Taken after both saves, so any increase comes from the way back and not from storing the
    // credentials.
    const int readsBefore = secrets.reads;
    QTest::mouseClick(part<QPushButton>("settingsBackButton"), Qt::LeftButton);
    EXPECT_EQ(stack->currentIndex(), 0);
    // The keyring is read without blocking the window, so the rows are checked only after the
    // state has the answer.
    ASSERT_TRUE(processEventsUntil([&] { return state().hasDeveloperOverride(); }));
    EXPECT_GT(secrets.reads, readsBefore);
    EXPECT_EQ(text("settingsCredentialState"), localized("screenscraper_logged_in"));
    EXPECT_TRUE(part("settingsOwnCredentials")->isVisible());
    // The page goes away some time after the stack has switched back, so its removal is waited
    // for. The next click then has to build a new one.
    ASSERT_TRUE(processEventsUntil([this] { return !window->optionsPage(); }));

    // Each visit builds the page afresh; its own Done goes back as well.
    QTest::mouseClick(part<QPushButton>("settingsScrapeOptionsLink"), Qt::LeftButton);
    ASSERT_TRUE(window->optionsPage());
    // Deleted while the options are open, which leaves the rows behind them out of date until Done
    // brings the window back.
    ASSERT_TRUE(runTask(ScreenScraperConfig::deleteUserCredentials())->done);
    QTest::mouseClick(window->optionsPage()->findChild<QPushButton*>(QStringLiteral("scrapeDone")),
                      Qt::LeftButton);
    EXPECT_EQ(stack->currentIndex(), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !state().hasUserCredentials(); }));
    EXPECT_EQ(text("settingsCredentialState"), localized("screenscraper_not_logged_in"));
}

// Checks that the update toggle needs no save button, that the texts change on widgets already
// built, and that the button asks for exactly one check.
TEST_F(SettingsWindowTest, TheAboutRowsStoreTheToggleAtOnceAndFollowTheLanguage)
{
    // A test program may have no version set, and the label then shows the fixed replacement text.
    EXPECT_EQ(text("settingsVersion"), QCoreApplication::applicationVersion().isEmpty()
                                           ? SettingsState::noVersion
                                           : QCoreApplication::applicationVersion());
    auto* toggle = part<QCheckBox>("settingsCheckUpdates");
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    // The default passed here is the opposite of the expected value, here and two lines on. A key
    // that was not written would return the default and fail, so both checks prove that the click
    // stored something.
    EXPECT_EQ(AppPrefs::boolean(UpdateManager::checkUpdatesKey, true), false);
    toggle->click();
    EXPECT_EQ(AppPrefs::boolean(UpdateManager::checkUpdatesKey, false), true);

    const struct {
        SupportedLanguage language;
        const char* toggle;
        const char* button;
    } labels[] = {
        {SupportedLanguage::it, "Cerca aggiornamenti all'avvio", "Cerca aggiornamenti…"},
        {SupportedLanguage::de, "Beim Start nach Updates suchen", "Nach Updates suchen…"},
        {SupportedLanguage::en, "Check for updates at launch", "Check for Updates…"},
    };
    // The same toggle pointer is used throughout, so the texts must change in place; a rebuilt
    // checkbox would not do.
    for (const auto& l : labels) {
        LocalizationManager::shared().setLanguage(l.language);
        EXPECT_EQ(toggle->text(), l.toggle);
        EXPECT_EQ(part<QPushButton>("settingsCheckNowButton")->text(), l.button);
    }
    LocalizationManager::shared().setLanguage(SupportedLanguage::de);
    EXPECT_EQ(text("settingsTitle"), "Einstellungen");
    // The localization manager is the shared one, not the fixture's own, so the language is put
    // back to English.
    LocalizationManager::shared().setLanguage(SupportedLanguage::en);

    QTest::mouseClick(part<QPushButton>("settingsCheckNowButton"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(updates.checks, 1);
}

TEST_F(SettingsWindowTest, TheRetroArchAndGeminiGroupsSitBeforeAboutAndAreReadAgainOnEveryShow)
{
    // Heights are measured against the window, so sections with different parents can be compared.
    // A section below the visible part still has its place, and sorted values mean the order on
    // screen is the order of the names.
    QList<int> tops;
    for (const char* name : {"settingsLibrarySection", "settingsMetadataSection", "settingsRetroArch",
                             "settingsGemini", "settingsAboutSection"})
        tops.append(part(name)->mapTo(window, QPoint(0, 0)).y());
    EXPECT_TRUE(std::is_sorted(tops.cbegin(), tops.cend()) && tops.size() == 5);

    // A key stored elsewhere shows at the next opening, and never in the field.
    EXPECT_EQ(text("geminiKeyState"), localized("gemini_key_not_configured"));
    // Saved through the configuration and not through the section, so the window has no direct
    // sign of it. The label may change only because the next show reads the keyring again.
    ASSERT_TRUE(runTask(GeminiConfig::saveAPIKey(QStringLiteral("stored-key")))->done);
    window->hide();
    window->show();
    ASSERT_TRUE(
        processEventsUntil([this] { return text("geminiKeyState") == localized("gemini_key_configured"); }));
    EXPECT_TRUE(part<QLineEdit>("geminiKeyField")->text().isEmpty());
    part<QScrollArea>("settingsScroll")->ensureWidgetVisible(part("settingsAboutSection"));
    drainEvents();
    screenshot(*window, QStringLiteral("settings-key-configured"));

    // The update sheet is the settings window's own, not the main window's.
    QTest::mouseClick(part<QPushButton>("retroArchUpdate"), Qt::LeftButton);
    auto* sheet = window->findChild<RetroArchInstallSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The sheet is opened beside the presenter, so no alert counts as current while it is up.
    EXPECT_FALSE(window->presenter().current());
    // Closed by hand, so the test does not end with a modal sheet still over the window.
    sheet->reject();
}

// Sends each key while a text field has the focus. Closing only hides the window: the second round
// shows the same object again, and TearDown deletes it.
TEST_F(SettingsWindowTest, EscapeAndControlWCloseTheWindow)
{
    const FocusRing ring;
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        window->show();
        window->activateWindow();
        // Setting the focus takes effect only in an active window. Without this wait there might
        // be no focus widget to send the key to.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // From a field too: the keys are the window's.
        part<QLineEdit>("retroArchExecPath")->setFocus(Qt::TabFocusReason);
        screenshot(*window, QStringLiteral("settings-keyboard"));
        // The key goes to the focused field, as it would from a keyboard, so the test fails if the
        // field swallows it.
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(window->isVisible());
    }
}

// Uses the real Qt prompts with a second window as their owner. It checks where the folder dialog
// starts, which window it lies over, and which window is in front after it closes.
TEST_F(SettingsWindowTest, TheFolderChoiceStartsInTheROMFolderOrHomeAndSettingsStaysInFront)
{
    // The application's prompts belong to the main window; the settings opened them.
    QWidget main;
    main.resize(900, 600);
    main.show();
    QtModalPrompts qtPrompts(&main);
    // Hides the fixture's window, so the settings window built next is the only one on screen.
    // That one gets the real prompts, not the scripted ones.
    window->hide();
    SettingsWindow settings(*context, qtPrompts, heldDelay);
    settings.resize(760, 640);
    // A stored root counts only while its folder exists. The second case stores a path to a
    // missing folder and must start in the home folder, just like the third with nothing stored.
    const struct {
        const char* name;
        std::optional<QString> root;
        QString start;
    } cases[] = {
        {"ROM folder there", roms(), roms()},
        {"ROM folder away", dir.filePath(QStringLiteral("gone")), QDir::homePath()},
        {"no ROM folder", std::nullopt, QDir::homePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.root)
            AppPrefs::setValue(AppPrefs::romRootKey, *c.root);
        else
            AppPrefs::remove(AppPrefs::romRootKey);
        settings.show();
        settings.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
        QString startedIn;
        QString acceptLabels;
        QWidget* over = nullptr;
        // Queued before the click, because the click does not return until the dialog closes. The
        // function runs in the dialog's own event loop, so the local variables it writes to are
        // still alive. If it finds no file dialog it leaves them empty, and the checks below fail.
        QTimer::singleShot(0, &settings, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            startedIn = dialog->directory().absolutePath();
            over = dialog->parentWidget();
            // The accepting button has a word on it.
            for (const QPushButton* button : dialog->findChildren<QPushButton*>())
                acceptLabels += button->isDefault() ? button->text() : QString();
            screenshot(*dialog, QStringLiteral("settings-folder-dialog"));
            // Ends the dialog without a choice, which lets the click return and leaves the stored
            // root as the case set it.
            dialog->reject();
        });
        QTest::mouseClick(settings.findChild<QPushButton*>(QStringLiteral("settingsChooseFolderButton")),
                          Qt::LeftButton);
        EXPECT_EQ(startedIn, QDir(c.start).absolutePath());
        // The prompts were built on the main window, so the parent shows that the dialog was
        // opened over the window that asked for it.
        EXPECT_EQ(over, &settings);
        EXPECT_FALSE(acceptLabels.isEmpty());
        // The settings window must become active again by itself; the main window, which owns the
        // prompts, must not come to the front in its place.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&settings));
        EXPECT_EQ(QApplication::activeWindow(), &settings);
    }
}
