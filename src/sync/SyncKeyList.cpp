#include "sync/SyncKeyList.h"

#include "core/TextFolding.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

QStringList SyncKeyList::of(const QList<Game>& games)
{
    constexpr qsizetype kBlock = 2048;
    QStringList keys(games.size());
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < games.size(); start += kBlock)
        starts.push_back(start);
    QString* out = keys.data();
    const auto keyBlock = [&games, out](qsizetype start) {
        // A library holds a few dozen systems: each is normalised once per block.
        QHash<QString, QString> systems;
        const qsizetype end = std::min(start + kBlock, games.size());
        for (qsizetype i = start; i < end; ++i) {
            const Game& game = games[i];
            auto system = systems.constFind(game.system);
            if (system == systems.constEnd())
                system = systems.insert(game.system, TextFolding::foldedKey(game.system));
            out[i] = game.statsSyncKey(*system);
        }
    };
    // One block needs no other thread.
    if (starts.size() <= 1)
        std::for_each(starts.begin(), starts.end(), keyBlock);
    else
        QtConcurrent::blockingMap(starts, keyBlock);
    return keys;
}
