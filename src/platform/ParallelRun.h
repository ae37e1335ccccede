#pragma once

#include <QThreadPool>

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

// The one way to run work side by side and wait for it.
//
// Rule: the calling thread takes its share of the work and waits only for work a pool thread has
// already started, never for work still queued, so a call made from a pool's own thread, or by a
// caller holding a lock the other pool tasks wait for, always ends; `work` itself takes no lock
// its caller holds.
//
// Items are handed out in order, a few at a time, to the caller and to the threads of `pool`, those
// idle when the call starts and those freed while it runs. The first exception thrown by `work`
// stops the handing out and is thrown again from the call once every started item has ended.
namespace ParallelRun {

// `work(begin, end)` over consecutive ranges covering [0, count), `grain` items each (the last one
// shorter); 0 picks a grain that gives each thread a few ranges.
void ranges(QThreadPool& pool, qsizetype count, const std::function<void(qsizetype, qsizetype)>& work,
            qsizetype grain = 0);

// `work(i)` for every i in [0, count).
template <typename Work> void indexes(QThreadPool& pool, qsizetype count, Work&& work)
{
    ranges(pool, count, [&work](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            work(i);
    });
}

// `work(item)` for every item of a random-access container, in place.
template <typename Items, typename Work> void each(QThreadPool& pool, Items& items, Work&& work)
{
    const auto first = std::begin(items);
    indexes(pool, qsizetype(std::size(items)), [&](qsizetype i) { work(first[i]); });
}

// `map(item)` of every item, in the items' order.
template <typename Items, typename Map> auto mapped(QThreadPool& pool, const Items& items, Map&& map)
{
    using Result = std::decay_t<decltype(map(*std::begin(items)))>;
    std::vector<std::optional<Result>> made(std::size(items));
    const auto first = std::begin(items);
    indexes(pool, qsizetype(made.size()), [&](qsizetype i) { made[std::size_t(i)].emplace(map(first[i])); });
    std::vector<Result> results;
    results.reserve(made.size());
    for (std::optional<Result>& item : made)
        results.push_back(std::move(*item));
    return results;
}

// `make(i)` for every i in [0, count), side by side, with `take(i)` called on the calling thread
// in the order of i as soon as item i and those before it are made. Items are made at most
// `aheadPerThread` times the pool's threads ahead of the last one taken: threads of `pool` past
// that window wait for `take`, so `take` must never wait for work queued to `pool`. Large items
// want a short window (they wait in memory); small ones of uneven cost a long one.
void inOrder(QThreadPool& pool, qsizetype count, const std::function<void(qsizetype)>& make,
             const std::function<void(qsizetype)>& take, qsizetype aheadPerThread = 2);

} // namespace ParallelRun
