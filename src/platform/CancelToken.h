#pragma once

#include <QMetaObject>

#include <functional>
#include <memory>

class QObject;

// A cancel request shared between whoever runs a task and the task itself: copies share one
// flag. The task looks at it between its steps, or asks to hear of it at once to stop a wait or a
// transfer. Safe to use from any thread.
class CancelToken {
  public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws TaskCancelled once cancel() has been called on any copy.
    void throwIfCancelled() const;

    // Queues `callback` on `context`'s thread as soon as cancel() is called (at once when it already
    // was); it never runs once `context` is gone, and it may run twice, so it must not mind.
    QMetaObject::Connection onCancel(QObject* context, std::function<void()> callback) const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};
