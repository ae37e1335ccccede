#pragma once

#include "core/ConsoleType.h"
#include "core/Game.h"
#include "ui/input/GameControllerManager.h"
#include "ui/input/NavigationKeys.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The rules of the browser's centre pane and of the controller and the keys in the game list.
namespace GamePaneRules {

struct ROMAndCore {
    QString rom;
    QString core;
    bool operator==(const ROMAndCore&) const = default;
};

// Whether a ROM's folder stands for the system: its name or an alias, ignoring letter case,
// blanks and hyphens; the rule that lists a game under a system.
bool romBelongsToConsole(const QString& romPath, ConsoleType console);

// The ROM and core launched and shown for a game under the chosen system: the game's own when
// its ROM belongs to the system (or no system is chosen), else the first variant that does,
// else the game's own.
ROMAndCore romAndCoreForCurrentConsole(const Game& game, const std::optional<ConsoleType>& console);

// The payload of the launch request: "rom", "core" and "gameID" (a QUuid), nothing else.
QVariantMap launchPayload(const Game& game, const std::optional<ConsoleType>& console);

// The row a controller direction selects in a list of `count` rows; `current` is the selected
// row (nullopt when none or not listed, counted as the first). Nullopt: the selection stays.
std::optional<qsizetype> controllerRow(qsizetype count, std::optional<qsizetype> current,
                                       GameControllerManager::Direction direction);

// The row a key's jump selects in a list of `count` rows of which `pageRows` show whole at a
// time; `current` counts as for the controller. A page moves by the rows shown, at least one.
std::optional<qsizetype> jumpRow(qsizetype count, std::optional<qsizetype> current, NavigationKeys::Jump jump,
                                 qsizetype pageRows);

// The centre pane's prompt key and built-in text without a selection.
std::pair<QString, QString> selectPrompt(const std::optional<ConsoleType>& console);

} // namespace GamePaneRules
