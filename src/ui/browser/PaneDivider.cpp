/*
 * Turns a mouse drag into a stored pane width. A press notes the pointer's place, the first real
 * move fixes the width to start from, and moves from then on store a width computed from both. The
 * limits come from the latest `setPane` call.
 */
#include "ui/browser/PaneDivider.h"

#include "ui/Preferences.h"
#include "ui/browser/BrowserPanes.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PaneDivider::PaneDivider(Preferences& preferences, QString key, bool growsToRight, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_key(std::move(key)), m_growsToRight(growsToRight)
{
    setObjectName(m_growsToRight ? QStringLiteral("leftPaneDivider") : QStringLiteral("rightPaneDivider"));
    setCursor(Qt::SplitHCursor);
    setFixedWidth(BrowserPanes::dividerWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void PaneDivider::setPane(double current, double low, double high)
{
    m_current = current;
    m_low = low;
    m_high = high;
}

QSize PaneDivider::sizeHint() const
{
    return {BrowserPanes::dividerWidth, 100};
}

void PaneDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(isActive() ? 0.3 : 0.1);
    // At a width of 7 this is column 3, with three columns on either side.
    painter.fillRect(QRect((width() - 1) / 2, 0, 1, height()), line);
}

void PaneDivider::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void PaneDivider::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void PaneDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Taken in screen coordinates, because the divider itself shifts as the pane resizes.
    m_pressX = event->globalPosition().x();
    m_dragging = false;
}

void PaneDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double travel = event->globalPosition().x() - m_pressX;
    // A drag begins once the pointer has moved a point.
    if (!m_dragging && std::abs(travel) < 1)
        return;
    m_dragging = true;
    // Held for the whole drag, since `travel` counts from the press: travels of 10 and then 20
    // both apply to this width, where an `m_current` refreshed in between would count the first 10
    // twice.
    if (!m_startWidth)
        m_startWidth = m_current;
    m_preferences.setValue(m_key,
                           BrowserPanes::dragged(*m_startWidth, travel, m_growsToRight, m_low, m_high));
    update();
}

void PaneDivider::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
    m_startWidth.reset();
    update();
}
