/*
 * Works out where popovers, menus and submenus go, from sizes and global rectangles alone. Each
 * placement picks a preferred spot and passes it through within(), which pulls it back into the
 * bounds. Only the last two functions look at live widgets.
 */
#include "ui/PopoverPlacement.h"

#include <QWidget>

#include <algorithm>

namespace PopoverPlacement {

namespace {

// The start of a span of `length` kept within [low, high]; the low end wins when it cannot fit.
int within(int start, int length, int low, int high)
{
    // QRect's right and bottom are inclusive, hence the + 1: a span of 100 in [0, 299] starts at
    // 200 at the latest.
    return std::max(low, std::min(start, high + 1 - length));
}

} // namespace

Placement under(const QSize& size, const QRect& anchor, const QRect& bounds)
{
    const int centre = anchor.left() + anchor.width() / 2;
    Placement placement;
    placement.topLeft = QPoint(within(centre - size.width() / 2, size.width(), bounds.left(), bounds.right()),
                               anchor.bottom() + 1);
    // At width 200 the tip stays within 14 to 186. Below twice arrowSideRoom both limits become
    // half the width, so clamp never gets a low limit above its high one.
    placement.arrowX = std::clamp(centre - placement.topLeft.x(), std::min(arrowSideRoom, size.width() / 2),
                                  std::max(size.width() - arrowSideRoom, size.width() / 2));
    return placement;
}

QPoint menuAt(const QSize& size, const QRect& anchor, const QRect& bounds)
{
    const int below = anchor.bottom() + 1;
    const int y = below + size.height() <= bounds.bottom() + 1 ? below : anchor.top() - size.height();
    return {within(anchor.left(), size.width(), bounds.left(), bounds.right()),
            within(y, size.height(), bounds.top(), bounds.bottom())};
}

QPoint submenuAt(const QSize& size, const QPoint& proposed, const QRect& parentMenu, const QRect& bounds)
{
    int x = proposed.x();
    // When the parent's left side has no room either, within() shifts the submenu, which may then
    // cover the parent.
    if (x + size.width() > bounds.right() + 1)
        x = parentMenu.left() - size.width();
    return {within(x, size.width(), bounds.left(), bounds.right()),
            within(proposed.y(), size.height(), bounds.top(), bounds.bottom())};
}

QRect windowBounds(const QWidget& widget)
{
    const QWidget* window = widget.window();
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

bool pressIsOnAnchor(const QWidget* anchor, const QPointF& globalPosition)
{
    return anchor && anchor->isVisible() &&
           anchor->rect().contains(anchor->mapFromGlobal(globalPosition.toPoint()));
}

} // namespace PopoverPlacement
