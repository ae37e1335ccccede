/*
 * Copies of a token share one state, an atomic flag beside a signal sender. Cancelling sets the
 * flag before it emits, so a handler that hears the signal also finds the flag set.
 */
#include "platform/CancelToken.h"

#include "platform/TaskCancelled.h"

#include <QObject>

#include <atomic>

namespace {

// Only a sender: it never handles events, so whichever thread drops the last token may delete it.
class CancelNotifier : public QObject {
    Q_OBJECT
  signals:
    void cancelled();
};

} // namespace

struct CancelToken::State {
    std::atomic<bool> flag{false};
    CancelNotifier notifier;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    // The exchange lets only the first of several concurrent calls emit.
    if (!m_state->flag.exchange(true))
        emit m_state->notifier.cancelled();
}

bool CancelToken::isCancelled() const
{
    return m_state->flag.load();
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw TaskCancelled();
}

QMetaObject::Connection CancelToken::onCancel(QObject* context, std::function<void()> callback) const
{
    // Connected before the flag is read: a cancel falling between the two steps is caught by one
    // path or both, so the callback may be queued twice but is not missed.
    QMetaObject::Connection connection = QObject::connect(&m_state->notifier, &CancelNotifier::cancelled,
                                                          context, callback, Qt::QueuedConnection);
    if (isCancelled())
        QMetaObject::invokeMethod(context, std::move(callback), Qt::QueuedConnection);
    return connection;
}

#include "CancelToken.moc"
