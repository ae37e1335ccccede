#pragma once

#include "core/Game.h"
#include "library/LibrarySplice.h"

#include <QList>

#include <functional>
#include <optional>

// Three-way commit of a rescan: the user keeps working while the scan runs, and the
// edits made meanwhile must survive the scan's result.
namespace LibraryRescanCommit {

// `baseline`: the library when the scan started; `result`: the scan's merged,
// pruned and normalised list; `current`: the library now. Returns `result` with
// every field the user changed since the baseline carried in (a game added
// during the scan replaces the result game with its id or ROM path whole), then
// the added or edited games that have no counterpart in `result`, in `current` order.
QList<Game> reconcile(const QList<Game>& baseline, const QList<Game>& result, const QList<Game>& current);

// What a commit installs: the list, and when it is `processed` as it is, the positions of the
// games the scan rebuilt; the others are games of the baseline as they are, in its order.
struct Commit {
    QList<Game> games;
    std::optional<QList<qsizetype>> rebuilt;
};

// The list a rescan commits, made from the library `current` at commit time: `processed` (in
// normal form) as it is when nothing was edited since `baseline`, with `rebuilt` (the ascending
// positions in `processed` of the games not kept from `baseline` as they are, when known), else
// with the edits reconciled in and normalised again. Pure; runs off the GUI thread.
std::function<Commit(const QList<Game>& current)> committer(QList<Game> baseline, QList<Game> processed,
                                                            std::optional<QList<qsizetype>> rebuilt = {});
// The same for a processed list made as an edit of `baseline`: the games it inserts are the
// rebuilt ones.
std::function<Commit(const QList<Game>& current)> committer(QList<Game> baseline, LibrarySplice processed);

} // namespace LibraryRescanCommit
