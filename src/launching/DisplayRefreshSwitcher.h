#pragma once

#include "platform/DisplayModes.h"

#include <functional>
#include <memory>
#include <optional>

// Runs the main display at 60 Hz for the length of a RetroArch game when its refresh rate is not
// a whole multiple of 60 Hz, and puts the earlier mode back afterwards. Main thread only.
namespace DisplayRefreshSwitcher {
// False for no rate (0 or less) and for rates within 0.01 of a whole multiple of 60 Hz.
bool needsSixtyHertzSwitch(double refreshRate);

// The first listed mode of the same size and pixel size, usable for the desktop, whose rate is
// within 0.5 Hz of 60.
std::optional<DisplayMode> sixtyHertzMode(const DisplayMode& current, const QList<DisplayMode>& modes);

// Switches and remembers the earlier mode; does nothing while a switch is in force.
void switchToSixtyHertzIfNeeded();
// Puts back the remembered mode on the display that was switched, once.
void restore();

// Where the display modes come from; an empty factory restores the system's.
using Backend = std::function<std::unique_ptr<DisplayModes>()>;
void setBackendForTesting(Backend backend);
} // namespace DisplayRefreshSwitcher
