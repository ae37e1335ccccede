/*
 * Turns a flag or message of the main window's state into the plain data of one alert: localized
 * title, text and buttons, each button carrying the action it stands for. Both overloads choose
 * text keys in a switch and look them up in the given texts, so the result is in the language
 * current at the call. Nothing is shown or carried out here; MainWindowDialogs builds the box and
 * acts on the chosen button.
 */
#include "ui/main/MainWindowAlert.h"

#include "core/LocalizationManager.h"

namespace {

using Dialog = MainWindowState::Dialog;
using Message = MainWindowState::Message;
using Role = MainWindowAlert::Role;
using Action = MainWindowAlert::Action;

MainWindowAlert::Button button(const LocalizationManager& texts, const char* key, Role role, Action action)
{
    return {texts.localized(QString::fromLatin1(key)), role, action};
}

} // namespace

std::optional<MainWindowAlert> MainWindowAlert::of(Dialog dialog, const LocalizationManager& texts,
                                                   qsizetype gamesUnderTenMinutes)
{
    const auto text = [&texts](const char* key) { return texts.localized(QString::fromLatin1(key)); };
    const Button ok = button(texts, "ok", Role::cancel, Action::close);
    const Button cancel = button(texts, "cancel", Role::cancel, Action::close);
    switch (dialog) {
    case Dialog::launchUnavailable:
        return MainWindowAlert{text("launch_unavailable_title"), text("launch_unavailable_message"), {ok}};
    case Dialog::openBOREngineMissingAlert:
        return MainWindowAlert{
            text("launch_error_title"),
            text("error_openbor_engine_not_found"),
            {button(texts, "openbor_locate_button", Role::plain, Action::locateOpenBOR), ok}};
    case Dialog::resetAllStatsConfirmation:
        return MainWindowAlert{
            text("confirm_reset_all_title"),
            text("confirm_reset_all_message"),
            {button(texts, "reset_all", Role::destructive, Action::resetAllStats), cancel}};
    case Dialog::resetStatsUnderTenMinutesConfirmation:
        // The count goes in twice: as the number the text is chosen for and as the argument put
        // into it.
        return MainWindowAlert{
            text("reset_under_10min"),
            texts.localizedCount(QStringLiteral("confirm_reset_under_10min_message"), gamesUnderTenMinutes,
                                 {qint64(gamesUnderTenMinutes)}),
            {button(texts, "reset_under_10min", Role::destructive, Action::resetStatsUnderTenMinutes),
             cancel}};
    // The file panels have no alert, so they leave the switch and give none. Without a default
    // label, a compiler can warn when a new flag is not handled.
    case Dialog::backupExporter:
    case Dialog::backupImporter:
        break;
    }
    return std::nullopt;
}

MainWindowAlert MainWindowAlert::of(Message message, const std::optional<QString>& text,
                                    const LocalizationManager& texts)
{
    // The launch title stands unless a case replaces it; backupAlert keeps it.
    const char* titleKey = "launch_error_title";
    switch (message) {
    case Message::backupAlert:
        break;
    case Message::retroArchCrash:
        titleKey = "retroarch_error_title";
        break;
    case Message::contentLoadFailed:
        titleKey = "retroarch_content_load_failed_title";
        break;
    case Message::romsCleanup:
        titleKey = "library_cleanup_title";
        break;
    case Message::libraryLoadError:
        titleKey = "library_load_error_title";
        break;
    case Message::libraryExportFailed:
        titleKey = "library_export_failed";
        break;
    case Message::libraryImportFailed:
        titleKey = "library_import_failed";
        break;
    case Message::romRootAway:
        titleKey = "rom_root_away_title";
        break;
    }
    QString shown = text.value_or(QString());
    // An empty cleanup report stays empty, since "unknown error" would be wrong for a cleanup that
    // did not fail.
    if (shown.isEmpty() && message != Message::romsCleanup)
        shown = texts.localized(QStringLiteral("unknown_error"));
    return {texts.localized(QString::fromLatin1(titleKey)),
            shown,
            {{texts.localized(QStringLiteral("ok")), Role::plain, Action::close}}};
}

qsizetype MainWindowAlert::gamesUnderTenMinutesPlayed(const QList<Game>& games)
{
    qsizetype count = 0;
    // A game opened 3 times with 599 s counts and one with 600 s does not. A game never opened is
    // left out even with 0 s.
    for (const Game& game : games)
        if (game.openCount.value_or(0) > 0 && game.totalPlayTimeSeconds.value_or(0) < tenMinutes)
            ++count;
    return count;
}
