/*
 * Sorts ScreenScraper system ids into lookup categories by comparing them with the ids the system
 * table holds for a few named consoles, and names the categories for logs.
 */
#include "scraper/SystemCategory.h"

#include "core/SystemTable.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array discSystems{ConsoleType::segacd, ConsoleType::saturn, ConsoleType::dreamcast,
                                 ConsoleType::psx, ConsoleType::amigacd32};
// neogeocd is listed here and not with the disc systems, so its games take the arcade lookup.
constexpr std::array arcadeSystems{ConsoleType::naomi, ConsoleType::neogeocd, ConsoleType::arcade,
                                   ConsoleType::neogeo, ConsoleType::naomi2};
constexpr int otherArcadeSystem = 143; // an arcade id with no system in the table

template <std::size_t size> bool isAmong(int systemID, const std::array<ConsoleType::Value, size>& systems)
{
    // The ids come from the table on each call, so the lists above hold no numbers of their own.
    return std::ranges::any_of(
        systems, [&](ConsoleType::Value type) { return SystemTable::of(type).screenScraperId == systemID; });
}

} // namespace

SystemCategory categorize(int systemID)
{
    if (isAmong(systemID, discSystems))
        return SystemCategory::discBased;
    if (isAmong(systemID, arcadeSystems) || systemID == otherArcadeSystem)
        return SystemCategory::arcade;
    if (systemID == SystemTable::of(ConsoleType::amiga).screenScraperId)
        return SystemCategory::amiga;
    return SystemCategory::consoleCart;
}

QString systemCategoryName(SystemCategory category)
{
    switch (category) {
    case SystemCategory::arcade:
        return QStringLiteral("arcade");
    case SystemCategory::consoleCart:
        return QStringLiteral("consoleCart");
    case SystemCategory::amiga:
        return QStringLiteral("amiga");
    case SystemCategory::discBased:
        // Leaves the switch for the return below it, which also gives the function a value on
        // every path.
        break;
    }
    return QStringLiteral("discBased");
}
