/*
 * Runs the overlay over a real scan and checks what it shows while the scan goes on and how it
 * ends. Opening the overlay starts the scan, so a test first lays out the ROMs, the root and the
 * gate, then calls open(). With the gate closed the scan is held, which leaves the test free to
 * post progress events of its own without the scan's getting in between. Once the scan is let go,
 * the overlay closes by itself if games were found. Without games it stays, with an error and a
 * close button.
 */
#include "ui/setup/FirstScanOverlay.h"

#include "services/UpdateService.h"
#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"
#include "support/ShownProgress.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/input/GameControllerManager.h"
#include "ui/setup/FirstScanState.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The overlay on a plain parent widget, over a real library manager and a real scan.
class FirstScanOverlayTest : public ShellFixture {
  protected:
    // Leaves the overlay unmade, since the scan it starts must find the test's files and gate in
    // place.
    void SetUp() override
    {
        ShellFixture::SetUp();
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        context = std::unique_ptr<AppContext>(new AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
        parent.resize(760, 640);
        parent.show();
    }
    void TearDown() override
    {
        // The gate opens first, because a scan held there would never finish and the wait below
        // would use up its 30 seconds. The overlay, context and library go only after that wait. A
        // test that stopped before open() leaves overlay null, which delete accepts.
        gate->open();
        processEventsUntil([this] { return !library->isScanningInProgress(); }, 30000);
        delete overlay;
        context.reset();
        library.reset();
        ShellFixture::TearDown();
    }
    void open()
    {
        overlay = new FirstScanOverlay(*context, &parent, immediate);
        // Connected before show(), so a close that comes early is still counted.
        closed = std::make_unique<QSignalSpy>(overlay, &FirstScanOverlay::closed);
        // Before the first progress event.
        EXPECT_EQ(labelText("firstScanStatus"),
                  LocalizationManager::shared().localized(QStringLiteral("first_launch_working")));
        EXPECT_EQ(labelText("firstScanPercent"), "0%");
        overlay->show();
    }
    QString labelText(const char* name) const
    {
        return overlay->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    // Stands in for the flow's pauses: a coroutine that finishes at once whatever time is asked,
    // so no test waits on the clock.
    FlowDelay immediate = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
    std::unique_ptr<GameLibraryManager> library;
    Preferences preferences;
    NoUpdateService updates;
    GameControllerManager controller;
    std::unique_ptr<AppContext> context;
    QWidget parent;
    FirstScanOverlay* overlay = nullptr;
    std::unique_ptr<QSignalSpy> closed;
};

} // namespace

TEST_F(FirstScanOverlayTest, CoversItsParentFollowsTheScanAndClosesWhenGamesCame)
{
    addROM(QStringLiteral("SNES/Mario.sfc"));
    configureRoot();
    // Closed before open(), or a scan of one small file could be over before the test posts its
    // events.
    gate->closed = true;
    open();
    EXPECT_EQ(overlay->geometry(), parent.rect());
    parent.resize(900, 700);
    // No events are handled after the resize, so the overlay must follow its parent within the
    // call.
    EXPECT_EQ(overlay->geometry(), parent.rect());
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    drainEvents(); // the scan's own first progress
    // One event carries progress alone and the next a message alone, and neither may wipe what the
    // other set. The percentage is cut, not rounded: 0.426 reads 42%, where rounding would give
    // 43%.
    AppEventBus::post(AppEvent::scanProgressUpdate, {{AppEventKey::progress, 0.426}});
    AppEventBus::post(AppEvent::scanProgressUpdate,
                      {{AppEventKey::message, QStringLiteral("Scansione ROM...")}});
    drainEvents();
    EXPECT_EQ(labelText("firstScanPercent"), "42%");
    EXPECT_EQ(labelText("firstScanStatus"), "Scansione ROM...");
    ShellFixture::screenshot(parent, QStringLiteral("first-scan-scanning"));

    gate->open();
    // Nothing is clicked here: the overlay has to close on its own once the scan has brought a
    // game.
    ASSERT_TRUE(processEventsUntil([this] { return closed->size() > 0; }, 30000));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(library->games().size(), 1);
}

// While a long scan climbs a percent at a time, the bar on screen fills what the percentage beside
// it reads: under the card's shadow the bar stayed where it was while the percentage went on.
TEST_F(FirstScanOverlayTest, TheBarOnScreenFillsWhatThePercentageReads)
{
    addROM(QStringLiteral("SNES/Mario.sfc"));
    configureRoot();
    gate->closed = true;
    open();
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    drainEvents(); // the scan's own first progress
    const QList<ShownProgress> shown =
        climbProgress(*overlay->findChild<QProgressBar*>(QStringLiteral("firstScanBar")),
                      *overlay->findChild<QLabel*>(QStringLiteral("firstScanPercent")), QColor(50, 210, 240),
                      {45, 60, 88, 99});
    // A short list would let the loop below pass with checkpoints left out, or with none looked
    // at.
    ASSERT_EQ(shown.size(), 4);
    for (const ShownProgress& each : shown) {
        EXPECT_EQ(each.percent, QStringLiteral("%1%").arg(each.checkpoint));
        // The bar is measured from what is drawn, so two points either way are allowed: at 45,
        // anything from 43 to 47 passes.
        EXPECT_NEAR(each.bar, each.checkpoint, 2) << each.percent.toStdString();
    }
    ShellFixture::screenshot(parent, QStringLiteral("first-scan-99"));
}

// A step of progress is painted with the window's next paint, not at once: a paint per step, through
// the card's shadow, held the window thread for the whole of a long scan.
TEST_F(FirstScanOverlayTest, AStepOfProgressWaitsForTheNextPaint)
{
    addROM(QStringLiteral("SNES/Mario.sfc"));
    configureRoot();
    gate->closed = true;
    open();
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    drainEvents(); // the scan's own first progress
    auto* bar = overlay->findChild<QProgressBar*>(QStringLiteral("firstScanBar"));
    // Counting starts after the waiting events are handled, so paints from opening the overlay are
    // not taken for the step's.
    PaintCount paints(*bar);
    AppEventBus::post(AppEvent::scanProgressUpdate, {{AppEventKey::progress, 0.73}});
    // The label's text has already changed when post() returns, while the bar has only asked for a
    // paint. In Qt update() leaves the paint to the event loop, and repaint() would have made the
    // count 1 here.
    EXPECT_EQ(labelText("firstScanPercent"), "73%");
    EXPECT_EQ(paints.count, 0) << "painted as the step came";
    ASSERT_TRUE(processEventsUntil([&] { return paints.count > 0; }));
    ShellFixture::screenshot(parent, QStringLiteral("first-scan-73"));
    gate->open();
    ASSERT_TRUE(processEventsUntil([this] { return closed->size() > 0; }, 30000));
}

// The root is set but holds no ROM, and the gate stays open, so the scan runs straight to its end
// and finds nothing.
TEST_F(FirstScanOverlayTest, AScanWithoutGamesShowsTheErrorAndTheCloseButton)
{
    configureRoot();
    open();
    // Waits on the state and not on closed, since the overlay stays up after an error.
    ASSERT_TRUE(processEventsUntil([this] { return overlay->state().scanError().has_value(); }, 30000));
    drainEvents();
    EXPECT_EQ(labelText("firstScanStatus"), LocalizationManager::shared().localized(QStringLiteral("error")));
    EXPECT_EQ(labelText("firstScanError"), FirstScanState::noGamesError);
    EXPECT_FALSE(overlay->findChild<QProgressBar*>(QStringLiteral("firstScanBar"))->isVisible());
    auto* close = overlay->findChild<QPushButton*>(QStringLiteral("firstScanCloseButton"));
    ASSERT_TRUE(close->isVisible());
    ShellFixture::screenshot(parent, QStringLiteral("first-scan-no-games"));
    QTest::mouseClick(close, Qt::LeftButton);
    // Exactly one signal: the overlay did not close by itself before the click, and the click did
    // not close it twice.
    EXPECT_EQ(closed->size(), 1);
    EXPECT_FALSE(overlay->isVisible());
}
