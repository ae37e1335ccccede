#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>

// For tests that need a real component (RetroArch, Xvfb, a D-Bus session, a secret service):
// without it they skip, saying what is missing, except where ZORVANE_REQUIRE_REAL=1 (CI), where
// a missing component fails the test.
namespace RequireReal {
inline bool required()
{
    return qEnvironmentVariable("ZORVANE_REQUIRE_REAL") == QLatin1String("1");
}
} // namespace RequireReal

#define ZORVANE_SKIP_UNLESS_REAL(why)                                                                        \
    do {                                                                                                     \
        if (RequireReal::required())                                                                         \
            FAIL() << "ZORVANE_REQUIRE_REAL=1, but this test " << why;                                       \
        GTEST_SKIP() << why;                                                                                 \
    } while (false)
