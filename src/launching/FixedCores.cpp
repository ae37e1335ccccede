/*
 * Finds a fixed core by looking for a system's core words, taken from SystemTable, inside the
 * lower-cased system name.
 */
#include "launching/FixedCores.h"

#include "core/SystemTable.h"

#include <algorithm>

namespace FixedCores {

std::optional<QString> forSystem(const QString& system)
{
    struct Row {
        ConsoleType::Value type;
        const char* core;
    };
    // The first row whose system's core words the name contains wins.
    static constexpr Row rows[] = {
        {ConsoleType::segacd, "genesis_plus_gx"},
        {ConsoleType::psx, "pcsx_rearmed"},
        {ConsoleType::saturn, "mednafen_saturn"},
    };
    // Only the name is lowered here, so a core word matches only if the table holds it in lower
    // case.
    const QString lower = system.toLower();
    for (const Row& row : rows) {
        const QStringList& words = SystemTable::of(row.type).coreWords;
        if (std::any_of(words.cbegin(), words.cend(),
                        [&](const QString& word) { return lower.contains(word); }))
            return QString::fromLatin1(row.core);
    }
    return std::nullopt;
}

} // namespace FixedCores
