/*
 * Paints a rounded rectangle in the dark window colour at the given opacity, and leaves the soft
 * shadow to a graphics effect that follows whatever the panel paints. The opacity applies to the
 * fill alone, so child widgets keep their own.
 */
#include "ui/DarkPanel.h"

#include "ui/Appearance.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

DarkPanel::DarkPanel(double opacity, double cornerRadius, QWidget* parent)
    : QFrame(parent), m_opacity(opacity), m_cornerRadius(cornerRadius)
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);
}

void DarkPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Appearance::darkWindowColor();
    fill.setAlphaF(m_opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, fill);
}
