/*
 * Sizes and places a top-level window so that its frame, not just its content, fits the area.
 * show() calls place() on both sides of showing; place() measures the frame margins, lets
 * frameOn() do the arithmetic on whole frames, and takes the margins off again.
 */
#include "ui/WindowFit.h"

#include <QMargins>
#include <QWidget>

#include <algorithm>

namespace WindowFit {

QRect frameOn(const QSize& wanted, const QSize& minimum, const QRect& available)
{
    // The minimum is applied last, so it wins over the area: 1600x1200 wanted on 1280x800 with a
    // minimum of 1300x600 gives 1300x800.
    const QSize size = wanted.boundedTo(available.size()).expandedTo(minimum);
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    // A frame larger than the area keeps its top left corner, and so its title bar, on it.
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    return frame;
}

namespace {

void place(QWidget& window, const QSize& wanted, const QRect& available)
{
    // Until the window system has framed the window both rectangles can be equal, which makes
    // these margins 0.
    const QMargins margins(window.geometry().left() - window.frameGeometry().left(),
                           window.geometry().top() - window.frameGeometry().top(),
                           window.frameGeometry().right() - window.geometry().right(),
                           window.frameGeometry().bottom() - window.geometry().bottom());
    const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect frame = frameOn(wanted + extra, window.minimumSize() + extra, available);
    // resize() takes the size without the frame while move() takes the frame's corner, so the
    // margins come off only here.
    window.resize(frame.size() - extra);
    window.move(frame.topLeft());
}

} // namespace

void show(QWidget& window, const QSize& wanted, const QRect& available)
{
    place(window, wanted, available);
    window.show();
    place(window, wanted, available);
}

} // namespace WindowFit
