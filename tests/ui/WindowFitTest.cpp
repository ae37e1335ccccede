/*
 * Checks where a window is placed on a screen, first as pure arithmetic on rectangles and then
 * with a real window. frameOn() gets the wanted size, the minimum size and the available area and
 * returns the frame; show() is then tried with the controller guide on several simulated areas,
 * and its frame must lie inside each.
 */
#include "ui/WindowFit.h"

#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"
#include "ui/help/PadGuideWindow.h"

#include <QTest>

#include <string>

namespace {

// Writes a rectangle as position and size, for example 140,50 1000x700, for the failure messages.
std::string text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The screens the controller guide (1000 × 700, at least 820 × 560) opens on.
const struct {
    // Also becomes part of the screenshot's file name, so it has to be unique and free of path
    // characters.
    const char* name;
    QRect available;
} screens[] = {
    {"1280x800", QRect(0, 0, 1280, 800)},
    {"1280x800-top-panel", QRect(0, 32, 1280, 768)},
    {"1280x800-at-125-percent", QRect(0, 0, 1024, 640)},
    {"second-screen", QRect(1920, 0, 1280, 800)},
};

class WindowFitTest : public ShellFixture {};

} // namespace

TEST(WindowFitRules, TheFrameStaysOnTheAvailableArea)
{
    // The frame is centred: (1280 - 1000) / 2 = 140 and (800 - 700) / 2 = 50, plus the area's own
    // origin, so a panel of 32 gives 32 + 34 = 66. A side that is too long is cut to the area, 700
    // to 640, but not below the minimum: on 800 × 500 the frame stays 820 × 560, starts at the
    // area's corner and reaches beyond it.
    const struct {
        const char* name;
        QSize wanted;
        QSize minimum;
        QRect available;
        QRect frame;
    } cases[] = {
        {"room-to-spare", {1000, 700}, {820, 560}, {0, 0, 1280, 800}, {140, 50, 1000, 700}},
        {"below-a-panel", {1000, 700}, {820, 560}, {0, 32, 1280, 768}, {140, 66, 1000, 700}},
        {"too-low", {1000, 700}, {820, 560}, {0, 0, 1024, 640}, {12, 0, 1000, 640}},
        {"other-screen", {1000, 700}, {820, 560}, {1920, 0, 1280, 800}, {2060, 50, 1000, 700}},
        {"smaller-than-the-minimum", {1000, 700}, {820, 560}, {0, 0, 800, 500}, {0, 0, 820, 560}},
        {"exactly-the-area", {1280, 800}, {0, 0}, {0, 0, 1280, 800}, {0, 0, 1280, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = WindowFit::frameOn(c.wanted, c.minimum, c.available);
        EXPECT_EQ(frame, c.frame) << text(frame);
    }
}

TEST_F(WindowFitTest, TheControllerGuideOpensInsideTheScreen)
{
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        PadGuideWindow window(LocalizationManager::shared());
        WindowFit::show(window, QSize(1000, 700), s.available);
        // The frame around the window is known only once the window system has shown it, so
        // geometry is read after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        drainEvents();
        EXPECT_TRUE(s.available.contains(window.frameGeometry()))
            << text(window.frameGeometry()) << " on " << text(s.available);
        // Fitting must not squeeze the window below its own minimum. The lowest area, 1024 × 640,
        // still has room for 820 × 560, so both demands can hold.
        EXPECT_GE(window.width(), window.minimumWidth());
        EXPECT_GE(window.height(), window.minimumHeight());
        screenshot(window, QStringLiteral("pad-guide-on-") + QString::fromLatin1(s.name));
    }
}
