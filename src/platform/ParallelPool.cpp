/*
 * Keeps, for each thread, a linked list of the pools whose tasks it is running, and aborts when
 * such a task is about to wait on its own pool. The list nodes live on the stack of runAsTaskOf,
 * so marking needs no lock.
 */
#include "platform/ParallelPool.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The marks of the calling thread, innermost first.
struct Mark {
    const QThreadPool* pool;
    const Mark* outer;
};

thread_local const Mark* innermost = nullptr;

} // namespace

QThreadPool& ParallelPool::shared()
{
    static QThreadPool pool;
    return pool;
}

bool ParallelPool::runsTaskOf(const QThreadPool& pool)
{
    for (const Mark* mark = innermost; mark; mark = mark->outer)
        if (mark->pool == &pool)
            return true;
    return false;
}

void ParallelPool::runAsTaskOf(const QThreadPool& pool, const std::function<void()>& task)
{
    const Mark mark{&pool, innermost};
    innermost = &mark;
    // Unmarks in a destructor, so a task that throws does not leave innermost pointing into a dead
    // stack frame.
    struct Restore {
        const Mark* outer;
        ~Restore() { innermost = outer; }
    } restore{mark.outer};
    task();
}

void ParallelPool::start(QThreadPool& pool, std::function<void()> task)
{
    pool.start([&pool, task = std::move(task)] { runAsTaskOf(pool, task); });
}

void ParallelPool::refuseWaitFromOwnTask(const QThreadPool& pool, const char* what)
{
    if (!checksWaits || !runsTaskOf(pool))
        return;
    std::fprintf(stderr,
                 "A task of a thread pool waits for %s of its own pool: the wait holds a thread the "
                 "work may need and may never end. Run the work through ParallelRun, or wait "
                 "without blocking.\n",
                 what);
    std::abort();
}
