#include "ui/setup/FlagButton.h"

#include <QPainter>

FlagButton::FlagButton(const QString& flag, QWidget* parent) : QPushButton(flag, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The flags are emoji: named first, the emoji font spares Qt a search through every installed
    // font for their glyphs, tens of milliseconds for each size the flags are drawn at.
    QFont emoji = font();
    emoji.setFamilies({QStringLiteral("emoji")});
    setFont(emoji);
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
