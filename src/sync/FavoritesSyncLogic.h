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
// alone decides; otherwise the local favorites join the store's set and are contributed.
Result reconcile(const QList<Game>& games, const FavoritesStore& store, SyncFileStateKind state,
                 bool bootstrapped);

} // namespace FavoritesSyncLogic
