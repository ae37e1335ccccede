#pragma once

#include "core/SupportedLanguage.h"
#include "services/UpdateAlert.h"
#include "services/UpdateInfo.h"

// The update alerts' fixed texts, one set per UI language.
namespace UpdateAlertTexts {

// A newer version: "Download" first, then "Later"; the notes follow the text after an empty line.
UpdateAlert announcement(SupportedLanguage language, const UpdateInfo& info, const QString& currentVersion);
UpdateAlert upToDate(SupportedLanguage language, const QString& currentVersion);
UpdateAlert failed(SupportedLanguage language);
// No feed address is set; the text names the setting and the settings file.
UpdateAlert notConfigured(SupportedLanguage language, const QString& settingsFile);

// From the string tables, in the current UI language.
// A feed address that is set but refused; the text names it and the settings file.
UpdateAlert notHttps(const QString& address, const QString& settingsFile);
UpdateAlert unusableAddress(const QString& address, const QString& settingsFile);
// "Download" found no browser: the address to open by hand.
UpdateAlert noBrowser(const QUrl& page);

} // namespace UpdateAlertTexts
