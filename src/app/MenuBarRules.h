#pragma once

#include "core/AccentColorOption.h"
#include "core/Game.h"

#include <QList>
#include <QString>

#include <optional>

// What the menus show that is decided rather than looked up.
namespace MenuBarRules {

// A title as a menu shows it: an "&" is a character, not a mnemonic that would take an Alt shortcut.
QString menuText(QString text);
// The accent colour's title, the same in every language.
QString accentTitle(AccentColorOption option);
// The accent item to check for the stored raw value: cyan when nothing is stored, none for a
// value no colour has.
std::optional<AccentColorOption> checkedAccent(const std::optional<QString>& stored);
// A game opened at least once and played for under ten minutes (no play time counts as none).
bool isPlayedUnderTenMinutes(const Game& game);
bool hasGamesPlayedUnderTenMinutes(const QList<Game>& games);

} // namespace MenuBarRules
