#include "scraper/SystemCategory.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array discSystems{20, 22, 23, 57, 130};
constexpr std::array arcadeSystems{56, 70, 75, 142, 143, 230};
constexpr int amigaSystem = 64;

} // namespace

SystemCategory categorize(int systemID)
{
    if (std::ranges::find(discSystems, systemID) != discSystems.end())
        return SystemCategory::discBased;
    if (std::ranges::find(arcadeSystems, systemID) != arcadeSystems.end())
        return SystemCategory::arcade;
    if (systemID == amigaSystem)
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
        break;
    }
    return QStringLiteral("discBased");
}
