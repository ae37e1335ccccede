#pragma once

#include "sync/FavoritesStore.h"

#include <QList>
#include <QString>

#include <utility>

// How favorites documents written by different devices (and by older builds) make one view.
namespace FavoritesMerge {

// Two versions of one device's document: per key the later mark, and the keys without a mark
// of either version.
FavoritesStore combine(const FavoritesStore& a, const FavoritesStore& b);

// The favorites every library is shown. Per key the latest dated mark of any device decides
// (on equal times the larger device id); a key no device marked is a favorite when any device
// document or any undated document (older builds' files) lists it.
FavoritesStore view(const QList<std::pair<QString, FavoritesStore>>& devices,
                    const QList<FavoritesStore>& undated);

} // namespace FavoritesMerge
