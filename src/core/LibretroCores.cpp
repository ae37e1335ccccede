/*
 * Finds a core's override folder by exact, case-sensitive name; a core listed without game
 * overrides, such as "mupen64plus_next", gives nullopt just as an unknown name does.
 */
#include "core/LibretroCores.h"

namespace LibretroCores {

std::optional<QString> gameOverrideFolder(const QString& name)
{
    for (const Core& core : table) {
        if (core.gameOverrides &&
            name == QLatin1String(core.name.data(), static_cast<qsizetype>(core.name.size())))
            return QString::fromLatin1(core.configFolder.data(),
                                       static_cast<qsizetype>(core.configFolder.size()));
    }
    return std::nullopt;
}

} // namespace LibretroCores
