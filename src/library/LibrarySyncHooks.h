#pragma once

#include "core/Game.h"

#include <QList>

#include <functional>

// The calls the library manager makes into the favorites and statistics sync.
// The standard hooks call the real sync front ends; tests pass recorders.
struct LibrarySyncHooks {
    std::function<void(bool favorite, const Game& game)> setFavorite;
    std::function<void()> flushFavorites;
    std::function<void()> flushStats;
    std::function<void(const QList<Game>& games)> clearStats;
    std::function<QList<Game>(const QList<Game>& games)> reconcileStats;
    std::function<QList<Game>(const QList<Game>& games)> reconcileFavorites;

    static LibrarySyncHooks standard();
    // Hooks that record nothing and return lists unchanged.
    static LibrarySyncHooks none();
};
