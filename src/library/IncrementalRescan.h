#pragma once

#include "core/Game.h"
#include "library/GameListChange.h"
#include "library/LibrarySplice.h"
#include "scanning/ScannedGames.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The rescan in proportion to the change. A scanned game that is its library record unchanged
// (same file, same id), already in normal form and already enriched comes out of the merge, the
// prune and the normal form as it is; only the rest goes through them, and the result is spliced
// into the kept games at the place the whole pipeline would give it.
//
// Places: the whole pipeline merges into "every scanned game in scan order, then every unmatched
// library game in library order"; a game's place is its index in that list. Games of equal title
// keep the order of their places.
namespace IncrementalRescan {

// The record as the rescan's merge and normal form leave it: its own ROM among its variants,
// once; counters and flags present; the developer without surrounding blanks.
bool isSettled(const Game& game);

struct Split {
    // Per library game: the scanned game it is kept as (its place), or -1.
    QList<qsizetype> placeOfLibrary;
    // Per scanned game: kept as its library record.
    std::vector<bool> keptScanned;
    qsizetype keptCount = 0;
};

// The library's records by ROM path: the index of the one record naming it, -1 when several do.
using RecordsByRom = QHash<QString, qsizetype>;
RecordsByRom recordsByRom(const QList<Game>& library);

// Which scanned games are kept as they are: unchanged settled library records, with a ROM no
// other library record names, that `recordEnriched` and then `folderEnriched` accept (together:
// enriching the record again would change nothing). `byRom` is `recordsByRom(library)`.
// `recordEnriched` is asked from several threads at once. `folderEnriched` is asked on the
// calling thread once per folder (the ROM path up to its last slash), with the folder's first
// candidate in scan order, and its answer holds for the folder's other games.
Split split(const ScannedGames& scanned, const QList<Game>& library, const RecordsByRom& byRom,
            const std::function<bool(const Game&)>& recordEnriched,
            const std::function<bool(const Game&)>& folderEnriched);

struct Assembled {
    // The list as an edit of the library, when the kept games stay in its order and no id
    // repeats: the kept games stay, the others leave, and the records made from `touched` come
    // in. `change`: what that does to the library's list.
    std::optional<LibrarySplice> splice;
    GameListChange change;
    // Otherwise the whole list, and the indices in it of the records made from `touched`.
    QList<Game> games;
    QList<qsizetype> rebuilt;

    // The records made from `touched`, in the list's order.
    template <typename Visit> void forEachRebuilt(Visit visit) const
    {
        if (splice) {
            for (const Game& game : splice->inserted)
                visit(game);
            return;
        }
        for (const qsizetype i : rebuilt)
            visit(games[i]);
    }
};

// The library's normal form: the kept games of `library` and the merged and pruned rest
// (`touched`, with ascending `places`). Kept games whose canonical key a touched game shares
// are merged with it again. Sorted by title, equal titles by place; ids unique. The touched
// games are moved when no other list shares them.
Assembled assemble(const QList<Game>& library, const Split& split, QList<Game> touched,
                   const QList<qsizetype>& places);

} // namespace IncrementalRescan
