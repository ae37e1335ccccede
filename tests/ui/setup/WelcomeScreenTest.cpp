/*
 * Drives the welcome screen through mouse clicks, key presses and bus events, and checks what it
 * shows, saves and plays. A fixture test writes ROM files into a temporary folder and points the
 * ROM root setting at them. It then calls `open`, which builds a library manager, a context and
 * the screen in that order; `close` takes them down in reverse. Asynchronous work moves only while
 * events run, so tests wait with `runTask` or `processEventsUntil` before they look at its result.
 * The two tests without the fixture check the rule that picks the screen's offer and the geometry
 * of the joypad pictures.
 */
#include "ui/setup/WelcomeScreen.h"

#include "services/UpdateService.h"
#include "support/DrawnContrast.h"
#include "support/FakeAudioPlayer.h"
#include "support/FakeModalPrompts.h"
#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"
#include "support/TaskRunner.h"
#include "support/TimerFired.h"
#include "ui/AppContext.h"
#include "ui/FocusRing.h"
#include "ui/Preferences.h"
#include "ui/WindowPresenter.h"
#include "ui/input/GameControllerManager.h"
#include "ui/setup/WelcomeState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// The brightest channel of the pixels the window shows where `widget` is.
int brightestShown(QWidget* widget)
{
    // The window is grabbed, not the widget, so the pixels include what lies behind and over the
    // widget. The empty `QPoint()` is the widget's own top left corner, mapped into window
    // coordinates to place the cut.
    const QImage shown =
        widget->window()->grab(QRect(widget->mapTo(widget->window(), QPoint()), widget->size())).toImage();
    // Taking the largest channel makes the measure independent of hue: a pixel of (200, 10, 10)
    // counts as 200. An empty picture gives 0.
    int brightest = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            brightest = std::max({brightest, pixel.red(), pixel.green(), pixel.blue()});
        }
    return brightest;
}

// The welcome screen over a window, on a real library manager, with recorded sounds and
// delays that end at once.
class WelcomeScreenTest : public ShellFixture {
  protected:
    void SetUp() override
    {
        // The base fixture is set up first, because `open` later takes its library environment
        // from it.
        ShellFixture::SetUp();
        window.resize(1100, 850);
        window.show();
        // The sheets are registered once, before a screen exists. The lambda reads `screen` when
        // it is called, so it also finds the screens that later calls of `open` create.
        presenter.registerSheets(WelcomeScreen::sheets([this] { return screen; }));
    }
    void TearDown() override
    {
        // The screen and library go before the base fixture they were built on. A test that has
        // already called `close` is fine, since a second call returns at once.
        close();
        ShellFixture::TearDown();
    }

    // A library manager over `folder` (its own library and manifest) and the screen over it.
    void open(const QString& folder)
    {
        // The base environment is kept except for the three paths, so opening the same folder
        // twice gives the second manager the files that the first one left there.
        GameLibraryManager::Environment env = libraryEnvironment();
        env.libraryPath = folder + QStringLiteral("/Library.json");
        env.backupsDirectory = folder + QStringLiteral("/Backups");
        env.manifestPath = folder + QStringLiteral("/LibraryCache.json");
        // The library must exist before the context that is built from `*library`, and the context
        // before the screen.
        library = std::make_unique<GameLibraryManager>(env);
        context = std::unique_ptr<AppContext>(new AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
        // The window is the Qt parent, so the screen is drawn inside it and shows up in grabs of
        // the window. It is still deleted by hand in `close`, ahead of the context it uses.
        screen = new WelcomeScreen(*context, presenter, prompts, audio, immediate, &window);
        screen->resize(window.size());
        screen->show();
        // Appearing starts the look at the ROM root and the music, so settings and fake replies
        // that matter to either must be in place before `open`.
        screen->appear();
    }
    void close()
    {
        // A null `screen` means nothing is open, which lets both a test body and `TearDown` call
        // this.
        if (!screen)
            return;
        screen->disappear();
        presenter.dismiss(WelcomeScreen::scanSheet);
        // A scan may still be running when a test ends, so events are run until it stops, for up
        // to 30 seconds, before the objects it works with are destroyed.
        processEventsUntil([this] { return !library->isScanningInProgress(); }, 30000);
        // Destruction runs against the order of `open`: screen, then context, then library.
        // Clearing the pointer keeps the sheet lambda and the next `close` from using a deleted
        // screen.
        delete screen;
        screen = nullptr;
        context.reset();
        library.reset();
    }
    // A ROM root of its own with these files, configured.
    QString rootWith(const QTemporaryDir& dir, const QStringList& files) const
    {
        // The names are relative to the root and carry the system folder, such as
        // `SNES/Mario.sfc`, which ends up as `roms/SNES/Mario.sfc` in the temporary folder.
        for (const QString& f : files)
            FileTree::write(dir.filePath(QStringLiteral("roms/") + f), "rom");
        // With an empty file list the loop creates nothing, and this still makes the folder. The
        // root then counts as present without ROMs instead of missing, which leads to a different
        // offer.
        QDir().mkpath(dir.filePath(QStringLiteral("roms")));
        AppPrefs::setValue(AppPrefs::romRootKey, dir.filePath(QStringLiteral("roms")));
        return dir.filePath(QStringLiteral("roms"));
    }
    // A full scan by another manager, so the folder holds a library and a valid manifest.
    void scanBeforehand(const QString& folder)
    {
        open(folder);
        ASSERT_TRUE(runTask(library->scanROMsAsync(), 30000)->done);
        // The library's own save is waited for before the manifest is written, so both files are
        // on disk when `close` drops this manager.
        processEventsUntil([this] { return !library->saveIsPending(); });
        ASSERT_TRUE(runTask(library->saveCacheManifestAsync())->done);
        close();
    }
    // True means that the check ran to its end, not that it found ROMs; the finding is read from
    // `state()` or from the visible buttons.
    bool checked() { return runTask(screen->state().checkROMs())->done; }
    // The search goes through all descendants by object name and gives null when no push button
    // has it, so a renamed button makes the tests that use the result directly crash instead of
    // fail.
    QPushButton* buttonNamed(const char* name) const
    {
        return screen->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    bool inFrontend() const { return preferences.boolean(Preferences::isInFrontendKey, false); }

    // Short pauses end at once; the notice's 3 s last until `noticeTime` fires.
    FlowDelay immediate = [this](std::chrono::milliseconds delay) -> QCoro::Task<> {
        // A delay of 999 ms returns without suspending, while one of 1 s or more waits for the
        // timer.
        if (delay >= std::chrono::seconds(1))
            co_await TimerFired(noticeTime);
    };
    // Nothing starts this timer by itself, so the notice stays up for as long as a test wants to
    // look at it, and goes once the test starts the timer.
    QTimer noticeTime;
    Preferences preferences;
    NoUpdateService updates;
    GameControllerManager controller;
    QWidget window;
    WindowPresenter presenter{&window};
    FakeModalPrompts prompts;
    FakeAudioPlayer audio;
    // Outlives the library, which may still write its file when the fixture closes it.
    QTemporaryDir folder;
    // Declared after `folder`, so it is also destroyed before it should `close` not have run.
    std::unique_ptr<GameLibraryManager> library;
    std::unique_ptr<AppContext> context;
    // Null whenever nothing is open. The window is its parent, but `close` deletes it first.
    WelcomeScreen* screen = nullptr;
};

} // namespace

// One press can take several routes. Games already in memory are entered directly, and otherwise
// the library has to be filled first, with or without a manifest from an earlier scan. The text
// file in the last case is enough to bring up the joypad, so only the press finds out that there
// is no game to enter.
TEST_F(WelcomeScreenTest, PadPressEntersTheLibraryOrSaysThereAreNoGames)
{
    const QStringList megadrive{QStringLiteral("Megadrive/Sonic.md"),
                                QStringLiteral("Megadrive/Golden Axe.md")};
    // `loadFirst` and `validCache` set up the state before the press, and the other fields are
    // expectations after it. `games` is 2 wherever the two Megadrive files are used, whichever
    // route brought them in.
    const struct {
        const char* name;
        QStringList files;
        bool loadFirst;
        bool validCache;
        bool entered;
        qsizetype games;
        bool fadesOut;
    } cases[] = {
        {"games-loaded", megadrive, true, true, true, 2, true},
        {"no-games-valid-cache", megadrive, false, true, true, 2, false},
        {"no-games-invalid-cache", megadrive, false, false, true, 2, false},
        {"no-recognised-roms", {QStringLiteral("Megadrive/readme.txt")}, false, false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseFolder;
        rootWith(caseFolder, c.files);
        // This opens and closes a manager of its own. What remains for the `open` below is its
        // library file and manifest; without it the folder holds only the ROM files.
        if (c.validCache)
            scanBeforehand(caseFolder.path());
        // An earlier case leaves the frontend flag set and a sound recorded. Kept, the flag would
        // end the wait after the press at once, and the sound would break the count of one.
        preferences.setValue(Preferences::isInFrontendKey, false);
        audio.effects.clear();
        open(caseFolder.path());
        // Loading now puts the games in memory before the press; in the other cases the press has
        // to bring them in.
        if (c.loadFirst) {
            ASSERT_TRUE(runTask(library->loadUnifiedLibraryAsync())->done);
        }
        ASSERT_TRUE(checked());
        ASSERT_TRUE(buttonNamed("welcomeEnterButton")->isVisible());
        screenshot(window, QStringLiteral("welcome-ready-") + QString::fromLatin1(c.name));
        // Above 100 while shown and below 60 once faded: the gap between the two limits keeps a
        // half-faded pad from passing both checks.
        EXPECT_GT(brightestShown(buttonNamed("welcomeEnterButton")), 100) << "the joypad shows";

        QTest::mouseClick(buttonNamed("welcomeEnterButton"), Qt::LeftButton);
        // No events are run between the click and this count, so the sound has to be asked for by
        // the click itself and not after the loading.
        ASSERT_EQ(audio.effects.size(), 1);
        EXPECT_EQ(audio.effects.first().resource, ":/Sounds/insertcoin.wav");
        EXPECT_EQ(audio.effects.first().volume, 0.8);
        // The wait ends on either outcome, so a case that goes the wrong way fails at the
        // comparison below instead of using up the 30 seconds.
        ASSERT_TRUE(
            processEventsUntil([&] { return inFrontend() || screen->state().showNoGamesFound(); }, 30000));
        EXPECT_EQ(inFrontend(), c.entered);
        EXPECT_EQ(library->games().size(), c.games);
        // Entering straight from the press, the content fades out into the dark backdrop.
        if (c.fadesOut) {
            EXPECT_TRUE(processEventsUntil(
                [this] { return brightestShown(buttonNamed("welcomeEnterButton")) < 60; }));
        }
        if (!c.entered) {
            // A press that finds no games has to undo its own start: the fade and the loading view
            // are gone while the notice is up.
            EXPECT_FALSE(screen->state().isFadingOut());
            EXPECT_FALSE(screen->state().showLoadingView());
            drainEvents();
            EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("noGamesNotice"))->isVisible());
            screenshot(window, QStringLiteral("welcome-no-games"));
            // A zero timeout fires on the next pass of the event loop, which releases the delay
            // that has held the notice up until here.
            noticeTime.setSingleShot(true);
            noticeTime.start(0);
            ASSERT_TRUE(processEventsUntil([this] { return !screen->state().showNoGamesFound(); }));
        }
        ASSERT_TRUE(processEventsUntil([this] { return !presenter.current(); }, 30000));
        // `caseFolder` is deleted at the end of this pass, and the next `open` replaces the
        // pointers, so the screen and library have to be gone by now.
        close();
    }
}

// `open` returns before the look has answered, so the first checks see the offer for a root still
// being looked at with no games in the library, which is the folder choice. `checked` then lets
// the look finish and the two sets of controls swap.
TEST_F(WelcomeScreenTest, TheJoypadComesOnlyOnceTheCheckFindsROMs)
{
    rootWith(folder, {QStringLiteral("SNES/Mario.sfc")});
    open(folder.path());
    EXPECT_FALSE(buttonNamed("welcomeEnterButton")->isVisible());
    EXPECT_TRUE(buttonNamed("changeRomFolderButton")->isVisible());
    EXPECT_FALSE(screen->findChild<QLabel*>(QStringLiteral("joystickInstruction"))->isVisible());
    ASSERT_TRUE(checked());
    EXPECT_TRUE(buttonNamed("welcomeEnterButton")->isVisible());
    EXPECT_FALSE(buttonNamed("changeRomFolderButton")->isVisible());
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("joystickInstruction"))->isVisible());

    // The pad's picture follows each language chosen while the screen shows.
    const auto padPicture = [this] {
        // The icon is rendered at one fixed size each time, so two pictures can be compared pixel
        // by pixel whatever the layout does to the button.
        return buttonNamed("welcomeEnterButton")->icon().pixmap(QSize(240, 120)).toImage();
    };
    const QImage english = padPicture();
    QTest::mouseClick(buttonNamed("flag_it"), Qt::LeftButton);
    EXPECT_EQ(screen->state().padImageName(), "neogeoaesitaly");
    EXPECT_NE(padPicture(), english);
    screenshot(window, QStringLiteral("welcome-italian"));
    QTest::mouseClick(buttonNamed("flag_de"), Qt::LeftButton);
    EXPECT_EQ(screen->state().padImageName(), "neogeoaesgermany");
    const QImage german = padPicture();
    EXPECT_NE(german, english);
    drainEvents(); // the German greeting wraps: laid out again before the picture
    screenshot(window, QStringLiteral("welcome-german"));
    QTest::mouseClick(buttonNamed("flag_en"), Qt::LeftButton);
    // An exact match with the first picture shows that the pad depends on the current language
    // alone and keeps nothing from the languages chosen in between.
    EXPECT_EQ(padPicture(), english);
}

// Each flag is drawn from the emoji font in its colours, not as a grey box or two letters.
TEST_F(WelcomeScreenTest, TheFlagsAreDrawnInTheirColours)
{
    rootWith(folder, {QStringLiteral("SNES/Mario.sfc")});
    open(folder.path());
    for (const char* name : {"flag_en", "flag_it", "flag_fr", "flag_es", "flag_de"}) {
        SCOPED_TRACE(name);
        QPushButton* flag = buttonNamed(name);
        ASSERT_TRUE(flag && flag->isVisible());
        // The middle of the button: the chosen flag's ring runs along its edges.
        const QImage image = flag->grab().toImage();
        // Half the width and height, starting a quarter in: a 40 by 40 image gives the square from
        // 10 to 29. `bottom()` and `right()` are the last pixels inside, hence `<=` in the loops.
        const QRect middle(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
        int coloured = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x) {
                // Grey has saturation 0 and black has value 0, so neither counts, while pure red
                // reaches 255 in both. The comparison adds 1 or 0 to the sum.
                const QColor pixel = image.pixelColor(x, y);
                coloured += pixel.hsvSaturation() > 150 && pixel.value() > 80;
            }
        // More than a tenth of the middle must be coloured: for a middle of 20 by 20 pixels that
        // means at least 41 of 400. This leaves room for flags with much white.
        EXPECT_GT(coloured, middle.width() * middle.height() / 10);
    }
    screenshot(window, QStringLiteral("welcome-flags"));
}

// The blue folder button draws its text in white, and the white reads on its blue: on the
// brighter system blue the text turned black.
TEST_F(WelcomeScreenTest, TheFolderButtonDrawsWhiteTextThatReads)
{
    rootWith(folder, {QStringLiteral("SNES/Mario.sfc")});
    open(folder.path());
    QPushButton* configure = buttonNamed("changeRomFolderButton");
    ASSERT_TRUE(configure->isVisible());
    const QImage image = configure->grab().toImage();
    // The sample has to land on plain fill, clear of the text, because every contrast below is
    // measured against it.
    const QPoint fillAt(configure->width() - 6, configure->height() / 2);
    const QColor fill = image.pixelColor(fillAt);
    // The text's strongest stroke: the pixel farthest from the fill.
    QColor stroke = fill;
    // The search starts from the fill itself, so if no pixel stood out, `stroke` would stay equal
    // to `fill` and the strict lightness check would fail.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (TextContrast::ratio(image.pixelColor(x, y), fill) > TextContrast::ratio(stroke, fill))
                stroke = image.pixelColor(x, y);
    // Contrast alone would also accept black text on a bright enough blue. The lightness check
    // makes sure that the text is on the light side of the fill.
    EXPECT_GT(stroke.lightness(), fill.lightness()) << stroke.name().toStdString();
    EXPECT_GE(TextContrast::ratio(stroke, fill), TextContrast::minimumRatio);
    screenshot(*configure, QStringLiteral("welcome-folder-button"));
}

// Back after a first scan filled the root: the last look found no ROMs, but the games are in,
// so the pad shows at once and the folder actions never come in its place.
TEST_F(WelcomeScreenTest, WithGamesInThePadShowsWhileTheRootIsLookedAtAgain)
{
    // The root starts empty so that the first look ends with the folder choice, which is the stale
    // answer that the second appearance must not show.
    const QString root = rootWith(folder, {});
    open(folder.path());
    ASSERT_TRUE(checked());
    ASSERT_TRUE(buttonNamed("changeRomFolderButton")->isVisible());
    // The ROM arrives and is scanned while the screen is away, so the library has games but the
    // screen's last look still says that there are no ROMs.
    screen->disappear();
    FileTree::write(root + QStringLiteral("/SNES/Mario.sfc"), "rom");
    ASSERT_TRUE(runTask(library->scanROMsAsync(), 30000)->done);
    ASSERT_FALSE(library->games().isEmpty());

    // Every offer the screen is told of from its appearance until its look has answered.
    QList<WelcomeState::Offer> offers;
    // Checks after the fact would miss a folder choice that shows only for a moment, so the offer
    // is recorded at each change signal.
    const QMetaObject::Connection watching =
        QObject::connect(&screen->state(), &WelcomeState::changed,
                         [this, &offers] { offers.append(screen->state().offer()); });
    screen->appear();
    // No events run between `appear` and these checks, so the pad must be there as soon as the
    // call returns.
    EXPECT_TRUE(buttonNamed("welcomeEnterButton")->isVisible());
    EXPECT_FALSE(buttonNamed("changeRomFolderButton")->isVisible());
    EXPECT_FALSE(buttonNamed("setupGuideButton")->isVisible());
    ASSERT_TRUE(checked());
    // The lambda writes into the local `offers`. Without this, a change signalled while `TearDown`
    // closes the screen would reach a list that no longer exists.
    QObject::disconnect(watching);
    EXPECT_FALSE(offers.contains(WelcomeState::Offer::chooseFolder));
    EXPECT_TRUE(screen->state().hasROMs());
    EXPECT_TRUE(buttonNamed("welcomeEnterButton")->isVisible());
    EXPECT_FALSE(buttonNamed("changeRomFolderButton")->isVisible());
}

TEST_F(WelcomeScreenTest, MuteIsKeptAndOnlyChangesTheVolume)
{
    rootWith(folder, {});
    // Muted music still starts, at volume 0, so a loop is counted and the mute button is there to
    // turn it up.
    AppPrefs::setValue(WelcomeState::musicMutedKey, true);
    open(folder.path());
    ASSERT_EQ(audio.loopsStarted.size(), 1);
    EXPECT_EQ(audio.loopsStarted.last().resource, ":/Sounds/welcome_theme.wav");
    EXPECT_EQ(audio.loopsStarted.last().volume, 0.0);
    ASSERT_TRUE(buttonNamed("muteButton")->isVisible());
    screenshot(window, QStringLiteral("welcome-no-roms-muted"));

    QTest::mouseClick(buttonNamed("muteButton"), Qt::LeftButton);
    // Unmuting sets the volume of the running loop to 0.35 and starts no second one; this list
    // records the volume changes in order.
    EXPECT_EQ(audio.loopVolumes, (QList<double>{0.35}));
    // The fallback passed here is true, so false can only come from a stored value.
    EXPECT_FALSE(AppPrefs::boolean(WelcomeState::musicMutedKey, true));
    QTest::mouseClick(buttonNamed("muteButton"), Qt::LeftButton);
    EXPECT_EQ(audio.loopVolumes, (QList<double>{0.35, 0.0}));

    // The settings read again from their file still say muted; the next appearance starts silent.
    AppPrefs::useSettingsFile(AppPrefs::settingsFile());
    screen->disappear();
    EXPECT_EQ(audio.loopsStopped, 1);
    screen->appear();
    // The second appearance starts a new loop, and its volume of 0 comes from the stored setting.
    ASSERT_EQ(audio.loopsStarted.size(), 2);
    EXPECT_EQ(audio.loopsStarted.last().volume, 0.0);

    // Entering the frontend stops the music.
    preferences.setValue(Preferences::isInFrontendKey, true);
    EXPECT_EQ(audio.loopsStopped, 2);
}

TEST_F(WelcomeScreenTest, WithoutMusicThereIsNoMuteButton)
{
    // This has to be set before `open`, because the screen tries to start its music as it appears.
    audio.playable = false;
    rootWith(folder, {});
    open(folder.path());
    EXPECT_FALSE(buttonNamed("muteButton")->isVisible());
}

// With no mute switch, Tab goes from the last flag round to a button, never to the page itself.
TEST_F(WelcomeScreenTest, WithoutMusicTabGoesFromTheLastFlagToAButton)
{
    const FocusRing ring;
    audio.playable = false;
    rootWith(folder, {QStringLiteral("SNES/Mario.sfc")});
    // Qt reports a focus widget only for the active window, so without this wait the focus checks
    // would depend on the desktop.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    open(folder.path());
    ASSERT_TRUE(checked());
    drainEvents();
    // `flag_de` is the last flag in the tab order. The mute button normally follows it, but here
    // it is hidden, so the next stop has to be found beyond it.
    buttonNamed("flag_de")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttonNamed("flag_de"), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_TRUE(next);
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(next)) << next->metaObject()->className();
    EXPECT_EQ(ring.ringed(), next);
    drainEvents();
    screenshot(window, QStringLiteral("welcome-tab-after-flags-without-music"));
}

TEST_F(WelcomeScreenTest, AManualScanRequestCoversTheScreenWithTheScanScreen)
{
    rootWith(folder, {QStringLiteral("SNES/Mario.sfc")});
    open(folder.path());
    ASSERT_TRUE(checked());
    // The closed gate holds the scan partway, which keeps the sheet open and stops the scan's own
    // progress from overwriting the figure posted below.
    gate->closed = true;
    AppEventBus::post(AppEvent::requestManualScan, {});
    ASSERT_TRUE(processEventsUntil([this] { return presenter.current() == WelcomeScreen::scanSheet; }));
    // A waiter at the gate shows that the scan has really reached it; posting earlier would race
    // with the scan's first progress.
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    drainEvents(); // the scan's own first progress
    AppEventBus::post(
        AppEvent::scanProgressUpdate,
        {{AppEventKey::progress, 0.426}, {AppEventKey::message, QStringLiteral("Scansione ROM...")}});
    drainEvents();
    // The percentage is cut, not rounded: 0.426 gives 42%, where rounding would give 43%.
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("scanningPercent"))->text(), "42%");
    screenshot(*presenter.currentDialog(), QStringLiteral("welcome-manual-scan"));
    gate->open();
    ASSERT_TRUE(processEventsUntil([this] { return !presenter.current(); }, 30000));
    EXPECT_FALSE(screen->state().showLoadingView());
    EXPECT_EQ(library->games().size(), 1);
}

TEST_F(WelcomeScreenTest, AFolderChosenHereIsScannedAndEntered)
{
    rootWith(folder, {});
    open(folder.path());
    ASSERT_TRUE(checked());
    // Inside `folder`, which outlives the library: the library keeps writing into the chosen
    // folder after the test body ends.
    const QString chosen = folder.filePath(QStringLiteral("chosen"));
    FileTree::write(chosen + QStringLiteral("/Megadrive/Sonic.md"), "rom");
    // Both replies are set before the click because the flow started by it asks for them without
    // any further help from the test.
    prompts.folderReply = chosen;
    prompts.alertReply = 0;
    QTest::mouseClick(buttonNamed("changeRomFolderButton"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return inFrontend(); }, 30000));
    EXPECT_EQ(AppPrefs::string(AppPrefs::romRootKey), chosen);
    EXPECT_EQ(library->games().size(), 1);
}

// The rows fix the order of the rules. ROMs found give the joypad whatever the root's status.
// Failing that, games in the library give it too while a look is running. Once the look has
// answered, games with a root that is missing, unavailable or lost by its bookmark mean waiting
// for it. What remains is the folder choice, also for a root that is present but unreadable.
TEST(WelcomeOffer, AnAwayRootKeepsItsLibraryOnOffer)
{
    using Offer = WelcomeState::Offer;
    const struct {
        const char* name;
        bool hasROMs;
        ScanRootStatus root;
        bool hasGames;
        Offer offer;
        // The flag alone can change the offer: a missing root with games kept gives `waitForRoot`
        // when it is false and `joypad` when it is true.
        bool looking = false; // the look started as the screen appeared has not answered
    } cases[] = {
        {"root with ROMs", true, ScanRootStatus::ok, true, Offer::joypad},
        {"ROMs found elsewhere (older settings)", true, ScanRootStatus::missing, false, Offer::joypad},
        {"root deleted, library kept", false, ScanRootStatus::missing, true, Offer::waitForRoot},
        {"disk unmounted, library kept", false, ScanRootStatus::unavailable, true, Offer::waitForRoot},
        {"bookmark lost, library kept", false, ScanRootStatus::bookmarkUnresolved, true, Offer::waitForRoot},
        {"root away, nothing to keep", false, ScanRootStatus::missing, false, Offer::chooseFolder},
        {"no root", false, ScanRootStatus::notConfigured, true, Offer::chooseFolder},
        {"root there without ROMs", false, ScanRootStatus::ok, true, Offer::chooseFolder},
        {"root there without system folders", false, ScanRootStatus::invalidStructure, true,
         Offer::chooseFolder},
        {"root there but unreadable", false, ScanRootStatus::permissionDenied, true, Offer::chooseFolder},
        {"games in, root being looked at again", false, ScanRootStatus::notConfigured, true, Offer::joypad,
         true},
        {"games in, root last seen away, looked at again", false, ScanRootStatus::missing, true,
         Offer::joypad, true},
        {"no games, root being looked at", false, ScanRootStatus::notConfigured, false, Offer::chooseFolder,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WelcomeState::offerFor(c.hasROMs, c.root, c.hasGames, c.looking), c.offer);
    }
}

TEST_F(WelcomeScreenTest, AnAwayRootIsNamedAndTheLibraryWaitsForIt)
{
    // The configured folder is on a disk that is not there; the library of its games is.
    const QString away = folder.filePath(QStringLiteral("disk/Retro “Games”"));
    AppPrefs::setValue(AppPrefs::romRootKey, away);
    const QString libraryFile = folder.filePath(QStringLiteral("Library.json"));
    // The library file is written by hand, since a root that is not there cannot be scanned to
    // make one.
    FileTree::write(
        libraryFile,
        LibraryJsonFile::encode({game(QStringLiteral("Mario"), away + QStringLiteral("/SNES/Mario.sfc"),
                                      QStringLiteral("SNES"), QStringLiteral("snes9x")),
                                 game(QStringLiteral("Sonic"), away + QStringLiteral("/Megadrive/Sonic.md"),
                                      QStringLiteral("Megadrive"), QStringLiteral("genesis_plus_gx"))}));
    open(folder.path());
    ASSERT_TRUE(runTask(library->loadUnifiedLibraryAsync())->done);
    ASSERT_EQ(library->games().size(), 2);
    // Any save that follows the loading is waited out first, so that the bytes read next are a
    // stable baseline for the later comparisons.
    processEventsUntil([this] { return !library->saveIsPending(); });
    const QByteArray stored = FileTree::read(libraryFile);
    ASSERT_TRUE(checked());

    const auto awayShown = [this] {
        return screen->findChild<QWidget*>(QStringLiteral("rootAwayPanel"))->isVisible();
    };
    EXPECT_EQ(screen->state().offer(), WelcomeState::Offer::waitForRoot);
    EXPECT_TRUE(awayShown());
    EXPECT_FALSE(buttonNamed("changeRomFolderButton")->isVisible());
    EXPECT_FALSE(buttonNamed("welcomeEnterButton")->isVisible());
    const QString said = screen->findChild<QLabel*>(QStringLiteral("rootAwayText"))->text();
    EXPECT_TRUE(said.contains(away)) << said.toStdString();
    const QLabel* awayText = screen->findChild<QLabel*>(QStringLiteral("rootAwayText"));
    // A folder name can hold characters that rich text would take for markup; as plain text it
    // appears as it is.
    EXPECT_EQ(awayText->textFormat(), Qt::PlainText);
    EXPECT_GE(awayText->height(), awayText->heightForWidth(awayText->width())); // no line cut off
    EXPECT_TRUE(buttonNamed("waitForRootButton")->isVisible());
    EXPECT_TRUE(buttonNamed("chooseOtherRootButton")->isVisible());
    screenshot(window, QStringLiteral("welcome-root-away"));

    // Waiting keeps the folder setting and the library, and looks again; a folder still away is
    // said under the buttons.
    const auto stillAwayShown = [this] {
        return screen->findChild<QLabel*>(QStringLiteral("rootStillAway"))->isVisible();
    };
    EXPECT_FALSE(stillAwayShown());
    QTest::mouseClick(buttonNamed("waitForRootButton"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(stillAwayShown));
    ASSERT_TRUE(checked());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("rootStillAway"))->text(),
              LocalizationManager::shared().localized(QStringLiteral("rom_root_away_still")));
    EXPECT_EQ(AppPrefs::string(AppPrefs::romRootKey), away);
    EXPECT_EQ(library->games().size(), 2);
    // Comparing the bytes also catches a rewrite that would leave the number of games unchanged.
    EXPECT_EQ(FileTree::read(libraryFile), stored);
    EXPECT_TRUE(awayShown());
    // Waiting must look again by itself and not open the folder choice.
    EXPECT_TRUE(prompts.folderRequests.isEmpty());
    screenshot(window, QStringLiteral("welcome-root-still-away"));

    // A scan request says why nothing is scanned instead of scanning.
    AppEventBus::post(AppEvent::requestManualScan, {});
    // The last look found the root away, so the request is refused without starting a scan.
    ASSERT_TRUE(
        processEventsUntil([this] { return presenter.current() == WelcomeScreen::scanRefusedSheet; }));
    // The text below is compared without its zero-width spaces (U+200B), which would otherwise
    // split the path and keep `away` from being found in it.
    auto* refusal = qobject_cast<QMessageBox*>(presenter.currentDialog());
    ASSERT_TRUE(refusal);
    // The folder as it stands, free to break after its slashes.
    EXPECT_TRUE(QString(refusal->text()).remove(QChar(0x200B)).contains(away))
        << refusal->text().toStdString();
    EXPECT_EQ(refusal->textFormat(), Qt::PlainText);
    EXPECT_FALSE(library->isScanningInProgress());
    EXPECT_FALSE(screen->state().showLoadingView());
    screenshot(*refusal, QStringLiteral("welcome-root-away-scan-refused"));
    refusal->buttons().first()->click();
    ASSERT_TRUE(processEventsUntil([this] { return !presenter.current(); }));
    // Closing the message also clears the refusal from the state, so it does not come up again.
    EXPECT_FALSE(screen->state().scanRefusal());
    EXPECT_EQ(library->games().size(), 2);
    EXPECT_EQ(FileTree::read(libraryFile), stored);

    // Choosing another folder opens the folder choice; cancelled, nothing changes.
    prompts.folderReply = std::nullopt;
    // The empty reply set above stands for a cancelled choice, so the request is recorded but the
    // setting stays.
    QTest::mouseClick(buttonNamed("chooseOtherRootButton"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return !prompts.folderRequests.isEmpty(); }));
    EXPECT_EQ(prompts.folderRequests.size(), 1);
    EXPECT_EQ(AppPrefs::string(AppPrefs::romRootKey), away);
    EXPECT_TRUE(awayShown());

    // The disk comes back: waiting finds it and the joypad returns.
    FileTree::write(away + QStringLiteral("/SNES/Mario.sfc"), "rom");
    QTest::mouseClick(buttonNamed("waitForRootButton"), Qt::LeftButton);
    ASSERT_TRUE(
        processEventsUntil([this] { return screen->state().offer() == WelcomeState::Offer::joypad; }));
    drainEvents();
    EXPECT_TRUE(buttonNamed("welcomeEnterButton")->isVisible());
    EXPECT_FALSE(awayShown());
    EXPECT_FALSE(screen->state().rootStillAway());
    // Only Mario's file is back, yet both games remain: finding the root again does not scan it or
    // drop entries.
    EXPECT_EQ(library->games().size(), 2);

    // Unplugged again before a scan request: the scan keeps the library and the screen names
    // the folder once it ends.
    ASSERT_TRUE(QDir(away).removeRecursively());
    AppEventBus::post(AppEvent::requestManualScan, {});
    ASSERT_TRUE(processEventsUntil([this] { return presenter.current() == WelcomeScreen::scanSheet; }));
    ASSERT_TRUE(processEventsUntil([this] { return !presenter.current(); }, 30000));
    // The panel may come a little after the sheet has closed, so it is waited for.
    ASSERT_TRUE(processEventsUntil([&] { return awayShown(); }));
    EXPECT_EQ(library->games().size(), 2);
    EXPECT_EQ(AppPrefs::string(AppPrefs::romRootKey), away);
}

TEST_F(WelcomeScreenTest, TheKeyboardStartsOnTheJoypadTabsToTheFlagsAndReturnPresses)
{
    const FocusRing ring;
    rootWith(folder, {QStringLiteral("SNES/Mario.sfc")});
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    open(folder.path());
    ASSERT_TRUE(checked());
    drainEvents();
    // No key has been pressed yet: the joypad has to take the focus by itself once the check
    // brings it up.
    ASSERT_EQ(QApplication::focusWidget(), buttonNamed("welcomeEnterButton"));

    // Tab walks the flags without choosing one, then reaches the mute switch.
    LocalizationManager& strings = LocalizationManager::shared();
    // Each Tab goes to whatever holds the focus, so the list is the exact tab order after the
    // joypad. The language check in every step shows that focus alone chooses nothing.
    for (const char* flag : {"flag_en", "flag_it", "flag_fr", "flag_es", "flag_de", "muteButton"}) {
        SCOPED_TRACE(flag);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), buttonNamed(flag));
        EXPECT_EQ(strings.currentLanguage(), SupportedLanguage::en);
    }
    // Space or Return on a flag chooses it.
    const struct {
        const char* flag;
        Qt::Key key;
        SupportedLanguage language;
    } choices[] = {
        {"flag_de", Qt::Key_Space, SupportedLanguage::de},
        {"flag_it", Qt::Key_Return, SupportedLanguage::it},
        {"flag_en", Qt::Key_Return, SupportedLanguage::en},
    };
    // Every choice differs from the language before it, starting from English, so a key press that
    // did nothing would fail. Ending on English restores the language for the rest of the test.
    for (const auto& c : choices) {
        SCOPED_TRACE(c.flag);
        buttonNamed(c.flag)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(buttonNamed(c.flag), c.key);
        EXPECT_EQ(strings.currentLanguage(), c.language);
    }
    screenshot(window, QStringLiteral("welcome-keyboard-flag"));

    // Back from the first flag to the joypad; Return presses it.
    buttonNamed("flag_en")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttonNamed("flag_en"), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), buttonNamed("welcomeEnterButton"));
    screenshot(window, QStringLiteral("welcome-keyboard-joypad"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(audio.effects.size(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return inFrontend(); }, 30000));
    // The sheets have to be gone before `TearDown` starts deleting the screen.
    ASSERT_TRUE(processEventsUntil([this] { return !presenter.current(); }, 30000));
}

// In every language's joypad the round buttons stay clear of the Select and Start bars.
TEST(WelcomePad, TheButtonsDoNotOverlapTheSelectAndStartBars)
{
    for (const SupportedLanguage language : Language::allCases()) {
        const QString name = WelcomeState::padImageName(language);
        QFile file(QStringLiteral(":/Images/") + name + QStringLiteral(".svg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QList<QRectF> bars;
        // A circle is kept as its bounding square: centre (100, 50) with radius 10 becomes a
        // rectangle at (90, 40), 20 wide and high. The check is thus a little stricter than the
        // round shape, as the corners count too.
        QList<QRectF> buttons;
        QXmlStreamReader svg(&file);
        // `atEnd` is also true after a parse error, so a broken picture ends the loop and then
        // fails on the counts below.
        while (!svg.atEnd()) {
            if (svg.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = svg.attributes();
            // Coordinates are taken as written, with 0 for a missing attribute and no transforms
            // applied, so bars and buttons must be drawn in the same coordinate system for the
            // comparison to hold.
            const auto number = [&a](const char* key) { return a.value(QLatin1String(key)).toDouble(); };
            if (svg.name() == QLatin1String("rect") &&
                a.value(QLatin1String("fill")) == QLatin1String("#4a4a58"))
                bars.append(QRectF(number("x"), number("y"), number("width"), number("height")));
            // The face buttons: the small coloured circles (the stick is larger and grey).
            if (svg.name() == QLatin1String("circle") && number("r") < 20)
                buttons.append(QRectF(number("cx") - number("r"), number("cy") - number("r"), 2 * number("r"),
                                      2 * number("r")));
        }
        // Without the counts, a picture in which nothing was recognised would pass the overlap
        // loop with no pairs to test. With them, each language compares 2 by 4, or 8 pairs.
        EXPECT_EQ(bars.size(), 2) << name.toStdString();
        EXPECT_EQ(buttons.size(), 4) << name.toStdString();
        for (const QRectF& bar : bars)
            for (const QRectF& button : buttons)
                EXPECT_FALSE(bar.intersects(button)) << name.toStdString();
    }
}
