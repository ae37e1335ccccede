#pragma once

#include <QFuture>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The threads the program's long parallel passes run on: blocks of a long list, parts of a
// large file, walks of the ROM folders. Qt's painter cuts large fills into parts on the global
// pool and waits for them on the GUI thread, so a pass that held every global thread would hold
// up the window's drawing until it ended; the global pool is left to short tasks.
//
// A task started through `start` or made by `marked` marks its thread as one of its pool's while
// it runs, so that a wait for work of that pool made there is caught: such a wait holds one of the
// threads the work needs, and never ends once every thread of the pool waits so.
namespace ParallelPool {

QThreadPool& shared();

// Whether waits on a pool from its own tasks end the program (debug and sanitizer builds).
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool checksWaits = true;
#else
inline constexpr bool checksWaits = false;
#endif

// True on a thread running a marked task of `pool`, at any depth (a wait may run a queued task of
// another pool in place).
bool runsTaskOf(const QThreadPool& pool);

// Runs `task` with the calling thread marked as running a task of `pool`.
void runAsTaskOf(const QThreadPool& pool, const std::function<void()>& task);

// `work` as a task of `pool`: the same call, made with the mark.
template <typename Work> auto marked(const QThreadPool& pool, Work work)
{
    return [&pool, work = std::move(work)]() mutable {
        using Result = decltype(work());
        if constexpr (std::is_void_v<Result>) {
            runAsTaskOf(pool, [&work] { work(); });
        } else {
            std::optional<Result> result;
            runAsTaskOf(pool, [&work, &result] { result.emplace(work()); });
            return std::move(*result);
        }
    };
}

// Starts `task` on `pool`, marked.
void start(QThreadPool& pool, std::function<void()> task);

// Called before a wait for work of `pool`: where waits are checked, a marked task of `pool` making
// it ends the program with a message naming `what`.
void refuseWaitFromOwnTask(const QThreadPool& pool, const char* what);

// Waits for `future`, work of `pool`, refused from `pool`'s own tasks as above.
template <typename T> void waitFor(const QThreadPool& pool, QFuture<T> future)
{
    refuseWaitFromOwnTask(pool, "a future");
    future.waitForFinished();
}

} // namespace ParallelPool
