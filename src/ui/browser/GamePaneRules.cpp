/*
 * Answers the game pane's questions as free functions that keep no state: which ROM and core to
 * use under a chosen system, what a launch request carries, and which row a controller or key
 * press leads to. Callers such as GamePaneState pass in the game or the row count and act on the
 * result themselves.
 */
#include "ui/browser/GamePaneRules.h"

#include "ui/browser/LibrarySearchIndex.h"

#include <QUuid>

namespace GamePaneRules {

bool romBelongsToConsole(const QString& romPath, ConsoleType console)
{
    // Systems are bits in a mask, so a folder name shared by several systems passes for each of
    // them.
    return (LibrarySearchIndex::systemsOfPath(romPath) & LibrarySearchIndex::bit(console)) != 0;
}

ROMAndCore romAndCoreForCurrentConsole(const Game& game, const std::optional<ConsoleType>& console)
{
    const ROMAndCore own{game.rom, game.core};
    if (!console || romBelongsToConsole(game.rom, *console))
        return own;
    // Variants are tried in list order, so the first that fits wins even when others fit too.
    if (game.variants)
        for (const GameVariant& variant : *game.variants)
            if (romBelongsToConsole(variant.rom, *console))
                return {variant.rom, variant.core};
    return own;
}

QVariantMap launchPayload(const Game& game, const std::optional<ConsoleType>& console)
{
    const ROMAndCore chosen = romAndCoreForCurrentConsole(game, console);
    return {
        {QStringLiteral("rom"), chosen.rom},
        {QStringLiteral("core"), chosen.core},
        {QStringLiteral("gameID"), QVariant::fromValue(game.id)},
    };
}

std::optional<qsizetype> controllerRow(qsizetype count, std::optional<qsizetype> current,
                                       GameControllerManager::Direction direction)
{
    if (count <= 0)
        return std::nullopt;
    // A missing or stale row counts as 0: of 5 rows with none selected, down gives 1, and from row
    // 4 it stays at 4.
    const qsizetype row = current && *current >= 0 && *current < count ? *current : 0;
    switch (direction) {
    case GameControllerManager::Direction::down:
        return std::min(row + 1, count - 1);
    case GameControllerManager::Direction::up:
        return std::max<qsizetype>(row - 1, 0);
    case GameControllerManager::Direction::left:
    case GameControllerManager::Direction::right:
        break;
    }
    return std::nullopt;
}

std::optional<qsizetype> jumpRow(qsizetype count, std::optional<qsizetype> current, NavigationKeys::Jump jump,
                                 qsizetype pageRows)
{
    if (count <= 0)
        return std::nullopt;
    const qsizetype row = current && *current >= 0 && *current < count ? *current : 0;
    const qsizetype page = std::max<qsizetype>(pageRows, 1);
    switch (jump) {
    case NavigationKeys::Jump::pageUp:
        return std::max<qsizetype>(row - page, 0);
    case NavigationKeys::Jump::pageDown:
        // Of 10 rows with 4 to a page, row 7 goes to min(11, 9) = 9.
        return std::min(row + page, count - 1);
    case NavigationKeys::Jump::home:
        return 0;
    case NavigationKeys::Jump::end:
        return count - 1;
    }
    return std::nullopt;
}

std::pair<QString, QString> selectPrompt(const std::optional<ConsoleType>& console)
{
    // An empty optional equals no system, so it falls through to the general prompt.
    if (console == ConsoleType::neogeo)
        return {QStringLiteral("select_neogeo_game"), QStringLiteral("Select a Neo Geo game")};
    if (console == ConsoleType::neogeocd)
        return {QStringLiteral("select_neogeocd_game"), QStringLiteral("Select a Neo Geo CD game")};
    return {QStringLiteral("select_game"), QStringLiteral("Select a game")};
}

} // namespace GamePaneRules
