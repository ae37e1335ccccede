#pragma once

#include "core/Game.h"
#include "ui/main/MainWindowState.h"

#include <QList>
#include <QString>

#include <optional>

class LocalizationManager;

// What one alert of the main window shows: its title, its text and its buttons, each with what
// it does. The window's presenter turns it into a message box.
struct MainWindowAlert {
    enum class Role { plain, cancel, destructive };
    enum class Action { close, locateOpenBOR, resetAllStats, resetStatsUnderTenMinutes };
    struct Button {
        QString label;
        Role role = Role::plain;
        Action action = Action::close;

        bool operator==(const Button&) const = default;
    };

    QString title;
    QString text;
    QList<Button> buttons;

    bool operator==(const MainWindowAlert&) const = default;

    // The alert a flag asks for; none for the two file panels. `gamesUnderTenMinutes` is the
    // count the under-ten-minutes confirmation names.
    static std::optional<MainWindowAlert> of(MainWindowState::Dialog dialog, const LocalizationManager& texts,
                                             qsizetype gamesUnderTenMinutes = 0);
    // The alert a message asks for; an absent or empty message shows the alert's fallback.
    static MainWindowAlert of(MainWindowState::Message message, const std::optional<QString>& text,
                              const LocalizationManager& texts);

    // Games opened at least once with at most 599 s of play (none recorded counts as none).
    static qsizetype gamesUnderTenMinutesPlayed(const QList<Game>& games);
    // The play time under which the under-ten-minutes reset clears a game's statistics.
    static constexpr qint64 tenMinutes = 600;
};
