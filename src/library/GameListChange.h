#pragma once

#include "core/Game.h"

#include <QList>
#include <QUuid>

// Which games one change of the library list added, removed or changed, by id, so a view can
// update the rows concerned instead of rebuilding all of them.
struct GameListChange {
    QList<QUuid> added;     // in the new list's order
    QList<QUuid> removed;   // in the old list's order
    QList<QUuid> changed;   // same id, some field differs; in the new list's order
    bool reordered = false; // the games in both lists stand in another order

    bool isEmpty() const { return added.isEmpty() && removed.isEmpty() && changed.isEmpty() && !reordered; }

    // Games are matched by id; a repeated id matches its occurrences in turn, and a different
    // number of them counts as a change of that id.
    static GameListChange between(const QList<Game>& before, const QList<Game>& after);
    // The same change, judging only the games at the ascending positions `rebuilt` of `after`:
    // every other game of `after` is to be a game of `before` as it is, in `before`'s order.
    // Where the lists do not fit that (another order, a repeated or rewritten id), all games
    // are compared as `between` does.
    static GameListChange betweenRebuilt(const QList<Game>& before, const QList<Game>& after,
                                         const QList<qsizetype>& rebuilt);
    // One game edited in place (same id): its id when the record differs, else nothing.
    static GameListChange ofGame(const Game& before, const Game& after);
};
