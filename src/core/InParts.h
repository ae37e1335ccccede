#pragma once

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
#include <vector>

// Work over the index range [0, total) cut into consecutive parts run side by side, one part per
// core at most and none smaller than `smallestPart`; a range too small to cut runs here as one
// part. `work(from, to)` must be safe to run on several parts at once.
template <typename Work> void forEachPart(qsizetype total, qsizetype smallestPart, const Work& work)
{
    const qsizetype parts = std::min(qsizetype(std::max(QThread::idealThreadCount(), 1)),
                                     total / std::max(smallestPart, qsizetype(1)));
    if (parts < 2) {
        work(qsizetype(0), total);
        return;
    }
    std::vector<qsizetype> indices(static_cast<std::size_t>(parts));
    std::iota(indices.begin(), indices.end(), qsizetype(0));
    QtConcurrent::blockingMap(
        indices, [&](qsizetype part) { work(total * part / parts, total * (part + 1) / parts); });
}
