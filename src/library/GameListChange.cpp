#include "library/GameListChange.h"

#include "library/GameFields.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <vector>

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

// Whether the variants carry the same ids: the one thing normalising a list may rewrite in a
// game it otherwise keeps as it is, besides the game's own id.
bool sameVariantIds(const Game& a, const Game& b)
{
    if (a.variants.has_value() != b.variants.has_value())
        return false;
    if (!a.variants || a.variants->constData() == b.variants->constData())
        return !a.variants || a.variants->size() == b.variants->size();
    if (a.variants->size() != b.variants->size())
        return false;
    for (qsizetype i = 0; i < a.variants->size(); ++i) {
        if ((*a.variants)[i].id != (*b.variants)[i].id)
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
    // The usual install, the same games in the same order and no field changed, is told by one
    // pass over both lists; any difference is judged in full below.
    if (before.size() == after.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < after.size(); ++i)
            same = before[i].id == after[i].id && sameRecord(before[i], after[i]);
        if (same)
            return {};
    }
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

GameListChange GameListChange::betweenRebuilt(const QList<Game>& before, const QList<Game>& after,
                                              const QList<qsizetype>& rebuilt)
{
    for (qsizetype r = 0; r < rebuilt.size(); ++r) {
        if (rebuilt[r] < 0 || rebuilt[r] >= after.size() || (r > 0 && rebuilt[r] <= rebuilt[r - 1]))
            return between(before, after);
    }
    // The kept games are found in `before` by walking both lists once; the games of `before`
    // passed over are gone, or stand again among the rebuilt ones.
    std::vector<qsizetype> keptFrom(size_t(after.size()), -1);
    QList<qsizetype> passedOver;
    qsizetype b = 0;
    for (qsizetype a = 0, r = 0; a < after.size(); ++a) {
        if (r < rebuilt.size() && rebuilt[r] == a) {
            ++r;
            continue;
        }
        const QUuid& id = after[a].id;
        while (b < before.size() && before[b].id != id)
            passedOver.append(b++);
        if (b == before.size() || !sameVariantIds(before[b], after[a]))
            return between(before, after);
        keptFrom[size_t(a)] = b++;
    }
    for (; b < before.size(); ++b)
        passedOver.append(b);

    // Ids seen once among the passed-over and once among the rebuilt games, and never among the
    // kept ones, pair up one to one; anything else takes the full compare.
    QHash<QUuid, qsizetype> passedOverAt;
    passedOverAt.reserve(passedOver.size());
    for (const qsizetype at : std::as_const(passedOver)) {
        if (passedOverAt.contains(before[at].id))
            return between(before, after);
        passedOverAt.insert(before[at].id, at);
    }
    QSet<QUuid> rebuiltIds;
    rebuiltIds.reserve(rebuilt.size());
    for (const qsizetype at : rebuilt) {
        if (rebuiltIds.contains(after[at].id))
            return between(before, after);
        rebuiltIds.insert(after[at].id);
    }
    if (!passedOverAt.isEmpty() || !rebuiltIds.isEmpty()) {
        for (qsizetype a = 0; a < after.size(); ++a) {
            if (keptFrom[size_t(a)] >= 0 &&
                (passedOverAt.contains(after[a].id) || rebuiltIds.contains(after[a].id)))
                return between(before, after);
        }
    }

    GameListChange change;
    QSet<qsizetype> matched;
    qsizetype lastFrom = -1;
    for (qsizetype a = 0; a < after.size(); ++a) {
        qsizetype from = keptFrom[size_t(a)];
        if (from < 0) {
            const auto old = passedOverAt.constFind(after[a].id);
            if (old == passedOverAt.constEnd()) {
                change.added.append(after[a].id);
                continue;
            }
            from = *old;
            matched.insert(from);
            if (!sameRecord(before[from], after[a]))
                change.changed.append(after[a].id);
        }
        // A rebuilt game that moved among the others: the full compare judges the order.
        if (from < lastFrom)
            return between(before, after);
        lastFrom = from;
    }
    for (const qsizetype at : std::as_const(passedOver)) {
        if (!matched.contains(at))
            change.removed.append(before[at].id);
    }
    return change;
}

GameListChange GameListChange::ofGame(const Game& before, const Game& after)
{
    GameListChange change;
    if (!sameRecord(before, after))
        change.changed.append(after.id);
    return change;
}
