/*
 * Draws a ring of twelve spokes whose opacity pattern moves on by one spoke at each timer tick.
 * The timer changes m_step and asks for a repaint; paintEvent derives the whole picture from that
 * step. Show and hide events start and stop the timer, so a hidden spinner causes no wake-ups.
 */
#include "ui/Spinner.h"

#include <QPainter>

namespace {
constexpr int spokes = 12;
constexpr int standardSize = 20;
} // namespace

Spinner::Spinner(qreal scale, QColor color, QWidget* parent)
    : QWidget(parent), m_scale(scale), m_color(std::move(color))
{
    // Twelve steps of 80 ms make a turn of just under a second.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Spinner::sizeHint() const
{
    const int side = qRound(standardSize * m_scale);
    return {side, side};
}

void Spinner::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    QPen pen;
    pen.setWidthF(side / 10);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // Adding spokes keeps the remainder from going negative. At step 0, spoke 0 gets 0.25 and
        // spoke 11 gets 1.0; at step 1, spoke 0 becomes the opaque one.
        QColor spoke = base;
        // The newest spoke is the most opaque; older ones fade.
        spoke.setAlphaF(0.25 + 0.75 * ((spokes + i - m_step) % spokes) / qreal(spokes - 1));
        pen.setColor(spoke);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / spokes);
        painter.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        painter.restore();
    }
}
