#pragma once

#include "core/AccentColorOption.h"

#include <QColor>
#include <QPalette>

namespace Appearance {
QColor accentColor(AccentColorOption option);
// Dark mode as the palette shows it: a dark window background.
bool isDark(const QPalette& palette);
} // namespace Appearance
