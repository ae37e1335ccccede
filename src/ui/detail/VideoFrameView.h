#pragma once

#include <QImage>
#include <QWidget>

class QVideoFrame;
class QVideoSink;

// Draws a player's frames itself, fitted with their aspect ratio on black: each frame shows as
// soon as it is decoded, the first one included, with no native video window to wait for.
class VideoFrameView : public QWidget {
    Q_OBJECT
  public:
    explicit VideoFrameView(QWidget* parent = nullptr);

    QVideoSink* sink() const { return m_sink; }
    bool hasFrame() const { return !m_frame.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void show(const QVideoFrame& frame);

    QVideoSink* m_sink;
    QImage m_frame;
};
