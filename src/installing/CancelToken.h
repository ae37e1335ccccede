#pragma once

#include <atomic>
#include <memory>

// A cancel request shared between whoever runs an install and the install itself: copies share
// one flag. The install looks at it between its steps. Safe to read from any thread.
class CancelToken {
  public:
    CancelToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }
    // Throws TaskCancelled once cancel() has been called on any copy.
    void throwIfCancelled() const;

  private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
