#pragma once

#include <chrono>

// A bound on a wait for a state guards against a hang, not against slowness: it stretches in the
// sanitizer build, which runs several times slower on a loaded machine.
template <class Rep, class Period>
constexpr std::chrono::milliseconds hangBound(std::chrono::duration<Rep, Period> bound)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(bound) * ZORVANE_SLOW_BUILD_FACTOR;
}

// The sanitizer build keeps freed memory in quarantine: a peak measured there says nothing.
constexpr bool sanitizedBuild = ZORVANE_SLOW_BUILD_FACTOR > 1;
