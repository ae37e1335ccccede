#pragma once

#include <QString>

#include <functional>
#include <optional>

// The configuration file written for one RetroArch launch (passed with "--appendconfig"):
// full screen and the game's overlay. The same step merges the game's screen and overlay
// settings into its per-game override and sets fixed options of the Dolphin and Azahar cores.
namespace AppendConfigBuilder {

// The overlay configuration for a ROM, or none (the launch passes OverlayResolver::resolveOverlayPath).
using OverlayLookup = std::function<std::optional<QString>(const QString& romPath, const QString& system,
                                                           const QString& gameTitle)>;

// Writes "<ROM base name>.append.cfg" in the private runtime folder and returns its path,
// or nullopt when it could not be written (the launch then goes on without it).
// `corePath` may be empty; `resolveOverlay` is not asked for cores that never get an overlay.
std::optional<QString> buildAppendConfig(const QString& romPath, const QString& system,
                                         const QString& gameTitle, const QString& corePath,
                                         const OverlayLookup& resolveOverlay);

} // namespace AppendConfigBuilder
