#include "platform/ParallelRun.h"

#include "platform/ParallelPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// What the caller and its helpers share. Helpers keep it alive, so one that a pool starts after
// the call has ended finds it closed and leaves at once.
struct Shared {
    std::atomic<qsizetype> next = 0; // the first item not yet handed out
    qsizetype count = 0;
    qsizetype grain = 1;
    const std::function<void(qsizetype, qsizetype)>* work = nullptr; // valid while not closed

    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;     // helpers that began and have not ended
    bool closed = false; // the caller has taken or handed out every item
    std::exception_ptr failure;

    void fail(std::exception_ptr error)
    {
        next.store(count);
        std::lock_guard lock(mutex);
        if (!failure)
            failure = std::move(error);
        changed.notify_all();
    }

    // Runs ranges until none is left or one failed.
    void drain()
    {
        for (;;) {
            const qsizetype begin = next.fetch_add(grain);
            if (begin >= count)
                return;
            try {
                (*work)(begin, std::min(begin + grain, count));
            } catch (...) {
                fail(std::current_exception());
                return;
            }
        }
    }

    bool begin()
    {
        std::lock_guard lock(mutex);
        if (closed)
            return false;
        ++running;
        return true;
    }

    void end()
    {
        std::lock_guard lock(mutex);
        --running;
        changed.notify_all();
    }

    // Refuses helpers that have not begun and waits for those that have; then throws a failure.
    void close()
    {
        std::unique_lock lock(mutex);
        closed = true;
        changed.wait(lock, [this] { return running == 0; });
        if (failure)
            std::rethrow_exception(failure);
    }
};

// Offers `task` to up to `wanted` threads of `pool`: at once where a thread is idle, queued
// otherwise, so that a thread freed during a long call still joins it. The caller never waits
// for a helper that has not begun; one that begins after the call leaves at once.
void offer(QThreadPool& pool, qsizetype wanted, const std::function<void()>& task)
{
    for (qsizetype i = 0; i < wanted; ++i)
        ParallelPool::start(pool, task);
}

std::shared_ptr<Shared> makeShared(qsizetype count, qsizetype grain,
                                   const std::function<void(qsizetype, qsizetype)>& work)
{
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->grain = grain;
    shared->work = &work;
    return shared;
}

} // namespace

void ParallelRun::ranges(QThreadPool& pool, qsizetype count,
                         const std::function<void(qsizetype, qsizetype)>& work, qsizetype grain)
{
    if (count <= 0)
        return;
    const qsizetype threads = std::max(pool.maxThreadCount(), 1);
    if (grain <= 0)
        grain = std::max<qsizetype>(count / ((threads + 1) * 4), 1);
    const qsizetype pieces = (count + grain - 1) / grain;
    if (pieces == 1) {
        work(0, count);
        return;
    }
    const std::shared_ptr<Shared> shared = makeShared(count, grain, work);
    offer(pool, std::min(pieces - 1, threads), [shared] {
        if (!shared->begin())
            return;
        shared->drain();
        shared->end();
    });
    shared->drain();
    shared->close();
}

void ParallelRun::inOrder(QThreadPool& pool, qsizetype count, const std::function<void(qsizetype)>& make,
                          const std::function<void(qsizetype)>& take, qsizetype aheadPerThread)
{
    if (count <= 0)
        return;
    std::vector<char> made(std::size_t(count), 0); // guarded by the shared mutex
    const qsizetype threads = std::max(pool.maxThreadCount(), 1);
    // Items are made at most this far ahead of the one taken: the made ones wait in memory.
    const qsizetype window = std::max<qsizetype>(aheadPerThread, 1) * threads;
    qsizetype taken = 0; // guarded by the shared mutex
    std::shared_ptr<Shared> shared;
    const std::function<void(qsizetype, qsizetype)> work = [&](qsizetype begin, qsizetype) {
        {
            // The item being taken is never held back: the caller only waits for items in the window.
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return begin < taken + window || shared->failure; });
            if (shared->failure)
                return;
        }
        make(begin);
        std::lock_guard lock(shared->mutex);
        made[std::size_t(begin)] = 1;
        shared->changed.notify_all();
    };
    shared = makeShared(count, 1, work);
    offer(pool, std::min(count - 1, threads), [shared] {
        if (!shared->begin())
            return;
        shared->drain();
        shared->end();
    });
    for (qsizetype awaited = 0; awaited < count; ++awaited) {
        for (;;) {
            {
                std::unique_lock lock(shared->mutex);
                if (made[std::size_t(awaited)] || shared->failure)
                    break;
            }
            // Make the next item here, within the window; once all are handed out, the awaited
            // one is being made.
            qsizetype begin = shared->next.load();
            while (begin < std::min(count, awaited + window) &&
                   !shared->next.compare_exchange_weak(begin, begin + 1)) {
            }
            if (begin < std::min(count, awaited + window)) {
                try {
                    work(begin, begin + 1);
                } catch (...) {
                    shared->fail(std::current_exception());
                }
                continue;
            }
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return made[std::size_t(awaited)] || shared->failure; });
            break;
        }
        bool failed = false;
        {
            std::lock_guard lock(shared->mutex);
            failed = bool(shared->failure);
        }
        if (failed)
            break;
        try {
            take(awaited);
        } catch (...) {
            shared->fail(std::current_exception());
            break;
        }
        std::lock_guard lock(shared->mutex);
        taken = awaited + 1;
        shared->changed.notify_all();
    }
    shared->close();
}
