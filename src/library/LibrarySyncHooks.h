#pragma once

#include "core/Game.h"

#include <QFuture>
#include <QList>
#include <QThreadPool>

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
    // An edit gave the game another sync key: its favorite mark and statistics go to the new key;
    // `keepOld`: another game still has the old key, which keeps them too.
    std::function<void(const Game& before, const Game& after, bool keepOld)> moveKey =
        [](const Game&, const Game&, bool) {};
    // The games' favorite flags recorded as the user's own marks, where the shared ones differ.
    std::function<void(const QList<Game>& games)> setFavorites = [](const QList<Game>&) {};

    // `reconcileStats` then `reconcileFavorites` in steps, for lists too long to bring into line
    // on the GUI thread: `prepare` starts them (GUI thread); `read` reads the shared state from
    // the disk (any thread); `take` takes what it found in with this run's own changes (GUI
    // thread, after `read`); `apply` brings a list into line (pure, any thread; it changes the
    // list it is given in place, so a list handed over is not copied); `finish` records what the
    // list contributed (GUI thread). Empty `read` and `take`: nothing to read.
    // An empty `apply`: the one-step hooks have to do it.
    struct Reconciliation {
        std::function<void()> read;
        std::function<void()> take;
        std::function<QList<Game>(QList<Game> games)> apply;
        std::function<void()> finish;

        // `read` on `pool`; a finished future when there is nothing to read.
        QFuture<void> startReading(QThreadPool& pool) const;
        void takeRead() const
        {
            if (take)
                take();
        }
    };
    std::function<Reconciliation()> prepareReconcile = [] { return Reconciliation{}; };

    // `clearStats` in steps, for lists too long for the GUI thread: `prepareClear` starts it (GUI
    // thread); `run` reads, works out and writes the clear (any thread); `finish` takes it in (GUI
    // thread, after `run`). An empty `run`: the one-step hook has to do it.
    struct Clearing {
        std::function<void()> run;
        std::function<void()> finish;
    };
    // `makeGames` makes the games to clear; `run` calls it on its thread.
    using GamesMaker = std::function<QList<Game>()>;
    std::function<Clearing(GamesMaker makeGames)> prepareClear = [](GamesMaker) { return Clearing{}; };

    static LibrarySyncHooks standard();
    // Hooks that record nothing and return lists unchanged.
    static LibrarySyncHooks none();
};
