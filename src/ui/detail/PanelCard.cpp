/*
 * Sets up the card's column layout and paints its background by hand in paintEvent.
 */
#include "ui/detail/PanelCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PanelCard::PanelCard(QWidget* parent) : QFrame(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(8);
}

void PanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    // An alpha of 26 out of 255, about a tenth, only tints what lies behind.
    painter.fillPath(shape, QColor(128, 128, 128, 26));
}
