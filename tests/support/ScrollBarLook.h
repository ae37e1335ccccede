#pragma once

#include <QImage>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <cmath>

// The mean grey of the picture's pixels in `area`.
inline double meanGrey(const QImage& picture, const QRect& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(picture.pixel(x, y));
    return sum / (area.width() * area.height());
}

// Where the style draws the scroll bar's handle and its groove, in the bar's coordinates.
inline QRect scrollBarPart(const QScrollBar& bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.subControls = QStyle::SC_All;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// How far a vertical bar's handle, at the top of its groove, and the groove below it stand out
// from the fill behind them, read at `fillAt` in `host`: the distances of their mean greys from
// the fill's grey, as `host` draws itself. Both are -1 when the handle is not at the top with room
// below it.
struct ScrollBarContrast {
    double handle = -1;
    double rest = -1;
};

inline ScrollBarContrast scrollBarContrast(QWidget& host, const QScrollBar& bar, QPoint fillAt)
{
    const QRect handle = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    if (handle.top() != groove.top() || handle.bottom() >= groove.bottom() - 4)
        return {};
    const QImage picture = host.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QPoint origin = bar.mapTo(&host, QPoint(0, 0)) * ratio;
    const auto onPicture = [&](const QRect& area) {
        return QRect(origin + area.topLeft() * ratio, area.size() * ratio);
    };
    const QRect rest(groove.left(), handle.bottom() + 1, groove.width(), groove.bottom() - handle.bottom());
    const double fillGrey = qGray(picture.pixel(fillAt * ratio));
    return {std::abs(meanGrey(picture, onPicture(handle)) - fillGrey),
            std::abs(meanGrey(picture, onPicture(rest)) - fillGrey)};
}
