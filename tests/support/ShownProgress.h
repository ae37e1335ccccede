#pragma once

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "support/EventLoop.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

// How much of a progress bar's width shows filled on screen, in whole percent: read from the
// window as it was last put on screen, not from a fresh paint as QWidget::grab makes. `fill` is
// the colour of the bar's fill.
inline int shownFillPercent(const QProgressBar& bar, const QColor& fill)
{
    const QWidget* window = bar.window();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const qreal ratio = shown.devicePixelRatio();
    const QPoint middle = bar.mapTo(window, QPoint(0, bar.height() / 2));
    int covered = 0;
    for (int x = 0; x < bar.width(); ++x) {
        const QColor pixel = shown.pixelColor((middle + QPoint(x, 0)) * ratio);
        if (std::abs(pixel.red() - fill.red()) < 40 && std::abs(pixel.green() - fill.green()) < 40 &&
            std::abs(pixel.blue() - fill.blue()) < 40)
            ++covered;
    }
    return qRound(100.0 * covered / bar.width());
}

// Counts the paints of a widget.
class PaintCount : public QObject {
  public:
    explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// What a scan's progress shows at a checkpoint: the percentage's text and the bar's fill on screen.
struct ShownProgress {
    int checkpoint;
    QString percent;
    int bar;
};

// Posts scan progress that climbs a whole percent at a time from 0, as a long import reports it
// (on the window thread, at once), each step once the window has drawn the percentage the step
// before changed; at each checkpoint (a whole percent, in rising order) notes what the screen
// shows.
inline QList<ShownProgress> climbProgress(const QProgressBar& bar, QLabel& percent, const QColor& fill,
                                          const QList<int>& checkpoints)
{
    PaintCount paints(percent);
    QList<ShownProgress> shown;
    int step = 0;
    for (const int checkpoint : checkpoints) {
        for (; step <= checkpoint; ++step) {
            const int before = paints.count;
            const QString was = percent.text();
            AppEventBus::post(AppEvent::scanProgressUpdate, {{AppEventKey::progress, step / 100.0}});
            if (percent.text() != was && !processEventsUntil([&] { return paints.count > before; }))
                return shown;
        }
        shown.append({checkpoint, percent.text(), shownFillPercent(bar, fill)});
    }
    return shown;
}
