#pragma once

#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <coroutine>

// A pause on the calling thread's event loop. Awaited, it resumes the coroutine from a single-shot
// timer once `duration` has passed (a zero one on a later turn of the loop, never at once), or as
// soon as `cancel` is cancelled; when the token already is, it does not suspend. Either way it
// returns normally: the caller looks at the token. Await it through `wait`, or as a named object.
class Delay {
  public:
    explicit Delay(std::chrono::milliseconds duration, CancelToken cancel = CancelToken());
    Delay(const Delay&) = delete;
    Delay& operator=(const Delay&) = delete;

    static QCoro::Task<> wait(std::chrono::milliseconds duration, CancelToken cancel = CancelToken());

    // What co_await uses; it refers to the delay, which stays where it is.
    class Awaiter {
      public:
        explicit Awaiter(Delay& delay) : m_delay(delay) {}
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> awaiting);
        void await_resume() const noexcept {}

      private:
        Delay& m_delay;
    };
    Awaiter operator co_await() & { return Awaiter(*this); }

  private:
    void resume();

    std::chrono::milliseconds m_duration;
    CancelToken m_cancel;
    QTimer m_timer; // also the context of the handlers: none runs once the delay is gone
    std::coroutine_handle<> m_awaiting;
};
