#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QPointF;
class QWidget;

// Where popovers and menus anchored to a button open: next to the button and inside the
// button's window. Rectangles are global; `bounds` is the window's.
namespace PopoverPlacement {

// Room kept between an arrow and the popover's side.
inline constexpr int arrowSideRoom = 14;

struct Placement {
    QPoint topLeft;
    // The arrow's tip, from the popover's left edge.
    int arrowX = 0;
    bool operator==(const Placement&) const = default;
};

// A popover under the anchor, centred on it but shifted to stay within the bounds; its arrow
// points at the anchor's centre as far as the popover's sides allow.
Placement under(const QSize& size, const QRect& anchor, const QRect& bounds);
// A menu under the anchor from its left edge, above it when there is no room below, within the
// bounds.
QPoint menuAt(const QSize& size, const QRect& anchor, const QRect& bounds);
// A submenu where it was proposed, or on the parent menu's other side when that would leave
// the bounds; always within them.
QPoint submenuAt(const QSize& size, const QPoint& proposed, const QRect& parentMenu, const QRect& bounds);

// The window's client area, in global coordinates.
QRect windowBounds(const QWidget& widget);
// Whether a mouse press at `globalPosition` lands on the anchor, whose own click would then
// reopen the popover it just closed.
bool pressIsOnAnchor(const QWidget* anchor, const QPointF& globalPosition);

} // namespace PopoverPlacement
