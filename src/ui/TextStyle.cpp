/*
 * Derives each text style from a caller's font by scaling its point size or setting it bold, so a
 * 10 pt base gives a bold 14 pt title and an 8.5 pt caption.
 */
#include "ui/TextStyle.h"

namespace TextStyle {

QFont font(Style style, QFont base)
{
    // The base must be sized in points: pointSizeF() is -1 for a font set in pixels.
    switch (style) {
    case Style::title:
        base.setPointSizeF(base.pointSizeF() * 1.4);
        base.setBold(true);
        break;
    case Style::title3:
        base.setPointSizeF(base.pointSizeF() * 1.25);
        break;
    case Style::headline:
        base.setBold(true);
        break;
    case Style::body:
        break;
    case Style::callout:
        base.setPointSizeF(base.pointSizeF() * 0.95);
        break;
    case Style::caption:
        base.setPointSizeF(base.pointSizeF() * 0.85);
        break;
    case Style::caption2:
        base.setPointSizeF(base.pointSizeF() * 0.8);
        break;
    }
    return base;
}

} // namespace TextStyle
