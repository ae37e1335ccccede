#pragma once

#include <QColor>

// Readable text over coloured fills, measured as the web's accessibility guidelines do:
// relative luminance and the contrast ratio between two colours.
namespace TextContrast {

// The least ratio body text needs against what it is drawn on.
inline constexpr double minimumRatio = 4.5;

// Relative luminance of the colour, its alpha ignored (0 for black, 1 for white).
double luminance(const QColor& colour);
// Contrast ratio of two colours, from 1 (equal) to 21 (black and white).
double ratio(const QColor& first, const QColor& second);
// A translucent colour as it shows drawn over an opaque one.
QColor over(const QColor& top, const QColor& bottom);
// The text colour for a fill: white when it reaches the minimum ratio on it, else black.
QColor textOn(const QColor& fill);
// The wanted text colour (translucent ones as they show) when it reads on the background, else that colour
// moved toward black (or white, on dark backgrounds) until it does.
QColor readable(const QColor& wanted, const QColor& background);
// A secondary text colour: the text blended toward the background, as light as it can be while
// keeping a margin above the minimum ratio (so it still reads on the faint panels over it).
QColor secondaryText(const QColor& text, const QColor& background);

} // namespace TextContrast
