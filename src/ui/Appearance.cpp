/*
 * Works out colours from an option or a palette, keeping no state.
 */
#include "ui/Appearance.h"

namespace Appearance {

QColor accentColor(AccentColorOption option)
{
    return QColor::fromRgb(AccentColor::rgb(option));
}

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor darkWindowColor()
{
    return QColor(40, 40, 42);
}

} // namespace Appearance
