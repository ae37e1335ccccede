#pragma once

#include "platform/MemoryTuning.h"

#include <QThreadPool>

#include <utility>

namespace BackgroundRelease {

// Drops `value` on `pool`: when it held the last reference to a large list, freeing tens of
// thousands of records there keeps the GUI thread responsive.
template <typename T> void release(T value, QThreadPool& pool)
{
    pool.start([held = std::move(value)]() mutable { [[maybe_unused]] const T dropped = std::move(held); });
}

// The same, then the free room of every heap goes back to the system: records freed by one
// thread stay in the heaps of the threads that made them, where nothing reuses them for long.
template <typename T> void releaseAndGiveBack(T value, QThreadPool& pool)
{
    pool.start([held = std::move(value)]() mutable {
        {
            [[maybe_unused]] const T dropped = std::move(held);
        }
        MemoryTuning::releaseFreeRoom();
    });
}

} // namespace BackgroundRelease
