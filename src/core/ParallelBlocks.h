#pragma once

#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

// Work over the indexes [0, count) of a long list cut into consecutive blocks: `visit(begin,
// end)` runs once per block, side by side on the shared parallel pool (through ParallelRun) when
// there are several, and `run` returns when every block is done. Block `b` starts at `b * blockSize`.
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
    ParallelRun::ranges(
        pool, count, [&visit](qsizetype begin, qsizetype end) { visit(begin, end); }, blockSize);
}

template <typename Visit> void run(qsizetype count, Visit visit, qsizetype blockSize = kBlockSize)
{
    runOn(ParallelPool::shared(), count, std::move(visit), blockSize);
}

} // namespace ParallelBlocks
