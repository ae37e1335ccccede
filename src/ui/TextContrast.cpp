/*
 * Measures contrast between colours and picks text colours that reach minimumRatio. Everything
 * rests on ratio(), which compares luminances computed from linearised channels. The choosing
 * functions mix towards a stronger colour in small steps and return the first mix that passes.
 */
#include "ui/TextContrast.h"

#include <cmath>

namespace TextContrast {

namespace {

// Undoes the sRGB transfer curve for a channel from 0 to 1, since luminance weights apply to
// linear light.
double linear(float channel)
{
    return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// A share of 0 gives `from`, 1 gives `to`. Alpha is dropped: the result is opaque.
QColor mixed(const QColor& from, const QColor& to, double share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

} // namespace

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    // The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21, equal
    // colours 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom)
{
    return mixed(bottom.toRgb(), top.toRgb(), top.alphaF());
}

QColor textOn(const QColor& fill)
{
    const QColor white(Qt::white);
    // White is kept whenever it passes, even where black would contrast more.
    return ratio(white, fill) >= minimumRatio ? white : QColor(Qt::black);
}

QColor readable(const QColor& wanted, const QColor& background)
{
    // A translucent colour is judged as it looks on the background, but returned with its alpha
    // when it passes.
    const QColor shown = over(wanted, background);
    if (ratio(shown, background) >= minimumRatio)
        return wanted;
    const QColor target = textOn(background);
    // Tries 10% to 90% of the way to the target, so as much of the wanted hue stays as the ratio
    // allows.
    for (int step = 1; step < 10; ++step) {
        const QColor colour = mixed(shown, target, step / 10.0);
        if (ratio(colour, background) >= minimumRatio)
            return colour;
    }
    return target;
}

QColor secondaryText(const QColor& text, const QColor& background)
{
    // A quarter above the minimum keeps it readable on the slightly tinted panels over the window.
    constexpr double wanted = minimumRatio * 1.25;
    // Goes from 50% to 95% text colour and takes the faintest mix that passes; the full text
    // colour is the fallback.
    for (int step = 10; step < 20; ++step) {
        const QColor colour = mixed(background, text, step / 20.0);
        if (ratio(colour, background) >= wanted)
            return colour;
    }
    return text;
}

} // namespace TextContrast
