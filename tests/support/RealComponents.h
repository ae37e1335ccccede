#pragma once

#include <gtest/gtest.h>

#include <QByteArray>

// For a test that needs a real component (RetroArch, Xvfb, D-Bus, a secret service) that is
// missing here: skips the test, or fails it when ZORVANE_REQUIRE_REAL=1 (as CI sets it).
#define ZORVANE_SKIP_WITHOUT_REAL(reason)                                                                    \
    do {                                                                                                     \
        if (qgetenv("ZORVANE_REQUIRE_REAL") == "1")                                                          \
            FAIL() << reason << " (required: ZORVANE_REQUIRE_REAL=1)";                                       \
        else                                                                                                 \
            GTEST_SKIP() << reason;                                                                          \
    } while (false)
