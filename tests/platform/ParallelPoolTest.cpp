/*
 * Runs tasks on real thread pools and asks, from inside and outside them, whether the current
 * thread counts as running a task of a given pool. Answers taken on a pool thread are handed to
 * the test through a semaphore, or collected under a mutex by the parallel loop. The same question
 * is then put to loop helpers and to work sent off the GUI thread, and a death test covers a task
 * that waits on its own pool.
 */
#include "platform/ParallelPool.h"

#include "platform/OffThread.h"
#include "platform/ParallelRun.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <mutex>
#include <set>

namespace {

struct Marks {
    bool ofA = false;
    bool ofB = false;
};

TEST(ParallelPool, MarksTheThreadsRunningItsTasks)
{
    QThreadPool a;
    QThreadPool b;
    // The answer depends on the thread that calls this, not on where it was defined, so one lambda
    // can sample the test's thread and the pool's threads alike.
    const auto marks = [&] { return Marks{ParallelPool::runsTaskOf(a), ParallelPool::runsTaskOf(b)}; };

    const Marks here = marks();
    EXPECT_FALSE(here.ofA || here.ofB) << "the test's own thread";

    Marks started;
    // Each task releases once after its last write and the test acquires once before reading,
    // which orders the plain variables between the two threads without atomics.
    QSemaphore done;
    ParallelPool::start(a, [&] {
        started = marks();
        done.release();
    });
    done.acquire();
    EXPECT_TRUE(started.ofA);
    EXPECT_FALSE(started.ofB);

    // A task of b run in place by a task of a: both marks, then a's alone again.
    Marks inner;
    Marks after;
    ParallelPool::start(a, [&] {
        ParallelPool::runAsTaskOf(b, [&] { inner = marks(); });
        // Sampled after the nested call returned: clearing every mark there would lose a's, and
        // clearing none would leave b's behind.
        after = marks();
        done.release();
    });
    done.acquire();
    EXPECT_TRUE(inner.ofA && inner.ofB);
    EXPECT_TRUE(after.ofA);
    EXPECT_FALSE(after.ofB);
    EXPECT_FALSE(marks().ofA) << "a mark left behind on the test's thread";

    // A wait from a task of another pool is no wait on its own pool.
    std::atomic<bool> waited = false;
    ParallelPool::start(b, [&] {
        const QFuture<void> work = QtConcurrent::run(&a, [] {});
        ParallelPool::waitFor(a, work);
        waited = true;
        done.release();
    });
    done.acquire();
    EXPECT_TRUE(waited);
}

TEST(ParallelPool, MarksRunnerHelpersAndWorkOffTheGuiThread)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    // The caller's first items wait until a helper has taken one, so that one surely runs off the
    // calling thread.
    QSemaphore helperStarted;
    std::atomic<bool> helperRan = false;
    std::mutex lock;
    std::set<bool> markOnCaller;
    std::set<bool> markOnHelpers;
    const QThread* caller = QThread::currentThread();
    ParallelRun::indexes(pool, 64, [&](qsizetype) {
        const bool onCaller = QThread::currentThread() == caller;
        if (!onCaller) {
            helperRan = true;
            helperStarted.release();
        } else if (!helperRan) {
            // The time limit keeps the test from hanging when no helper comes; the helpers' set
            // then stays empty and its check fails.
            helperStarted.tryAcquire(1, 30000);
        }
        std::lock_guard guard(lock);
        (onCaller ? markOnCaller : markOnHelpers).insert(ParallelPool::runsTaskOf(pool));
    });
    // Comparing whole sets asks for two things at once: at least one item ran on that side, and no
    // item there saw the other answer.
    EXPECT_EQ(markOnCaller, std::set<bool>{false});
    EXPECT_EQ(markOnHelpers, std::set<bool>{true});

    const auto offThread =
        runTask(runOffThread([] { return ParallelPool::runsTaskOf(*QThreadPool::globalInstance()); }));
    ASSERT_TRUE(offThread->done);
    EXPECT_TRUE(*offThread->value);
}

TEST(ParallelPoolDeathTest, ATaskWaitingOnItsOwnPoolEndsTheProgram)
{
    if (!ParallelPool::checksWaits)
        GTEST_SKIP() << "waits are checked in debug and sanitizer builds";
    // This style starts the test program anew for the child instead of only forking, which matters
    // in a process where earlier tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process. Its waitForDone keeps the child alive until the task
    // has reached the wait, and the last argument is matched against what the child writes to
    // stderr.
    EXPECT_DEATH(
        {
            QThreadPool pool;
            ParallelPool::start(pool, [&pool] {
                const QFuture<void> work = QtConcurrent::run(&pool, [] {});
                ParallelPool::waitFor(pool, work);
            });
            pool.waitForDone();
        },
        "waits for a future of its own pool");
}

} // namespace
