#pragma once

#include <QObject>
#include <QTimer>

#include <coroutine>

// `co_await TimerFired(timer)` resumes at the timer's next timeout. QCoro's signal awaiter binds
// QTimer::timeout's private argument to a null reference, which UBSan stops at.
class TimerFired {
  public:
    explicit TimerFired(QTimer& timer) : m_timer(timer) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, [this, waiting] {
            QObject::disconnect(m_connection);
            waiting.resume();
        });
    }
    void await_resume() const noexcept {}

  private:
    QTimer& m_timer;
    QMetaObject::Connection m_connection;
};
