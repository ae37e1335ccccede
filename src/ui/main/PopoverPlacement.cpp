/*
 * Places a popover in global coordinates and tells whether a press falls on its anchor.
 */
#include "ui/main/PopoverPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace PopoverPlacement {

void placeUnder(QWidget& popover, const QWidget& anchor)
{
    // The size must be final first: both the centring and the clamp use the width.
    popover.adjustSize();
    const QPoint bottomCentre = anchor.mapToGlobal(QPoint(anchor.width() / 2, anchor.height()));
    QPoint topLeft(bottomCentre.x() - popover.width() / 2, bottomCentre.y());
    if (const QScreen* screen = anchor.screen()) {
        const QRect available = screen->availableGeometry();
        // On a screen from 0 to 1919, a popover 300 wide starts at 1620 at most. The inner max
        // keeps the bounds in order when the popover is wider than the screen.
        topLeft.setX(std::clamp(topLeft.x(), available.left(),
                                std::max(available.left(), available.right() + 1 - popover.width())));
    }
    popover.move(topLeft);
}

bool pressIsOnAnchor(const QWidget* anchor, const QPointF& globalPosition)
{
    return anchor && anchor->isVisible() &&
           anchor->rect().contains(anchor->mapFromGlobal(globalPosition.toPoint()));
}

} // namespace PopoverPlacement
