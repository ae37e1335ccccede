/*
 * Chooses the text keys of the install sheet by the kind of target and resolves the confirmation
 * body, the one text that may need an argument. of returns keys and not translated texts, so its
 * result holds in any language.
 */
#include "ui/install/InstallSheetTexts.h"

#include "core/LocalizationManager.h"

InstallSheetTexts InstallSheetTexts::of(const RetroArchInstallTarget& target)
{
    switch (target.kind()) {
    case RetroArchInstallTarget::Kind::core:
        // The fields are filled by position: title, confirm title, confirm body, confirm button,
        // success body. All are strings, so two swapped keys would still compile.
        return {QStringLiteral("installer_core_title"), QStringLiteral("installer_core_confirm_title"),
                QStringLiteral("installer_core_confirm_body_format"),
                QStringLiteral("installer_confirm_button"), QStringLiteral("installer_core_success_body")};
    case RetroArchInstallTarget::Kind::retroArch:
        return {QStringLiteral("installer_title"), QStringLiteral("installer_confirm_title"),
                QStringLiteral("installer_confirm_body"), QStringLiteral("installer_confirm_button"),
                QStringLiteral("installer_success_body")};
    case RetroArchInstallTarget::Kind::updateRetroArch:
        // The update texts are returned after the switch, so the function ends with a return
        // whichever way it goes.
        break;
    }
    return {QStringLiteral("installer_update_title"), QStringLiteral("installer_update_confirm_title"),
            QStringLiteral("installer_update_confirm_body"),
            QStringLiteral("installer_update_confirm_button"),
            QStringLiteral("installer_update_success_body")};
}

QString InstallSheetTexts::confirmBodyText(const RetroArchInstallTarget& target,
                                           const LocalizationManager& localization)
{
    const QString key = of(target).confirmBody;
    // Only the core's body is a format; the other kinds are looked up without arguments.
    if (target.kind() == RetroArchInstallTarget::Kind::core)
        return localization.localized(key, {target.fileName()});
    return localization.localized(key);
}
