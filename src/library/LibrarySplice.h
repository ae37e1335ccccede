#pragma once

#include "core/Game.h"
#include "library/GameListChange.h"

#include <QList>

#include <memory>
#include <optional>

// A list made from another as an edit of it: the games at `dropped` leave it and the games of
// `inserted` come in at `at`; every other game stays as it is, in its order. A small change of
// a large list is made and installed without copying, moving or judging every game.
struct LibrarySplice {
    QList<qsizetype> dropped; // ascending positions in the list edited
    QList<Game> inserted;
    QList<qsizetype> at; // of `inserted`, ascending positions in the list made

    // Memory for the list made, already mapped; no game lives there yet.
    struct Room {
        QTypedArrayData<Game>* header = nullptr;
        Game* games = nullptr;
        qsizetype capacity = 0;
        ~Room();
    };
    std::shared_ptr<Room> room = nullptr;

    // Whether the list made is the list edited: nothing dropped, nothing inserted.
    bool changesNothing() const { return dropped.isEmpty() && inserted.isEmpty(); }

    // Takes room for the list made from a list of `size` games and maps its pages, side by side:
    // on a worker, so that `applyInPlace` only copies bytes there.
    void prepareRoom(qsizetype size);
    // The list made from `from`, which stays as it is, as is the splice: every game is copied
    // into its place, in parts side by side.
    QList<Game> appliedTo(const QList<Game>& from) const;
    // Makes the list from `games`, which must hold its list alone: the games are relocated into
    // the room made ready, else only the games from the first place the edit concerns move where
    // they stand. The inserted games are moved in when only this splice holds them. Returns the
    // dropped games, and the list the games were relocated out of.
    struct LetGo {
        QList<Game> dropped;
        QList<Game> emptied;
    };
    LetGo applyInPlace(QList<Game>& games);
    // What the edit changes in `from`, as GameListChange::between tells it of the two lists.
    // Nothing when an id would repeat: in `from`, among the games of the list made, or among the
    // variants of an inserted game.
    std::optional<GameListChange> changeOf(const QList<Game>& from) const;

  private:
    LetGo relocatedInto(QList<Game>& games, qsizetype total);
};
