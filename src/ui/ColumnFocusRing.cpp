/*
 * Overlays a ring on a target widget and keeps the two aligned: the target's move, resize, show
 * and hide events and the application's focus changes all lead to one update, which sets the
 * ring's geometry, visibility and stacking.
 */
#include "ui/ColumnFocusRing.h"

#include "ui/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

ColumnFocusRing::ColumnFocusRing(QWidget& target) : QWidget(target.parentWidget()), m_target(&target)
{
    setObjectName(target.objectName() + QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    FocusRing::leaveTo(&target);
    target.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &ColumnFocusRing::follow);
    follow();
}

bool ColumnFocusRing::isOn() const
{
    const QWidget* focused = QApplication::focusWidget();
    return m_target && focused && (focused == m_target || m_target->isAncestorOf(focused));
}

bool ColumnFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ColumnFocusRing::follow()
{
    if (!m_target)
        return;
    setGeometry(m_target->geometry());
    const bool on = isOn() && m_target->isVisible();
    setVisible(on);
    // Raised on each update so that a sibling stacked higher since then does not cover the ring.
    if (on)
        raise();
}

void ColumnFocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path: with a width of 2 the path runs 1 px inside, so no half of the
    // stroke is clipped.
    const qreal inset = width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
}
