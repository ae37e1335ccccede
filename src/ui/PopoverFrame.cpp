#include "ui/PopoverFrame.h"

#include "ui/PopoverPlacement.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

PopoverFrame::PopoverFrame(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(1, arrowHeight + 1, 1, 1);
}

void PopoverFrame::popUpUnder(QWidget* anchor)
{
    m_anchor = anchor;
    adjustSize();
    place();
    show();
    // Placed again now that the window system has it: some shift a window by a frame it lacks.
    place();
}

void PopoverFrame::place()
{
    if (!m_anchor)
        return;
    const PopoverPlacement::Placement placement =
        PopoverPlacement::under(size(), QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()),
                                PopoverPlacement::windowBounds(*m_anchor));
    m_arrowX = placement.arrowX;
    move(placement.topLeft);
    if (isVisible()) {
        const QPoint drift = mapToGlobal(QPoint(0, 0)) - placement.topLeft;
        if (!drift.isNull())
            move(pos() - drift);
    }
    setMask(QRegion(outline(width(), height())));
    update();
}

QPolygon PopoverFrame::outline(int right, int bottom) const
{
    // The panel's edge, climbing over the arrow on the top side.
    return QPolygon({QPoint(0, arrowHeight), QPoint(m_arrowX - arrowHalfWidth, arrowHeight),
                     QPoint(m_arrowX, 0), QPoint(m_arrowX + arrowHalfWidth, arrowHeight),
                     QPoint(right, arrowHeight), QPoint(right, bottom), QPoint(0, bottom)});
}

void PopoverFrame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline(width() - 1, height() - 1));
}

void PopoverFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A popover that grows or shrinks keeps its arrow on the anchor.
    if (isVisible())
        place();
    else
        setMask(QRegion(outline(width(), height())));
}

void PopoverFrame::mousePressEvent(QMouseEvent* event)
{
    if (PopoverPlacement::pressIsOnAnchor(m_anchor, event->globalPosition()))
        setAttribute(Qt::WA_NoMouseReplay);
    QFrame::mousePressEvent(event);
}
