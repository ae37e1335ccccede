#include "platform/Delay.h"

#include "support/EventLoop.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Long enough never to pass during a test.
constexpr std::chrono::milliseconds never = std::chrono::hours(24);

TEST(Delay, ResumesFromTheEventLoopOnceItsTimePasses)
{
    for (const std::chrono::milliseconds duration : {-5ms, 0ms, 1ms}) {
        SCOPED_TRACE(duration.count());
        const auto outcome = startTask(Delay::wait(duration));
        EXPECT_FALSE(outcome->done) << "resumed before the event loop ran";
        EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }));
    }
}

TEST(Delay, ACancelEndsTheWaitAndAnEarlierOneSkipsIt)
{
    CancelToken waiting;
    const auto outcome = startTask(Delay::wait(never, waiting));
    drainEvents();
    EXPECT_FALSE(outcome->done);
    waiting.cancel();
    EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }));

    CancelToken before;
    before.cancel();
    EXPECT_TRUE(startTask(Delay::wait(never, before))->done);
}

// A delay kept while its coroutine goes on to another wait: a cancel coming after the timer must
// not resume that coroutine a second time.
QCoro::Task<> delayThenWait(CancelToken cancel, CancelToken second, int* resumed)
{
    Delay delay(0ms, cancel);
    co_await delay;
    ++*resumed;
    co_await Delay::wait(never, second);
    ++*resumed;
}

TEST(Delay, ResumesItsCoroutineOnlyOnce)
{
    CancelToken cancel;
    CancelToken second;
    int resumed = 0;
    const auto outcome = startTask(delayThenWait(cancel, second, &resumed));
    ASSERT_TRUE(processEventsUntil([&] { return resumed == 1; }));
    cancel.cancel();
    drainEvents();
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(outcome->done);
    second.cancel();
    EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }));
    EXPECT_EQ(resumed, 2);
}

} // namespace
