/*
 * Runs parallel loops on pools of one to eight threads and checks what callers build on: every
 * index visited once, results and takes in item order, a bounded lead of making over taking,
 * exceptions passed to the caller, and an end even when called from inside a busy pool. Loop
 * bodies may overlap in time, so what they share is atomic, split by index or guarded by a mutex.
 * The checks on totals come after the loop call has returned, when no body is running any more.
 */
#include "platform/ParallelRun.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

TEST(ParallelRun, VisitsEveryItemOnce)
{
    struct Case {
        qsizetype count;
        qsizetype grain;
        int threads;
    };
    // The counts sit around the grain: 2048 items at grain 2048 just fill one range, while 2049
    // leave a single item for a range beginning at 2048. Grain 0 names no size, so the check on
    // range starts is skipped for it.
    const Case cases[] = {{0, 0, 4},       {1, 0, 4},       {7, 3, 1},     {7, 3, 8},
                          {2048, 2048, 2}, {2049, 2048, 2}, {100000, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.count << " items, grain " << c.grain << ", " << c.threads << " threads");
        QThreadPool pool;
        pool.setMaxThreadCount(c.threads);
        // Atomics can be neither copied nor moved, so the vector gets its full size here and must
        // not grow later.
        std::vector<std::atomic<int>> visits(std::size_t(c.count));
        std::vector<qsizetype> begins;
        std::mutex lock;
        ParallelRun::ranges(
            pool, c.count,
            [&](qsizetype begin, qsizetype end) {
                {
                    // The lock covers just the shared list. The visits are counted outside it, so
                    // ranges can still run at the same time.
                    std::lock_guard guard(lock);
                    begins.push_back(begin);
                }
                for (qsizetype i = begin; i < end; ++i)
                    ++visits[std::size_t(i)];
            },
            c.grain);
        for (qsizetype i = 0; i < c.count; ++i)
            ASSERT_EQ(visits[std::size_t(i)].load(), 1) << "item " << i;
        if (c.grain > 0) {
            // Ranges may finish in any order, so only their starts are checked: 7 items at grain 3
            // may begin at 0, 3 or 6, but not at 2.
            for (const qsizetype begin : begins) {
                EXPECT_EQ(begin % c.grain, 0);
            }
        }
    }
}

TEST(ParallelRun, MappedAndInOrderKeepTheItemsOrder)
{
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        std::vector<int> items(5000);
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i] = int(i);
        // Every item has a different square, so a result stored in the wrong slot shows up in the
        // comparison below.
        const std::vector<long> squares = ParallelRun::mapped(pool, items, [](int v) { return long(v) * v; });
        ASSERT_EQ(squares.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(squares[i], long(i) * long(i));

        std::vector<std::atomic<bool>> made(300);
        std::vector<qsizetype> taken;
        ParallelRun::inOrder(
            pool, qsizetype(made.size()), [&](qsizetype i) { made[std::size_t(i)] = true; },
            [&](qsizetype i) {
                // Making may happen in any order, but an item must be made before it is taken. The
                // plain vector is appended to without a lock, which relies on takes not
                // overlapping.
                EXPECT_TRUE(made[std::size_t(i)].load());
                taken.push_back(i);
            });
        ASSERT_EQ(taken.size(), made.size());
        for (std::size_t i = 0; i < taken.size(); ++i)
            EXPECT_EQ(taken[i], qsizetype(i));
    }
}

// The made items wait in memory until taken: with the first take held until a window's worth
// is made, no item beyond the window is made before it is.
TEST(ParallelRun, InOrderMakesItemsOnlyAWindowAheadOfTheTaken)
{
    for (const auto& [threads, ahead] : {std::pair{1, 2}, {2, 2}, {8, 2}, {2, 16}, {8, 16}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, " << ahead << " ahead");
        const Watchdog watchdog;
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        const qsizetype count = 200;
        // The lead grows with the pool: 2 ahead on 2 threads gives 4, and 16 ahead on 8 threads
        // gives 128. All windows stay below the 200 items, so each limit could really be
        // overstepped.
        const qsizetype window = ahead * threads;
        std::mutex lock;
        std::condition_variable changed;
        qsizetype made = 0;
        qsizetype taken = 0;
        ParallelRun::inOrder(
            pool, count,
            [&](qsizetype i) {
                std::lock_guard guard(lock);
                // With a window of 4 and nothing taken, items 0 to 3 may be made; item 4 has to
                // wait until the first take is counted.
                EXPECT_LT(i, taken + window) << "made with " << taken << " taken";
                ++made;
                changed.notify_all();
            },
            [&](qsizetype i) {
                std::unique_lock guard(lock);
                // Waiting gives the lock up, which the making callbacks need in order to raise the
                // count. If making stopped short of the window, this wait would not end.
                if (i == 0)
                    changed.wait(guard, [&] { return made >= window; });
                ++taken;
            },
            ahead);
        EXPECT_EQ(taken, count);
    }
}

TEST(ParallelRun, AFailureIsThrownOnceEveryStartedItemEnded)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<int> running = 0;
    const auto throwsAt = [&](qsizetype i) {
        ++running;
        if (i == 37) {
            // Counted down before the throw, since the line after the branch is not reached;
            // otherwise the count would stay at one although the item has ended.
            --running;
            throw std::runtime_error("item 37");
        }
        --running;
    };
    EXPECT_THROW(ParallelRun::indexes(pool, 1000, throwsAt), std::runtime_error);
    // The body refers to locals of this test, so an item still running after the exception came
    // out would use them beyond the call.
    EXPECT_EQ(running.load(), 0);
    EXPECT_THROW(ParallelRun::inOrder(pool, 100, throwsAt, [](qsizetype) {}), std::runtime_error);
    EXPECT_EQ(running.load(), 0);
}

// Every thread of the pool busy, one of them asking the same pool for parallel work while the
// others wait for a lock it holds: the call runs on its own thread and ends.
TEST(ParallelRun, ACallFromABusyPoolsOwnThreadEnds)
{
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        // Declared outside the inner block so that it also covers the pool's destructor, which
        // waits for the pool's threads.
        const Watchdog watchdog;
        {
            QThreadPool pool;
            pool.setMaxThreadCount(threads);
            std::mutex lock;
            std::atomic<int> started = 0;
            std::atomic<qsizetype> sum = 0;
            std::atomic<qsizetype> orderedSum = 0;
            const auto task = [&](qsizetype) {
                // There is one item more than the pool has threads, at grain 1. The spin below
                // ends only when all of them are inside, so the caller and every pool thread hold
                // one item each; with 1 thread that is 2 items.
                ++started;
                // Hold the caller until every pool thread is inside a task.
                while (started.load() < threads + 1)
                    std::this_thread::yield();
                std::lock_guard guard(lock);
                // Only the first task to get the lock finds zero. Its nested loop is complete
                // before the lock is released, so the later tasks see the full sum and skip the
                // work.
                if (sum.load() == 0) {
                    ParallelRun::indexes(pool, 10000, [&](qsizetype i) { sum += i; });
                    ParallelRun::inOrder(
                        pool, 50, [](qsizetype) {}, [&](qsizetype i) { orderedSum += i; });
                }
            };
            // The pool's own threads plus the caller.
            ParallelRun::ranges(
                pool, threads + 1,
                [&](qsizetype begin, qsizetype end) {
                    for (qsizetype i = begin; i < end; ++i)
                        task(i);
                },
                1);
            // The indexes 0 to 9999 add up to 49995000, and 0 to 49 to 1225. A skipped or repeated
            // nested loop would give another total.
            EXPECT_EQ(sum.load(), qsizetype(10000) * 9999 / 2);
            EXPECT_EQ(orderedSum.load(), qsizetype(50) * 49 / 2);
        }
    }
}

} // namespace
