#pragma once

#include "core/Game.h"
#include "sync/FavoritesStore.h"
#include "sync/SyncFileState.h"

#include <QList>
#include <QSet>

// How the library's favorite flags and the shared favorites store are brought into line.
namespace FavoritesSyncLogic {

struct Result {
    QList<Game> games;        // same order, every `favorite` set
    QSet<QString> contribute; // local favorite keys the store lacks
};

// Once this machine has reconciled before (`bootstrapped`) and the store is valid, the store
// alone decides; otherwise the local favorites join the store's set and are contributed. Works
// on the list in place: only a game whose flag changes is written to (a shared list is copied
// then, once). `keys`: the games' sync keys (SyncKeyList::of), or empty to work them out here.
Result reconcile(QList<Game> games, const FavoritesStore& store, SyncFileStateKind state, bool bootstrapped,
                 const QStringList& keys = {});

} // namespace FavoritesSyncLogic
