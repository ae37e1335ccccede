/*
 * Fits the stored side widths into the window, right pane first and then left, and leaves the rest
 * to the centre.
 */
#include "ui/browser/BrowserPanes.h"

#include <algorithm>

namespace BrowserPanes {

Layout layout(double width, bool gameSelected, double storedLeft, double storedRight)
{
    Layout panes;
    const double inner = width - (gameSelected ? 2 : 1) * dividerWidth;
    if (gameSelected)
        panes.right = std::min(std::max(inner - minimumLeftWidth - minimumCentreWidth, minimumRightWidth),
                               std::max(storedRight, minimumRightWidth));
    // At width 1000 with a game selected and 320 and 450 stored, inner is 986: right keeps 450,
    // leftMax and left become 276, and the centre gets 260.
    panes.leftMax = std::max(inner - panes.right - minimumCentreWidth, minimumLeftWidth);
    panes.left = std::min(panes.leftMax, std::max(storedLeft, minimumLeftWidth));
    panes.rightMax = std::max(inner - panes.left - minimumCentreWidth, minimumRightWidth);
    panes.centre = std::max(inner - panes.left - panes.right, 0.0);
    return panes;
}

double dragged(double startWidth, double travel, bool growsToRight, double low, double high)
{
    const double width = growsToRight ? startWidth + travel : startWidth - travel;
    return std::min(std::max(width, low), high);
}

} // namespace BrowserPanes
