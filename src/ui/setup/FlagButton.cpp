#include "ui/setup/FlagButton.h"

#include <QPainter>

FlagButton::FlagButton(const QString& flag, QWidget* parent) : QPushButton(flag, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

void FlagButton::setOpacity(double opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

void FlagButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
