#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>

namespace FutureResult {

// The result of `future` once it is finished, moved out of it. Awaiting the future itself gives
// a copy and leaves the result in the future until its watcher is gone; a large list shared
// that way is copied whole by the next change made to it.
template <typename T> QCoro::Task<T> take(QFuture<T> future)
{
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

} // namespace FutureResult
