/*
 * Keeps the handlers of each event name under a mutex and runs them on the bus's own thread.
 * observe() returns a token that carries the name and id of its entry, and resetting or destroying
 * the token removes that entry through remove().
 */
#include "core/AppEventBus.h"

#include <QCoreApplication>
#include <QThread>

ObservationToken& ObservationToken::operator=(ObservationToken&& other) noexcept
{
    if (this != &other) {
        // Ends the observation held so far; otherwise its entry would stay registered with no
        // token to remove it.
        reset();
        m_name = std::move(other.m_name);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ObservationToken::~ObservationToken()
{
    reset();
}

void ObservationToken::reset()
{
    // The id becomes 0 before remove() runs, so a second reset() does nothing.
    if (m_id != 0)
        AppEventBus::shared().remove(m_name, std::exchange(m_id, 0));
}

AppEventBus::AppEventBus(QObject* parent) : QObject(parent) {}

AppEventBus& AppEventBus::shared()
{
    // Created on first use; lives on the application's (GUI) thread.
    static AppEventBus* bus = [] {
        auto* b = new AppEventBus;
        // The first call may come from a worker thread, hence the move. Without an application
        // object the bus stays on the calling thread.
        if (auto* app = QCoreApplication::instance())
            b->moveToThread(app->thread());
        return b;
    }();
    return *bus;
}

void AppEventBus::post(const QString& name, const QVariantMap& payload)
{
    AppEventBus& bus = shared();
    if (QThread::currentThread() == bus.thread())
        bus.deliver(name, payload);
    else
        postQueued(name, payload);
}

void AppEventBus::postQueued(const QString& name, const QVariantMap& payload)
{
    AppEventBus& bus = shared();
    // The lambda holds copies of name and payload, since it runs after the caller's references may
    // be gone.
    QMetaObject::invokeMethod(
        &bus, [&bus, name, payload] { bus.deliver(name, payload); }, Qt::QueuedConnection);
}

ObservationToken AppEventBus::observe(const QString& name, Handler handler)
{
    AppEventBus& bus = shared();
    std::lock_guard lock(bus.m_mutex);
    const quint64 id = bus.m_nextId++;
    bus.m_observers[name].append(Entry{id, std::make_shared<Handler>(std::move(handler))});
    return ObservationToken(name, id);
}

void AppEventBus::remove(const QString& name, quint64 id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_observers.find(name);
    if (it == m_observers.end())
        return;
    it->removeIf([id](const Entry& e) { return e.id == id; });
    if (it->isEmpty())
        m_observers.erase(it);
}

void AppEventBus::deliver(const QString& name, const QVariantMap& payload)
{
    QList<Entry> snapshot;
    {
        // The lock covers only the copy. Handlers run without it, so they can observe, post or
        // reset tokens without deadlocking on this non-recursive mutex. A handler added during
        // delivery first sees the next event.
        std::lock_guard lock(m_mutex);
        snapshot = m_observers.value(name);
    }
    for (const Entry& entry : snapshot) {
        // Skip observers removed by an earlier handler of this same event.
        bool stillObserving = false;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_observers.constFind(name);
            stillObserving =
                it != m_observers.constEnd() &&
                std::any_of(it->cbegin(), it->cend(), [&](const Entry& e) { return e.id == entry.id; });
        }
        if (stillObserving)
            (*entry.handler)(payload);
    }
}
