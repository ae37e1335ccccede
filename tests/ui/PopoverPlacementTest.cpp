/*
 * Checks the arithmetic that turns a size, a button or proposed point and the window into a
 * position, without making any widget.
 */
#include "ui/PopoverPlacement.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// A 1100 x 700 window at (100, 50): popovers and menus open next to their button and never
// leave the window; a popover's arrow stays on the button's centre as far as its sides allow.
TEST(PopoverPlacementRules, PopoversStayInTheWindowWithTheirArrowOnTheButton)
{
    const QRect window(100, 50, 1100, 700);
    // A popover is centred under its button, then pushed inside the window, and the arrow takes up
    // the difference. Near the right edge the button's centre is 1175, the left side is held at
    // 1200 - 320 = 880 and the arrow stands at 295. The corner row would also give 295, but on a
    // width of 300, so its arrow is held at 286.
    const struct {
        const char* name;
        QSize size;
        QRect anchor;
        PopoverPlacement::Placement placement;
    } cases[] = {
        {"room on both sides", {300, 120}, {600, 60, 26, 26}, {{463, 86}, 150}},
        {"button near the right edge", {320, 300}, {1162, 60, 26, 26}, {{880, 86}, 295}},
        {"button near the left edge", {260, 400}, {110, 100, 20, 20}, {{100, 120}, 20}},
        {"arrow held off the corner", {300, 120}, {1190, 60, 10, 10}, {{900, 70}, 286}},
        {"wider than the window", {1200, 120}, {600, 60, 26, 26}, {{100, 86}, 513}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PopoverPlacement::Placement placement = PopoverPlacement::under(c.size, c.anchor, window);
        EXPECT_EQ(placement.topLeft, c.placement.topLeft);
        EXPECT_EQ(placement.arrowX, c.placement.arrowX);
    }
}

TEST(PopoverPlacementRules, MenusStayInTheWindowBesideTheirButtonOrParentMenu)
{
    const QRect window(100, 50, 1100, 700);
    // Without room below, as 640 + 24 + 150 is past 750, the menu ends at the button's top: 640 -
    // 150 = 490. When neither side has room it starts at the window's top, 50.
    const struct {
        const char* name;
        QSize size;
        QRect anchor;
        QPoint at;
    } menus[] = {
        {"under the button", {200, 150}, {600, 300, 24, 24}, {600, 324}},
        {"shifted left from the right edge", {280, 150}, {1150, 300, 24, 24}, {920, 324}},
        {"above when there is no room below", {200, 150}, {600, 640, 24, 24}, {600, 490}},
        {"taller than either side", {200, 690}, {600, 400, 24, 24}, {600, 50}},
    };
    for (const auto& c : menus) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopoverPlacement::menuAt(c.size, c.anchor, window), c.at);
    }
    // The parent menu spans 920 to 1200. A submenu proposed at 1200 would end at 1350, so it goes
    // to the parent's left: 920 - 150 = 770.
    const QRect parent(920, 324, 280, 150);
    const struct {
        const char* name;
        QSize size;
        QPoint proposed;
        QPoint at;
    } submenus[] = {
        {"on its side when it fits", {150, 200}, {700, 340}, {700, 340}},
        {"on the other side at the right edge", {150, 200}, {1200, 340}, {770, 340}},
        {"raised to the bottom edge", {150, 200}, {700, 600}, {700, 550}},
    };
    for (const auto& c : submenus) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopoverPlacement::submenuAt(c.size, c.proposed, parent, window), c.at);
    }
}
