#pragma once

#include <QString>

// The widths of the browser's three panes. The stored widths are clamped only where they are
// used: a stored width the window cannot hold stays stored and applies again once it fits.
namespace BrowserPanes {

inline const QString leftWidthKey = QStringLiteral("gameBrowserLeftPaneWidth");
inline const QString rightWidthKey = QStringLiteral("gameBrowserRightPaneWidth");
inline constexpr double defaultLeftWidth = 320;
inline constexpr double defaultRightWidth = 450;
inline constexpr int dividerWidth = 7;
inline constexpr double minimumLeftWidth = 240;
inline constexpr double minimumCentreWidth = 260;
inline constexpr double minimumRightWidth = 320;

struct Layout {
    double left = 0;
    double centre = 0;
    double right = 0; // 0: no right pane and no right divider
    // What each divider's drag may produce.
    double leftMax = 0;
    double rightMax = 0;
    bool operator==(const Layout&) const = default;
};

// `width` is the whole browser's; the right pane shows only while a game is selected.
Layout layout(double width, bool gameSelected, double storedLeft, double storedRight);

// The width a divider stores during a drag: the width when the drag began moved by the pointer's
// horizontal travel (against it for a pane that grows to the left), within the range.
double dragged(double startWidth, double travel, bool growsToRight, double low, double high);

} // namespace BrowserPanes
