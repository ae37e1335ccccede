/*
 * Changes the main display's mode before a game and changes it back afterwards, with savedMode as
 * the memory between the two calls. switchToSixtyHertzIfNeeded reads the current mode, lets
 * needsSixtyHertzSwitch judge its rate and sixtyHertzMode pick a replacement, and fills savedMode
 * once the new mode is set. restore empties savedMode and sets the mode it held. savedMode has no
 * lock, so the calls must stay on one thread.
 */
#include "launching/DisplayRefreshSwitcher.h"

#include "core/AppLog.h"

#include <cmath>

namespace DisplayRefreshSwitcher {
namespace {
struct SavedMode {
    quint32 display;
    DisplayMode mode;
};
// Filled after a successful switch and emptied by restore. While it is filled a further switch is
// refused, so the 60 Hz mode cannot be recorded as the earlier one.
std::optional<SavedMode> savedMode;

Backend& backendOverride()
{
    static Backend backend;
    return backend;
}

std::unique_ptr<DisplayModes> openBackend()
{
    return backendOverride() ? backendOverride()() : DisplayModes::system();
}

QString hertz(double rate)
{
    return QString::number(rate, 'f', 6);
}

// An entry at error level exactly as given (no level sign added).
void logErrorLine(const QString& text)
{
    // The category is checked by hand because QMessageLogger itself does not ask whether the level
    // is enabled.
    const QLoggingCategory& category = AppLog::core().category();
    if (category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << text;
}
} // namespace

bool needsSixtyHertzSwitch(double refreshRate)
{
    if (refreshRate <= 0)
        return false;
    // 144 Hz gives 2.4, which is 0.4 from the nearest whole number, so a switch is needed; 59.94
    // Hz gives 0.999 and 119.88 Hz gives 1.998, both close enough to stay.
    const double multiple = refreshRate / 60.0;
    return std::abs(multiple - std::round(multiple)) > 0.01;
}

std::optional<DisplayMode> sixtyHertzMode(const DisplayMode& current, const QList<DisplayMode>& modes)
{
    for (const DisplayMode& mode : modes)
        if (mode.width == current.width && mode.height == current.height &&
            mode.pixelWidth == current.pixelWidth && mode.pixelHeight == current.pixelHeight &&
            std::abs(mode.refreshRate - 60.0) < 0.5 && mode.usableForDesktop)
            return mode;
    return std::nullopt;
}

void switchToSixtyHertzIfNeeded()
{
    if (savedMode)
        return;
    const std::unique_ptr<DisplayModes> displays = openBackend();
    if (!displays) {
        AppLog::core().info(
            QStringLiteral("🖥️ [Display] No X11 display; the refresh rate stays as it is"));
        return;
    }
    const std::optional<quint32> display = displays->mainDisplay();
    const std::optional<DisplayMode> current = display ? displays->currentMode(*display) : std::nullopt;
    if (!current || !needsSixtyHertzSwitch(current->refreshRate))
        return;
    const double rate = current->refreshRate;
    const std::optional<DisplayMode> target = sixtyHertzMode(*current, displays->modes(*display));
    if (!target) {
        AppLog::core().info(
            QStringLiteral("🖥️ [Display] No 60 Hz mode at the current resolution; staying at ") +
            hertz(rate) + QStringLiteral(" Hz"));
        return;
    }
    if (const int error = displays->setMode(*display, *target)) {
        logErrorLine(
            QStringLiteral("⚠️ [Display] Could not switch to 60 Hz (XRandR error %1)").arg(error));
        return;
    }
    savedMode = SavedMode{*display, *current};
    AppLog::core().info(QStringLiteral("🖥️ [Display] ") + hertz(rate) +
                        QStringLiteral(" Hz -> 60 Hz for the game session"));
}

void restore()
{
    if (!savedMode)
        return;
    const SavedMode saved = *savedMode;
    // Emptied before the attempt, so a restore that fails is not repeated by the next call.
    savedMode.reset();
    const std::unique_ptr<DisplayModes> displays = openBackend();
    // -1 marks a backend that did not open, so that case is logged like a failed mode change.
    const int error = displays ? displays->setMode(saved.display, saved.mode) : -1;
    if (error) {
        logErrorLine(QStringLiteral("⚠️ [Display] Could not restore the display mode (XRandR error %1)")
                         .arg(error));
        return;
    }
    AppLog::core().info(QStringLiteral("🖥️ [Display] Restored ") + hertz(saved.mode.refreshRate) +
                        QStringLiteral(" Hz"));
}

void setBackendForTesting(Backend backend)
{
    backendOverride() = std::move(backend);
    savedMode.reset();
}
} // namespace DisplayRefreshSwitcher
