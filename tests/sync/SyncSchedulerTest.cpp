/*
 * Checks that scheduled actions run once, that cancelled or superseded ones stay silent, and that
 * teardown leaves nothing behind. The first two tests use real Qt timers, so they wait with
 * processEventsUntil() for what must happen and then call drainEvents() to give an action that
 * must not happen its chance to show up. The last test takes a whole coordinator through a failed
 * write under both kinds of scheduler.
 */
#include "sync/SyncScheduler.h"
#include "SyncTestSupport.h"
#include "support/EventLoop.h"
#include "sync/Debouncer.h"
#include "sync/FavoritesOperation.h"
#include "sync/SyncStoreCoordinator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;

TEST(SyncScheduler, QtTimersRunOnceAndCancelledOnesNever)
{
    SyncScheduler scheduler;
    QStringList ran;
    scheduler.schedule(0ms, [&] { ran.append("a"); });
    // Due at the same time as the first action and cancelled before the event loop gets to run, so
    // the cancellation is what keeps it out of the list.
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
        // Still waiting when the block ends, since no events are processed between this call and
        // the debouncer's destructor.
        debouncer.schedule(0ms, [&] { ran.append("dropped"); });
    }
    drainEvents();
    EXPECT_EQ(ran, QStringList{"second"});
}

namespace {

using FavoritesCoordinator = SyncStoreCoordinator<FavoritesStore, FavoritesOperation>;

} // namespace

// A store whose write failed waits for its retry; the program may then tear down the store and
// the scheduler in either order, with Qt timers or a hand-driven clock, and nothing runs or
// crashes.
TEST(SyncScheduler, StoreAndSchedulerGoInEitherOrderWithARetryPending)
{
    const struct {
        const char* name;
        bool qtTimers;
        bool schedulerFirst;
    } cases[] = {
        {"Qt timers, store first", true, false},
        {"Qt timers, scheduler first", true, true},
        {"hand-driven clock, store first", false, false},
        {"hand-driven clock, scheduler first", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("favorites.json"));
        FaultyFileSystem fs;
        fs.unwritable.insert(store);
        // Kept as a plain pointer just for advance(); the unique_ptr below owns the object, so
        // this one dangles after scheduler.reset().
        auto* manual = c.qtTimers ? nullptr : new ManualScheduler;
        std::unique_ptr<SyncScheduler> scheduler(c.qtTimers ? new SyncScheduler : manual);
        QStringList events;

        FavoritesCoordinator::Setup setup;
        setup.location = [&store] { return SyncStoreLocation{store, {}}; };
        setup.debounce = 0ms;
        setup.fileSystem = &fs;
        setup.scheduler = scheduler.get();
        auto coordinator = std::make_unique<FavoritesCoordinator>(std::move(setup));
        coordinator->engine().onEvent = [&events](const QString& text) { events.append(text); };
        coordinator->mutate({FavoritesOperation::Set{QStringLiteral("a"), true}});
        if (manual)
            manual->advance(0ms);
        else
            ASSERT_TRUE(processEventsUntil([&] { return !events.isEmpty(); }));
        ASSERT_EQ(events.size(), 1) << "the first write failed";
        // Makes the file writable again, so a retry that outlived the teardown would succeed and
        // show in fs.writes(). The failed attempt is not in that count, hence the 0 below.
        fs.unwritable.clear();

        if (c.schedulerFirst) {
            scheduler.reset();
            coordinator.reset();
        } else {
            coordinator.reset();
            scheduler.reset();
        }
        drainEvents();
        EXPECT_EQ(fs.writes(), 0);
        EXPECT_EQ(events.size(), 1);
    }
}
