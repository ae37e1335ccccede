#pragma once

#include "platform/ParallelPool.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

// Work over the indexes [0, count) of a long list cut into consecutive blocks: `visit(begin,
// end)` runs once per block, side by side on the shared parallel pool when there are several,
// and `run` returns when every block is done. Block `b` starts at `b * blockSize`.
namespace ParallelBlocks {

constexpr qsizetype kBlockSize = 2048;

inline qsizetype blockCount(qsizetype count, qsizetype blockSize = kBlockSize)
{
    return (count + blockSize - 1) / blockSize;
}

// `run` on the given pool.
template <typename Visit>
void runOn(QThreadPool& pool, qsizetype count, Visit visit, qsizetype blockSize = kBlockSize)
{
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += blockSize)
        starts.push_back(start);
    const auto block = [&](qsizetype start) { visit(start, std::min(start + blockSize, count)); };
    // One block needs no other thread.
    if (starts.size() <= 1)
        std::for_each(starts.begin(), starts.end(), block);
    else
        QtConcurrent::blockingMap(&pool, starts, block);
}

template <typename Visit> void run(qsizetype count, Visit visit, qsizetype blockSize = kBlockSize)
{
    runOn(ParallelPool::shared(), count, std::move(visit), blockSize);
}

} // namespace ParallelBlocks
