/*
 * Receives frames from a video sink, keeps the latest valid one as an image and paints it centred
 * on black.
 */
#include "ui/detail/VideoFrameView.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

VideoFrameView::VideoFrameView(QWidget* parent) : QWidget(parent), m_sink(new QVideoSink(this))
{
    // paintEvent fills the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoFrameView::show);
}

void VideoFrameView::show(const QVideoFrame& frame)
{
    // An empty frame (the player stopped or let go of its file) keeps the last picture.
    if (!frame.isValid())
        return;
    m_frame = frame.toImage();
    update();
}

void VideoFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // A 1920 × 1080 frame in a 400 × 400 view becomes 400 × 225 and starts at y = 87.5.
    const QSizeF fitted = QSizeF(m_frame.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}
