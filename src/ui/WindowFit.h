#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Keeps a window's frame on its screen: a window asked for at a size larger than the screen's
// available area gets what the area holds (never less than its minimum), centred on the area.
namespace WindowFit {
// The frame for a window wanting `wanted` (frame included), at least `minimum`, on `available`.
QRect frameOn(const QSize& wanted, const QSize& minimum, const QRect& available);
// Shows the top-level `window` with a content size of `wanted` on `available`: placed before it
// shows, and again once showing has made its frame margins known.
void show(QWidget& window, const QSize& wanted, const QRect& available);
} // namespace WindowFit
