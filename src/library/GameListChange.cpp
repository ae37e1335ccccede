#include "library/GameListChange.h"

#include "library/GameFields.h"

#include <QHash>
#include <QVarLengthArray>

namespace {

using Positions = QVarLengthArray<qsizetype, 1>;

// Every field, and the variants' ids too (the field table compares variants without them).
bool sameRecord(const Game& a, const Game& b)
{
    if (GameFields::anyDiffers(a, b))
        return false;
    const QList<GameVariant> left = a.variants.value_or(QList<GameVariant>());
    const QList<GameVariant> right = b.variants.value_or(QList<GameVariant>());
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (left[i].id != right[i].id)
            return false;
    }
    return true;
}

QHash<QUuid, Positions> positionsById(const QList<Game>& games)
{
    QHash<QUuid, Positions> positions;
    positions.reserve(games.size());
    for (qsizetype i = 0; i < games.size(); ++i)
        positions[games[i].id].append(i);
    return positions;
}

} // namespace

GameListChange GameListChange::between(const QList<Game>& before, const QList<Game>& after)
{
    const QHash<QUuid, Positions> was = positionsById(before);
    const QHash<QUuid, Positions> is = positionsById(after);
    GameListChange change;
    QList<QUuid> keptInNewOrder;
    for (qsizetype i = 0; i < after.size(); ++i) {
        const QUuid& id = after[i].id;
        const Positions& now = *is.constFind(id);
        if (now.first() != i)
            continue;
        const auto old = was.constFind(id);
        if (old == was.constEnd()) {
            change.added.append(id);
            continue;
        }
        keptInNewOrder.append(id);
        bool differs = old->size() != now.size();
        for (qsizetype k = 0; !differs && k < now.size(); ++k)
            differs = !sameRecord(before[(*old)[k]], after[now[k]]);
        if (differs)
            change.changed.append(id);
    }
    QList<QUuid> keptInOldOrder;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QUuid& id = before[i].id;
        if (was.constFind(id)->first() != i)
            continue;
        if (is.contains(id))
            keptInOldOrder.append(id);
        else
            change.removed.append(id);
    }
    change.reordered = keptInNewOrder != keptInOldOrder;
    return change;
}

GameListChange GameListChange::ofGame(const Game& before, const Game& after)
{
    GameListChange change;
    if (!sameRecord(before, after))
        change.changed.append(after.id);
    return change;
}
