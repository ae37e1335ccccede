#pragma once

#include "platform/ParallelPool.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrent>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `work` as a task of the global thread pool (marked: see ParallelPool) and awaits it; whatever
// it throws is thrown again here. The work is not bound to the awaiting task: it runs to its end even
// when that task gives up on it.
// (Callers keep temporaries out of co_await expressions: GCC 12 mishandles some of them.)
template <typename F> QCoro::Task<std::invoke_result_t<F>> runOffThread(F work)
{
    using Result = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<Result>) {
        QThreadPool& pool = *QThreadPool::globalInstance();
        QFuture<std::exception_ptr> future =
            QtConcurrent::run(&pool, ParallelPool::marked(pool, [work = std::move(work)]() mutable {
                try {
                    work();
                    return std::exception_ptr();
                } catch (...) {
                    return std::current_exception();
                }
            }));
        const std::exception_ptr error = co_await future;
        if (error)
            std::rethrow_exception(error);
    } else {
        using Outcome = std::pair<std::optional<Result>, std::exception_ptr>;
        QThreadPool& pool = *QThreadPool::globalInstance();
        QFuture<Outcome> future =
            QtConcurrent::run(&pool, ParallelPool::marked(pool, [work = std::move(work)]() mutable {
                try {
                    return Outcome(work(), nullptr);
                } catch (...) {
                    return Outcome(std::nullopt, std::current_exception());
                }
            }));
        Outcome outcome = co_await future;
        if (outcome.second)
            std::rethrow_exception(outcome.second);
        co_return std::move(*outcome.first);
    }
}
