#include "sync/SyncScheduler.h"
#include "support/EventLoop.h"
#include "sync/Debouncer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SyncScheduler, QtTimersRunOnceAndCancelledOnesNever)
{
    SyncScheduler scheduler;
    QStringList ran;
    scheduler.schedule(0ms, [&] { ran.append("a"); });
    const auto cancelled = scheduler.schedule(0ms, [&] { ran.append("b"); });
    scheduler.schedule(1ms, [&] { ran.append("c"); });
    scheduler.cancel(cancelled);
    scheduler.cancel(cancelled); // twice is harmless
    ASSERT_TRUE(processEventsUntil([&] { return ran.size() >= 2; }));
    drainEvents();
    EXPECT_EQ(ran, (QStringList{"a", "c"}));
}

TEST(SyncScheduler, DebouncerKeepsOnlyTheLastActionAndDropsItWhenDestroyed)
{
    SyncScheduler scheduler;
    QStringList ran;
    {
        Debouncer debouncer(scheduler);
        debouncer.schedule(0ms, [&] { ran.append("first"); });
        debouncer.schedule(0ms, [&] { ran.append("second"); });
        EXPECT_TRUE(debouncer.isScheduled());
        ASSERT_TRUE(processEventsUntil([&] { return !ran.isEmpty(); }));
        EXPECT_FALSE(debouncer.isScheduled());
        debouncer.schedule(0ms, [&] { ran.append("dropped"); });
    }
    drainEvents();
    EXPECT_EQ(ran, QStringList{"second"});
}
