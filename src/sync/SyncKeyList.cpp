/*
 * Computes keys by index into a list sized up front, so the result keeps the order of the games
 * however the blocks are timed.
 */
#include "sync/SyncKeyList.h"

#include "core/ParallelBlocks.h"
#include "core/TextFolding.h"

#include <QHash>

QStringList SyncKeyList::of(const QList<Game>& games)
{
    QStringList keys(games.size());
    // Non-const data() detaches the list once, here, so the blocks write through a plain pointer.
    QString* out = keys.data();
    ParallelBlocks::run(games.size(), [&games, out](qsizetype begin, qsizetype end) {
        // A library holds a few dozen systems: each is normalised once per block.
        QHash<QString, QString> systems;
        for (qsizetype i = begin; i < end; ++i) {
            const Game& game = games[i];
            auto system = systems.constFind(game.system);
            if (system == systems.constEnd())
                system = systems.insert(game.system, TextFolding::foldedKey(game.system));
            out[i] = game.statsSyncKey(*system);
        }
    });
    return keys;
}
