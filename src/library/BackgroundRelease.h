#pragma once

#include <QThreadPool>

#include <utility>

namespace BackgroundRelease {

// Drops `value` on `pool`: when it held the last reference to a large list, freeing tens of
// thousands of records there keeps the GUI thread responsive.
template <typename T> void release(T value, QThreadPool& pool)
{
    pool.start([held = std::move(value)]() mutable { [[maybe_unused]] const T dropped = std::move(held); });
}

} // namespace BackgroundRelease
