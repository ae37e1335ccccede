/*
 * Paints a thin bar from the share and colour that setFill stores. The pixel width is worked out
 * from the current width at each paint, so a resize needs no new setFill call.
 */
#include "ui/scraper/QuotaBar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QuotaBar::QuotaBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QuotaBar::setFill(double share, const QColor& color)
{
    m_share = std::clamp(share, 0.0, 1.0);
    m_color = color;
    update();
}

int QuotaBar::fillWidth() const
{
    return int(std::lround(width() * m_share));
}

void QuotaBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track(128, 128, 128);
    track.setAlphaF(0.2);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), 2, 2);
    // A share of 0.001 on 100 pixels rounds to 0, leaving the bare track.
    if (fillWidth() > 0) {
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(0, 0, fillWidth(), height()), 2, 2);
    }
}
