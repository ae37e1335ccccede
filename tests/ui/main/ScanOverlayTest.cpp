/*
 * Runs the scan overlay against a real library scan of two ROM files, which a gate holds at its
 * first step so that a test can act while the scan is surely in progress. Progress travels as app
 * events: the overlay shows them and closes on a finished flag that is true, while the library
 * gets its two games whether or not the overlay is still there. A test sets gate->closed before
 * the scan starts, waits until gate->waiting rises, and opens the gate to let the scan go on.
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
        finished = AppEventBus::observe(AppEvent::scanProgressUpdate, [this](const QVariantMap& payload) {
            // toBool also accepts 1 or the text "true", so scansFinished counts real finishes only
            // in tests that post no such entries themselves.
            if (payload.value(AppEventKey::finished).toBool())
                ++scansFinished;
        });
    }
    void TearDown() override
    {
        // The gate opens first: a scan still held there could not end, and the wait below would
        // use up its 30 seconds.
        gate->open();
        processEventsUntil([this] { return !library->isScanningInProgress(); }, 30000);
        // The pointer is null if the overlay is gone already, and deleting null does nothing. The
        // overlay goes before the library it was built on.
        delete overlay.data();
        library.reset();
        ShellFixture::TearDown();
    }

    void open()
    {
        overlay = new LoadingView(*library, &window);
        overlay->open();
    }
    // The QPointer turns null when the overlay is deleted, so this gives false then too, instead
    // of reading a dead widget.
    bool overlayOpen() const { return overlay && overlay->isVisible(); }
    // Needs a live overlay, as the pointer is not checked here.
    QString percent() const { return overlay->findChild<QLabel*>(QStringLiteral("scanPercent"))->text(); }
    // Both conditions are needed: the scan has ended, and the two files of SetUp have become
    // games.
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
    // Rounding would turn 0.456 into 46% and 0.999 into 100%; cutting the fraction off keeps 100%
    // for the real end.
    const struct {
        double progress;
        const char* text;
    } cases[] = {{0.0, "0%"}, {0.456, "45%"}, {0.999, "99%"}, {1.0, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent::text(c.progress), c.text) << c.progress;
}

TEST_F(ScanOverlayTest, FollowsTheScanAndClosesOnlyOnARealFinish)
{
    // Must come before open(), because opening the overlay starts the scan that has to stop at the
    // gate.
    gate->closed = true;
    open();
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    EXPECT_TRUE(library->isScanningInProgress());
    drainEvents(); // the scan's own first events
    // With the scan held, the library posts nothing that could replace these values. The label and
    // the bar must both cut 45.6 down to 45.
    AppEventBus::post(
        AppEvent::scanProgressUpdate,
        {{AppEventKey::progress, 0.456}, {AppEventKey::message, QStringLiteral("Scansione ROM...")}});
    EXPECT_EQ(percent(), "45%");
    EXPECT_EQ(overlay->findChild<QProgressBar*>(QStringLiteral("scanProgressBar"))->value(), 45);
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
    // A close could be queued, so events run before the overlay is taken as still open.
    drainEvents();
    EXPECT_TRUE(overlayOpen());
    EXPECT_EQ(percent(), "45%");

    gate->open();
    ASSERT_TRUE(processEventsUntil([this] { return !overlayOpen(); }, 30000));
    // Waited for separately from the overlay's closing, so the test assumes no order between the
    // two.
    EXPECT_TRUE(processEventsUntil([this] { return scanLanded(); }, 30000));
}

TEST_F(ScanOverlayTest, ThePanelFillsTheSheetAndTheStatusStaysUnderTheBar)
{
    gate->closed = true;
    open();
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    drainEvents();
    auto* bar = overlay->findChild<QProgressBar*>(QStringLiteral("scanProgressBar"));
    auto* status = overlay->findChild<QLabel*>(QStringLiteral("scanStatus"));
    // Steps the scans post, the last wider than the panel.
    const char* const messages[] = {"Inizializzazione...", "Caricamento libreria dalla cache…",
                                    "Trovati 50000 file ROM — elaborazione...",
                                    "Scansione Nintendo - Super Nintendo Entertainment System..."};
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        AppEventBus::post(AppEvent::scanProgressUpdate, {{AppEventKey::progress, 0.456},
                                                         {AppEventKey::message, QString::fromUtf8(message)}});
        drainEvents();
        // Both areas are mapped into the overlay's coordinates, so they compare correctly whatever
        // parents the widgets have.
        const QRect barArea(bar->mapTo(overlay, QPoint(0, 0)), bar->size());
        const QRect statusArea(status->mapTo(overlay, QPoint(0, 0)), status->size());
        EXPECT_FALSE(statusArea.intersects(barArea));
        // A label at least as large as its size hint has room for its whole text, the long last
        // message included.
        EXPECT_GE(status->height(), status->sizeHint().height());
        EXPECT_GE(status->width(), status->sizeHint().width());
        EXPECT_TRUE(overlay->rect().contains(statusArea));

        // The sheet is a window of its own: its corners have the panel's colour (beside the
        // bar), not the black of a layer nothing shows through.
        const QImage picture = overlay->grab().toImage();
        // The picture is measured in device pixels and the widgets in logical ones. At a ratio of
        // 2, a bar starting at x = 40 gives a sample at (40 - 12) * 2 = 56.
        const qreal ratio = picture.devicePixelRatio();
        const QRgb panel = picture.pixel(QPoint(barArea.left() - 12, barArea.center().y()) * ratio);
        // Taken from the picture itself, so the corners are in device pixels already and need no
        // scaling.
        const int right = picture.width() - 1;
        const int bottom = picture.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
            EXPECT_EQ(QColor(picture.pixel(corner)).name(), QColor(panel).name())
                << corner.x() << "," << corner.y();
    }
    screenshot(*overlay, QStringLiteral("scan-overlay-long-status"));
}

TEST_F(ScanOverlayTest, CancelClosesAtOnceAndTheScanStillLands)
{
    gate->closed = true;
    open();
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    QTest::mouseClick(overlay->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return !overlayOpen(); }));
    // Cancel closes only the view; the scan behind it goes on.
    EXPECT_TRUE(library->isScanningInProgress());

    // Events of the running scan reach nobody now.
    delete overlay.data();
    gate->open();
    EXPECT_TRUE(processEventsUntil([this] { return scanLanded(); }, 30000));
    // A single finish shows that the cancelled overlay led to no second scan.
    EXPECT_EQ(scansFinished, 1);
}

TEST_F(ScanOverlayTest, OpenedDuringARunningScanItClosesAtOnceAndThatScanLands)
{
    gate->closed = true;
    QCoro::Task<> running = library->scanROMsAsync(); // as the start-up's rescan does
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    open();
    // The gate is still closed here, so the overlay closes without waiting for the scan that was
    // there before it.
    ASSERT_TRUE(processEventsUntil([this] { return !overlayOpen(); }));
    EXPECT_TRUE(library->isScanningInProgress());
    gate->open();
    EXPECT_TRUE(processEventsUntil([this] { return scanLanded(); }, 30000));
    EXPECT_EQ(scansFinished, 1);
}
