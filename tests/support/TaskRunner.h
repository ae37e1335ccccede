#pragma once

#include "support/EventLoop.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// What a coroutine under test produced: its value or the exception it threw, once done.
template <typename T> struct TaskOutcome {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;

    // The thrown exception as E, or nullopt when it finished without one of that type.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace TaskRunnerDetail {
template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace TaskRunnerDetail

// Starts the coroutine; its outcome fills in as the event loop runs.
template <typename T> std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    TaskRunnerDetail::capture(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until the coroutine is done (or the time-out passes; then done stays false).
template <typename T> std::shared_ptr<TaskOutcome<T>> runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto outcome = startTask(std::move(task));
    processEventsUntil([&] { return outcome->done; }, timeoutMs);
    return outcome;
}
