#pragma once

#include "installing/RetroArchInstallTarget.h"

#include <QString>

class LocalizationManager;

// The install sheet's texts that depend on what it installs, as text keys.
struct InstallSheetTexts {
    QString title;
    QString confirmTitle;
    QString confirmBody; // for a core, a format taking the core's file name
    QString confirmButton;
    QString successBody;

    static InstallSheetTexts of(const RetroArchInstallTarget& target);
    // The confirmation's body in the current language: for a core, with its file name.
    static QString confirmBodyText(const RetroArchInstallTarget& target,
                                   const LocalizationManager& localization);
};
