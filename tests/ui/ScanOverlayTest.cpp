/*
 * Runs the scan overlay against a real library scan and checks what it shows and when it closes. A
 * closed gate holds the scan, so a test can look at the running state, post its own progress
 * events and then let the scan go on. The gate has to be closed before the scan starts, and the
 * tests wait for gate->waiting before they rely on the scan being held. The overlay follows
 * AppEventBus, and the fixture listens to the same event to count finished scans.
 */
#include "ui/main/LoadingView.h"

#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"
#include "ui/ProgressPercent.h"
#include "ui/main/ScanProgressState.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// The overlay over a window, on a real scan of a small ROM tree held at its first step.
class ScanOverlayTest : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        addROM(QStringLiteral("SNES/Mario.sfc"));
        addROM(QStringLiteral("Megadrive/Sonic.md"));
        configureRoot();
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        window.resize(900, 700);
        window.show();
        // toBool also takes 1 and the text "true" for finished, which the overlay does not, so the
        // count stands for real scans only where a test posts no such payloads.
        finished = AppEventBus::observe(AppEvent::scanProgressUpdate, [this](const QVariantMap& payload) {
            if (payload.value(AppEventKey::finished).toBool())
                ++scansFinished;
        });
    }
    void TearDown() override
    {
        // The order matters: a held scan has to be let go before the wait can end, and the
        // overlay, built on the library, goes before it. The QPointer is null if a test has
        // deleted the overlay already, and deleting null does nothing.
        gate->open();
        processEventsUntil([this] { return !library->isScanningInProgress(); }, 30000);
        delete overlay.data();
        library.reset();
        ShellFixture::TearDown();
    }

    void open()
    {
        overlay = new LoadingView(*library, &window);
        overlay->open();
    }
    bool overlayOpen() const { return overlay && overlay->isVisible(); }
    QString percent() const { return overlay->findChild<QLabel*>(QStringLiteral("scanPercent"))->text(); }
    bool scanLanded() const { return !library->isScanningInProgress() && library->games().size() == 2; }

    QWidget window;
    std::unique_ptr<GameLibraryManager> library;
    QPointer<LoadingView> overlay;
    ObservationToken finished;
    int scansFinished = 0;
};

} // namespace

TEST(ScanProgressRules, PercentageIsTheIntegerPartOfTheProgress)
{
    // The value is cut, not rounded: 0.999 stays at 99%, so 100% appears only at 1.0.
    const struct {
        double progress;
        const char* text;
    } cases[] = {{0.0, "0%"}, {0.456, "45%"}, {0.999, "99%"}, {1.0, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent::text(c.progress), c.text) << c.progress;
}

TEST_F(ScanOverlayTest, FollowsTheScanAndClosesOnlyOnARealFinish)
{
    gate->closed = true;
    open();
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    EXPECT_TRUE(library->isScanningInProgress());
    drainEvents(); // the scan's own first events
    AppEventBus::post(
        AppEvent::scanProgressUpdate,
        {{AppEventKey::progress, 0.456}, {AppEventKey::message, QStringLiteral("Scansione ROM...")}});
    EXPECT_EQ(percent(), "45%");
    // The bar counts in thousandths, so it keeps the digit that the text drops: 456 against 45%.
    EXPECT_EQ(overlay->findChild<QProgressBar*>(QStringLiteral("scanProgressBar"))->value(), 456);
    EXPECT_EQ(overlay->findChild<QLabel*>(QStringLiteral("scanStatus"))->text(), "Scansione ROM...");
    screenshot(*overlay, QStringLiteral("scan-overlay"));

    // Entries of other types change nothing; only a finished flag that is true closes.
    const QVariantMap ignored[] = {
        {{AppEventKey::finished, false}},
        {{AppEventKey::finished, QStringLiteral("true")}},
        {{AppEventKey::finished, 1}},
        {{AppEventKey::progress, QStringLiteral("0.9")}, {AppEventKey::message, 7}},
        {},
    };
    for (const QVariantMap& payload : ignored)
        AppEventBus::post(AppEvent::scanProgressUpdate, payload);
    drainEvents();
    EXPECT_TRUE(overlayOpen());
    EXPECT_EQ(percent(), "45%");

    gate->open();
    ASSERT_TRUE(processEventsUntil([this] { return !overlayOpen(); }, 30000));
    EXPECT_TRUE(processEventsUntil([this] { return scanLanded(); }, 30000));
}

TEST_F(ScanOverlayTest, CancelClosesAtOnceAndTheScanStillLands)
{
    gate->closed = true;
    open();
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    QTest::mouseClick(overlay->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return !overlayOpen(); }));
    // Cancelling closes the overlay alone. The gate is still closed, so the scan cannot have ended
    // by itself either way.
    EXPECT_TRUE(library->isScanningInProgress());

    // Events of the running scan reach nobody now.
    delete overlay.data();
    gate->open();
    EXPECT_TRUE(processEventsUntil([this] { return scanLanded(); }, 30000));
    EXPECT_EQ(scansFinished, 1);
}

TEST_F(ScanOverlayTest, OpenedDuringARunningScanItClosesAtOnceAndThatScanLands)
{
    gate->closed = true;
    QCoro::Task<> running = library->scanROMsAsync(); // as the start-up's rescan does
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    open();
    ASSERT_TRUE(processEventsUntil([this] { return !overlayOpen(); }));
    EXPECT_TRUE(library->isScanningInProgress());
    gate->open();
    EXPECT_TRUE(processEventsUntil([this] { return scanLanded(); }, 30000));
    // A second scan started by the overlay would have made this 2.
    EXPECT_EQ(scansFinished, 1);
}
