/*
 * Watches the application's events to learn where the keyboard focus is and to paint over the
 * focused widget. Focus events choose the widget and its surface and request repaints; the ring
 * itself is drawn during the surface's Paint event, after its own painting. Whether the focus last
 * came by mouse or by keyboard is remembered and decides if a ring appears.
 */
#include "ui/FocusRing.h"

#include "ui/TextContrast.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

const char* const ownRing = "zorvaneOwnFocusRing";

// The mark on a parent counts too, so one call on a container exempts everything inside it.
bool optedOut(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(ownRing).toBool())
            return true;
    return false;
}

// A scroll area draws its content on its viewport, which covers the area itself.
QWidget* surfaceOf(QWidget* widget)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        return area->viewport();
    return widget;
}

void repaint(QWidget* surface)
{
    if (surface)
        surface->update();
}

} // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    follow(QApplication::focusWidget());
}

FocusRing::~FocusRing()
{
    qApp->removeEventFilter(this);
    repaint(m_surface);
}

void FocusRing::leaveTo(QWidget* widget)
{
    widget->setProperty(ownRing, true);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason)
            m_byKeyboard = false;
        else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                 reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason)
            m_byKeyboard = true;
        // A window that comes back, or a popup that closes, keeps the ring as it was.
        if (watched->isWidgetType())
            follow(static_cast<QWidget*>(watched));
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_focus)
            follow(nullptr);
        break;
    case QEvent::Paint:
        // The event sent again below comes back through this filter; the flag lets it pass to the
        // widget instead of starting over.
        if (watched == m_surface && !m_painting) {
            // The widget paints first, through every filter of its own; the ring goes on top.
            m_painting = true;
            QCoreApplication::sendEvent(watched, event);
            m_painting = false;
            if (m_surface)
                paintRing(m_surface);
            // The event was already delivered above, and passing it on would paint the widget
            // again over the ring.
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::follow(QWidget* focus)
{
    const bool ringed =
        focus && m_byKeyboard && !optedOut(focus) && focus->window()->windowType() != Qt::Popup;
    QWidget* surface = ringed ? surfaceOf(focus) : nullptr;
    if (surface == m_surface)
        return;
    // The old surface is repainted to erase its ring, then the new one is stored and repainted to
    // gain one.
    repaint(m_surface);
    m_focus = ringed ? focus : nullptr;
    m_surface = surface;
    repaint(m_surface);
}

QList<QColor> FocusRing::lines(const QColor& accent)
{
    const QColor onAccent = TextContrast::textOn(accent);
    const QColor other = onAccent == QColor(Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    return {accent, onAccent, other};
}

void FocusRing::paintRing(QWidget* surface) const
{
    QPainter painter(surface);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QList<QColor> colours = lines(surface->palette().color(QPalette::Highlight));
    // The accent band two pixels wide along the edge, then one pixel of each contrast line.
    const struct {
        qreal inset;
        qreal width;
    } strokes[] = {{1, 2}, {2.5, 1}, {3.5, 1}};
    // Each inset is the middle of its stroke, so 1, 2.5 and 3.5 cover 0 to 2, 2 to 3 and 3 to 4 px
    // without gaps.
    for (qsizetype i = 0; i < colours.size(); ++i) {
        painter.setPen(QPen(colours[i], strokes[i].width));
        const QRectF ring =
            QRectF(surface->rect())
                .adjusted(strokes[i].inset, strokes[i].inset, -strokes[i].inset, -strokes[i].inset);
        // The corners stay concentric: on a tall surface the radii are 6, 4.5 and 3.5, while a low
        // one starts from half the ring's height and stops at 0.
        const qreal radius =
            std::max<qreal>(0, std::min<qreal>(6, ring.height() / 2) - (strokes[i].inset - 1));
        painter.drawRoundedRect(ring, radius, radius);
    }
}
