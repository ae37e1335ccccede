#pragma once

#include "core/AccentColorOption.h"

#include <QColor>
#include <QPalette>

namespace Appearance {
QColor accentColor(AccentColorOption option);
// Dark mode as the palette shows it: a dark window background.
bool isDark(const QPalette& palette);
// The window colour of the dark appearance: the panels of the loading overlays, whose texts are
// white in every theme.
QColor darkWindowColor();
} // namespace Appearance
