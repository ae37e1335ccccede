#include "sync/SyncKeyList.h"

#include "core/TextFolding.h"

#include <QHash>

QStringList SyncKeyList::of(const QList<Game>& games)
{
    // A library holds a few dozen systems: each is normalised once.
    QHash<QString, QString> systems;
    QStringList keys;
    keys.reserve(games.size());
    for (const Game& game : games) {
        auto system = systems.constFind(game.system);
        if (system == systems.constEnd())
            system = systems.insert(game.system, TextFolding::foldedKey(game.system));
        keys.append(game.statsSyncKey(*system));
    }
    return keys;
}
