#pragma once

#include "core/SupportedLanguage.h"

#include <QString>

// The update check's fixed labels, one per language: the check-now command (menu item and
// settings button) and the settings window's launch-check toggle.
namespace UpdateCheckTexts {
QString checkNow(SupportedLanguage language);
QString checkAtLaunch(SupportedLanguage language);
} // namespace UpdateCheckTexts
