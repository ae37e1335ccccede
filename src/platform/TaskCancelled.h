#pragma once

#include <stdexcept>

// Thrown by a task that stopped at one of its checks because it was asked to cancel.
// A cancel is no failure: whoever runs the task goes back to where it started.
class TaskCancelled : public std::runtime_error {
  public:
    TaskCancelled() : std::runtime_error("The task was cancelled.") {}
};
