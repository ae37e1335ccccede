#pragma once

#include "core/Game.h"

#include <QList>
#include <QStringList>

// The sync key of every game of a list, in its order: worked out once per reconcile and shared
// by the statistics and the favorites (a game's key depends only on its system, titles and ROM).
namespace SyncKeyList {
QStringList of(const QList<Game>& games);
} // namespace SyncKeyList
