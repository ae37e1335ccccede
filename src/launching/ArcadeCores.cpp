/*
 * Tests a system name against the arcade id, and a core value against the choices table, where
 * letter case must match.
 */
#include "launching/ArcadeCores.h"

#include "core/SystemTable.h"

namespace ArcadeCores {

bool isArcadeSystem(const QString& systemText)
{
    return systemText.contains(SystemTable::of(ConsoleType::arcade).id, Qt::CaseInsensitive);
}

bool isChoice(const QString& value)
{
    for (const Choice& choice : choices)
        if (value == QLatin1String(choice.value))
            return true;
    return false;
}

} // namespace ArcadeCores
