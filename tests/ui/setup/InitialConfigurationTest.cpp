/*
 * Drives the configuration screen through its whole flow: choose a folder, count its ROMs, ask
 * whether to import, scan, close. The library and the scan are real, while the folder and the
 * alert answers are set in prompts before the click that needs them. Results are read from the
 * screen's state, its widgets and the stored preferences. A closed gate holds the scan part way
 * for the tests that look at progress. The percentage rule has a test of its own, without a
 * window.
 */
#include "ui/setup/InitialConfigurationScreen.h"

#include "core/SecurityScopedBookmarkManager.h"
#include "services/UpdateService.h"
#include "support/FakeModalPrompts.h"
#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"
#include "support/ShownProgress.h"
#include "support/TaskRunner.h"
#include "ui/AppContext.h"
#include "ui/FocusRing.h"
#include "ui/Preferences.h"
#include "ui/ProgressPercent.h"
#include "ui/WindowPresenter.h"
#include "ui/input/GameControllerManager.h"
#include "ui/setup/InitialConfigurationState.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// The configuration screen on a real library manager, with scripted folder and alert answers.
class InitialConfigurationTest : public ShellFixture {
  protected:
    // The screen is placed in window without a layout, so its size is set by hand, here and
    // wherever a test resizes the window. It appears after the window is shown.
    void SetUp() override
    {
        ShellFixture::SetUp();
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        context = std::unique_ptr<AppContext>(new AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
        window.resize(1100, 800);
        screen = new InitialConfigurationScreen(*context, presenter, prompts, immediate, &window);
        screen->resize(window.size());
        window.show();
        screen->appear();
        // Counts the announcements of a changed root, which the folder flows must not make.
        rescans =
            AppEventBus::observe(AppEvent::romRootDidChange, [this](const QVariantMap&) { ++rootChanges; });
    }
    void TearDown() override
    {
        // A scan still held at the gate could not end, so the gate opens before the wait, and the
        // screen and library are deleted once the scan is over.
        gate->open();
        processEventsUntil([this] { return !library->isScanningInProgress(); }, 30000);
        delete screen;
        library.reset();
        ShellFixture::TearDown();
    }

    InitialConfigurationState& state() { return screen->state(); }
    QPushButton* buttonNamed(const char* name)
    {
        return screen->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Presses configure and runs the flow to its end.
    void configure()
    {
        QTest::mouseClick(buttonNamed("configurationChooseButton"), Qt::LeftButton);
        // The flow goes from configuring through counting to scanning, so all three must be false
        // before it is over. The click has to raise the first flag before it returns, or this wait
        // could end before the flow began. A timeout returns from this helper only, and the
        // calling test goes on to its own checks.
        ASSERT_TRUE(processEventsUntil(
            [this] { return !state().isConfiguring() && !state().isCounting() && !state().isScanning(); },
            30000));
        drainEvents();
    }

    static QString folderWith(const QTemporaryDir& dir, const QStringList& files)
    {
        for (const QString& f : files)
            FileTree::write(dir.filePath(f), "rom");
        return dir.path();
    }

    // Finishes at once whatever delay is asked for, so the flow's pauses take no time.
    FlowDelay immediate = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
    std::unique_ptr<GameLibraryManager> library;
    Preferences preferences;
    NoUpdateService updates;
    GameControllerManager controller;
    QWidget window;
    // Declared after window, so it is destroyed before the window it points to.
    WindowPresenter presenter{&window};
    FakeModalPrompts prompts;
    std::unique_ptr<AppContext> context;
    InitialConfigurationScreen* screen = nullptr;
    ObservationToken rescans;
    int rootChanges = 0;
};

} // namespace

// The fraction is cut, not rounded, so 0.999 reads 99 and 100 appears only from 1.0 on. Values
// outside the range are clamped: 1.7 gives 100 and -0.2 gives 0. Infinity counts as no number and
// gives 0, not 100. Such values must be caught before the conversion, since turning NaN or
// infinity into an int is undefined in C++.
TEST(ProgressPercentRule, TruncatesClampsAndRefusesWhatIsNotANumber)
{
    const struct {
        double progress;
        int whole;
    } cases[] = {{0.426, 42},
                 {1.0, 100},
                 {0.0, 0},
                 {0.999, 99},
                 {1.7, 100},
                 {-0.2, 0},
                 {std::nan(""), 0},
                 {std::numeric_limits<double>::infinity(), 0},
                 {-std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPercent::whole(c.progress), c.whole) << c.progress;
        EXPECT_EQ(ProgressPercent::text(c.progress), QString::number(c.whole) + QLatin1Char('%'));
    }
}

// The rows run in order on one screen and one library, and the root left by a row is where the
// next one starts. Cancelling keeps oldRoot. The empty folder becomes the root even though it
// shows an error. Declining the import then goes back to that empty folder, not to oldRoot.
// Changing the order of the rows means working out rootAfter again.
TEST_F(InitialConfigurationTest, FolderFlowsEndInTheRightPhase)
{
    const QString oldRoot = roms();
    configureRoot();
    // Gives the bookmark the same path as the root, so that the rows can check that both move, and
    // are put back, together.
    AppPrefs::setValue(SecurityScopedBookmarkManager::romRootBookmarkKey, oldRoot);
    QTemporaryDir empty;
    QTemporaryDir megadrive;
    const QString three = folderWith(megadrive, {QStringLiteral("Megadrive/Sonic.md"),
                                                 QStringLiteral("Megadrive/Streets of Rage.md"),
                                                 QStringLiteral("Megadrive/Golden Axe.md")});
    const struct {
        const char* name;
        // Nothing here means that the folder choice was cancelled.
        std::optional<QString> folder;
        // The answer to the import question: 0 imports, 1 declines. It plays no part in the rows
        // where no alert is asked.
        int alertReply;
        // An empty folder asks nothing, as there is nothing to import.
        int alertsAsked;
        bool errorShown;
        bool closed;
        QString rootAfter;
        qsizetype games;
    } cases[] = {
        {"picker-cancelled", std::nullopt, 0, 0, false, false, oldRoot, 0},
        {"empty-folder", empty.path(), 0, 0, true, false, empty.path(), 0},
        {"import-declined", three, 1, 1, false, false, empty.path(), 0},
        {"three-roms", three, 0, 1, false, true, three, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.folderReply = c.folder;
        prompts.alertReply = c.alertReply;
        // Cleared so that the count below belongs to this row alone. The spy is new for each row
        // for the same reason.
        prompts.alertRequests.clear();
        QSignalSpy closed(&state(), &InitialConfigurationState::closed);
        configure();
        EXPECT_EQ(prompts.alertRequests.size(), c.alertsAsked);
        EXPECT_EQ(state().showError(), c.errorShown);
        EXPECT_EQ(closed.size(), c.closed ? 1 : 0);
        EXPECT_EQ(AppPrefs::string(AppPrefs::romRootKey), c.rootAfter);
        EXPECT_EQ(AppPrefs::string(SecurityScopedBookmarkManager::romRootBookmarkKey), c.rootAfter);
        EXPECT_EQ(library->games().size(), c.games);
        // Not reset between rows: not one of the flows, even those that change the root, may
        // announce it.
        EXPECT_EQ(rootChanges, 0);
        if (c.errorShown) {
            EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("errorMessage"))->text(),
                      LocalizationManager::shared().localized(QStringLiteral("folder_validation_failed")));
            // After an error the choice must stay open, and the next row depends on it by clicking
            // the same button again.
            EXPECT_TRUE(buttonNamed("configurationChooseButton")->isEnabled());
            EXPECT_TRUE(buttonNamed("configurationCloseButton")->isVisible());
        }
        screenshot(window, QStringLiteral("initial-configuration-") + QString::fromLatin1(c.name));
    }
}

// With no earlier root to go back to, undoing the choice means removing both keys. An empty value
// left behind would still count as present.
TEST_F(InitialConfigurationTest, ADeclinedImportRemovesARootThatWasNotThere)
{
    QTemporaryDir megadrive;
    prompts.folderReply = folderWith(megadrive, {QStringLiteral("Megadrive/Sonic.md")});
    prompts.alertReply = 1;
    // A look at the root while the question is up finds the folder just chosen.
    prompts.whileAlertShown = [] {
        // This look gives the bookmark code a chance to remember the folder. Without it the last
        // lookup of the test would prove less.
        EXPECT_TRUE(SecurityScopedBookmarkManager::resolveBookmark(
            SecurityScopedBookmarkManager::romRootBookmarkKey));
    };
    configure();
    EXPECT_FALSE(AppPrefs::contains(AppPrefs::romRootKey));
    EXPECT_FALSE(AppPrefs::contains(SecurityScopedBookmarkManager::romRootBookmarkKey));
    // Nor is the declined folder still known from an earlier look.
    EXPECT_FALSE(
        SecurityScopedBookmarkManager::resolveBookmark(SecurityScopedBookmarkManager::romRootBookmarkKey));
    // The question comes before the scan, so a declined import must not have started one.
    EXPECT_FALSE(library->isScanningInProgress());
}

// Holds a scan of the old root at the gate while a new folder is chosen. The screen must show
// itself scanning meanwhile, and must not close until the new folder's games are in the library.
TEST_F(InitialConfigurationTest, ANewRootChosenWhileAScanRunsIsScannedAfterIt)
{
    addROM(QStringLiteral("SNES/Mario.sfc"));
    configureRoot();
    gate->closed = true;
    // Started on the library directly, not through the screen. The handle is kept so that the test
    // can ask at the end whether this first scan finished.
    auto running = startTask(library->scanROMsAsync());
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));

    QTemporaryDir megadrive;
    prompts.folderReply = folderWith(
        megadrive, {QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Megadrive/Golden Axe.md")});
    prompts.alertReply = 0;
    QTest::mouseClick(buttonNamed("configurationChooseButton"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return state().isScanning(); }, 30000));
    // While scanning, close is hidden and configure is disabled, so neither can cut into the
    // running flow.
    EXPECT_FALSE(buttonNamed("configurationCloseButton")->isVisible());
    EXPECT_FALSE(buttonNamed("configurationChooseButton")->isEnabled());
    AppEventBus::post(AppEvent::scanProgressUpdate,
                      {{AppEventKey::message, QStringLiteral("Scansione ROM...")}});
    drainEvents();
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("scanStatus"))->text(), "Scansione ROM...");
    // The scanner's scale runs ahead of the library's next step: bar and percentage keep the
    // furthest value and agree on it.
    for (const double progress : {0.8, 0.5})
        AppEventBus::post(AppEvent::scanProgressUpdate, {{AppEventKey::progress, progress}});
    drainEvents();
    EXPECT_EQ(screen->findChild<QProgressBar*>(QStringLiteral("scanBar"))->value(), 80);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("scanPercent"))->text(), "80%");
    screenshot(window, QStringLiteral("initial-configuration-scanning"));

    // Made while the gate still holds the scan, so the signal cannot have come before the spy.
    QSignalSpy closed(&state(), &InitialConfigurationState::closed);
    gate->open();
    ASSERT_TRUE(processEventsUntil([&] { return closed.size() > 0; }, 30000));
    // The first scan has to be complete when the screen closes, not dropped in favour of the new
    // one.
    EXPECT_TRUE(running->done);
    QStringList titles;
    for (const Game& g : library->games())
        titles << g.titolo;
    // Looks for the new titles and does not count the games, so the test does not decide whether
    // the old root's game is still listed.
    EXPECT_TRUE(titles.contains(QStringLiteral("Golden Axe"))) << titles.join(u',').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Sonic"))) << titles.join(u',').toStdString();
}

// While the first import climbs a percent at a time, the bar on screen fills what the percentage
// beside it reads: under the panel's shadow the bar stayed where it was while the percentage went on.
TEST_F(InitialConfigurationTest, TheBarOnScreenFillsWhatThePercentageReads)
{
    QTemporaryDir megadrive;
    prompts.folderReply = folderWith(megadrive, {QStringLiteral("Megadrive/Sonic.md")});
    prompts.alertReply = 0;
    gate->closed = true;
    QTest::mouseClick(buttonNamed("configurationChooseButton"), Qt::LeftButton);
    // Waits for both, as the state may say scanning before the scan has reached the gate. Events
    // posted before that could mix with the scan's own.
    ASSERT_TRUE(processEventsUntil([this] { return state().isScanning() && gate->waiting > 0; }));
    drainEvents(); // the scan's own first progress
    // The checkpoints rise because the screen keeps the furthest progress: a lower one after a
    // higher one would not show.
    const QList<ShownProgress> shown = climbProgress(
        *screen->findChild<QProgressBar*>(QStringLiteral("scanBar")),
        *screen->findChild<QLabel*>(QStringLiteral("scanPercent")), QColor(50, 210, 240), {45, 60, 88, 99});
    ASSERT_EQ(shown.size(), 4);
    for (const ShownProgress& each : shown) {
        EXPECT_EQ(each.percent, QStringLiteral("%1%").arg(each.checkpoint));
        EXPECT_NEAR(each.bar, each.checkpoint, 2) << each.percent.toStdString();
    }
    screenshot(window, QStringLiteral("initial-configuration-99"));
}

// Calls apply() directly, with no scan and no event bus, so what each event changes can be checked
// one at a time.
TEST_F(InitialConfigurationTest, ProgressEventsUpdateOnlyWhatTheyCarry)
{
    state().apply({{AppEventKey::progress, 0.426}});
    // The state keeps the exact fraction. It is cut to 42 only for the label.
    EXPECT_EQ(state().scanProgress(), 0.426);
    EXPECT_EQ(state().statusText(),
              LocalizationManager::shared().localized(QStringLiteral("scanning_folder")));
    // The progress of 7 is ignored and the message in the same event still counts. Had the value
    // been clamped instead, the label would jump to 100%.
    state().apply({{AppEventKey::message, QStringLiteral("Finalizzazione...")}, {AppEventKey::progress, 7}});
    EXPECT_EQ(state().scanProgress(), 0.426);
    EXPECT_EQ(state().statusText(), "Finalizzazione...");
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("scanPercent"))->text(), "42%");
}

// Every line of the paragraph shows; a window too low for the card scrolls it.
TEST_F(InitialConfigurationTest, TheCardShowsItsWholeParagraphAndScrollsInALowWindow)
{
    const QLabel* paragraph = nullptr;
    for (const QLabel* label : screen->findChildren<QLabel*>())
        if (label->text() ==
            LocalizationManager::shared().localized(QStringLiteral("initial_setup_paragraph")))
            paragraph = label;
    // The label is found by its text, so this also fails when the paragraph is not shown in the
    // current language.
    ASSERT_TRUE(paragraph);
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("initialConfigurationScroll"));
    ASSERT_TRUE(scroll);
    for (const int height : {800, 480}) {
        window.resize(1100, height);
        screen->resize(window.size());
        drainEvents();
        // heightForWidth is the height the wrapped text needs at the label's present width. With
        // less, its last lines would be cut off.
        EXPECT_GE(paragraph->height(), paragraph->heightForWidth(paragraph->width())) << height;
        // A scroll bar's maximum is above 0 only when the content is taller than the view:
        // expected at 480, and not at 800, where the card must fit.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, height == 480) << height;
        screenshot(window, QStringLiteral("initial-configuration-height-") + QString::number(height));
    }
}

TEST_F(InitialConfigurationTest, CloseLeavesAtOnceWithAnEmptyLibrary)
{
    QSignalSpy closed(&state(), &InitialConfigurationState::closed);
    screenshot(window, QStringLiteral("initial-configuration-idle"));
    QTest::mouseClick(buttonNamed("configurationCloseButton"), Qt::LeftButton);
    // Checked with no events handled after the click, so closing has to happen within it, without
    // a folder, a question or a scan.
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(state().isPresented());
}

TEST_F(InitialConfigurationTest, TheKeyboardStartsOnConfigureAndReturnPressesTheFocusedButton)
{
    const FocusRing ring;
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Called again now that the window is active. focusWidget() gives null while no window of the
    // application has the focus, so the call in SetUp is not enough to go by.
    screen->appear();
    ASSERT_EQ(QApplication::focusWidget(), buttonNamed("configurationChooseButton"));
    screenshot(window, QStringLiteral("initial-configuration-keyboard"));

    // Return on configure opens the folder choice; cancelled, the card is idle again.
    prompts.folderReply = std::nullopt;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([this] { return !state().isConfiguring(); }));
    // One request shows that Return really reached the folder choice. The wait above would also
    // pass if nothing had started.
    EXPECT_EQ(prompts.folderRequests.size(), 1);

    // The tab steps count from configure, so the cancelled choice must leave the focus on that
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), buttonNamed("guideButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), buttonNamed("configurationCloseButton"));
    QSignalSpy closed(&state(), &InitialConfigurationState::closed);
    // Qt reports the keypad's Enter as a key of its own, apart from Return, so it is tried
    // separately, here on the close button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(closed.size(), 1);
}
