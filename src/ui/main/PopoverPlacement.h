#pragma once

class QPointF;
class QWidget;

// Where a popover anchored to a button opens: below the button, centred on it, kept on the
// button's screen.
namespace PopoverPlacement {
void placeUnder(QWidget& popover, const QWidget& anchor);
// Whether a mouse press at `globalPosition` lands on the anchor, whose own click would then
// reopen the popover it just closed.
bool pressIsOnAnchor(const QWidget* anchor, const QPointF& globalPosition);
} // namespace PopoverPlacement
