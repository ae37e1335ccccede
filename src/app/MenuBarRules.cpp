/*
 * Holds the small decisions behind the menus as functions without state, so the menu classes only
 * apply the results.
 */
#include "app/MenuBarRules.h"

#include <algorithm>

namespace MenuBarRules {

QString menuText(QString text)
{
    // "Sound & Video" becomes "Sound && Video", which Qt draws with a single "&". Apply it once
    // per text, since a second pass would double the signs again.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString accentTitle(AccentColorOption option)
{
    switch (option) {
    case AccentColorOption::cyan:
        return QStringLiteral("Cyan");
    case AccentColorOption::blue:
        return QStringLiteral("Blu");
    case AccentColorOption::purple:
        return QStringLiteral("Viola");
    case AccentColorOption::orange:
        return QStringLiteral("Arancione");
    case AccentColorOption::green:
        return QStringLiteral("Verde");
    case AccentColorOption::red:
        return QStringLiteral("Rosso");
    case AccentColorOption::pink:
        return QStringLiteral("Rosa");
    }
    // Reached only by a value outside the named options; it falls back to the same colour
    // checkedAccent uses when nothing is stored.
    return QStringLiteral("Cyan");
}

std::optional<AccentColorOption> checkedAccent(const std::optional<QString>& stored)
{
    if (!stored)
        return AccentColorOption::cyan;
    return AccentColor::fromRawValue(*stored);
}

bool isPlayedUnderTenMinutes(const Game& game)
{
    constexpr qint64 tenMinutes = 600;
    // Opened once with 599 seconds gives true, 600 seconds gives false, and a game never opened
    // gives false whatever its time.
    return game.openCount.value_or(0) > 0 && game.totalPlayTimeSeconds.value_or(0) < tenMinutes;
}

bool hasGamesPlayedUnderTenMinutes(const QList<Game>& games)
{
    return std::any_of(games.cbegin(), games.cend(), isPlayedUnderTenMinutes);
}

} // namespace MenuBarRules
