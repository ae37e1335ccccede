#pragma once

#include "ui/TextContrast.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>

// The contrast a drawing shows: between the fill, read at `fillAt`, and the pixel inside `region`
// that stands out most from it (the strokes of the text and symbols drawn there).
inline double drawnContrast(const QImage& image, const QRect& region, const QPoint& fillAt)
{
    const QColor fill = image.pixelColor(fillAt);
    const QRect area = region.intersected(image.rect());
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, TextContrast::ratio(image.pixelColor(x, y), fill));
    return best;
}

// The same for a widget drawn over the window that holds it: over its inside, `inset` pixels in
// from its edges, with the fill read on the left edge of that inside.
inline double drawnContrast(QWidget& widget, int inset)
{
    QWidget& window = *widget.window();
    const QImage image = window.grab().toImage();
    const QRect inside =
        QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()).adjusted(inset, inset, -inset, -inset);
    return drawnContrast(image, inside, QPoint(inside.left(), inside.center().y()));
}
