#include "installing/ProgressThrottle.h"

#include <gtest/gtest.h>

TEST(ProgressThrottle, PassesFirstCompletedAndOnePerInterval)
{
    struct Step {
        qint64 nowMs;
        double fraction;
        bool reported;
    };
    const std::vector<Step> steps{
        {0, 0.01, true},                       // first report
        {10, 0.02, false},                     // too soon
        {99, 0.03, false},                     // still too soon
        {100, 0.04, true},                     // one interval after the last report
        {150, 0.05, false}, {200, 0.05, true}, // a held-back fraction goes out once the interval has passed
        {350, 0.05, false},                    // nothing changed since
        {360, 0.06, true},  {361, 1.0, true},  // completion always goes through
        {500, 1.0, false},                     // and only once
    };
    ProgressThrottle throttle(100);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nowMs);
        EXPECT_EQ(throttle.shouldReport(step.nowMs, step.fraction), step.reported);
    }
}
