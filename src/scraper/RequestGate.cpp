/*
 * Hands out a limited number of places as move-only tickets. A caller takes a free place or queues
 * a promise; a released ticket frees its place, which admits the next waiter.
 */
#include "scraper/RequestGate.h"

#include <QCoroFuture>

#include <algorithm>

RequestGate::Ticket& RequestGate::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        release();
        m_gate = std::exchange(other.m_gate, nullptr);
    }
    return *this;
}

void RequestGate::Ticket::release()
{
    // Clearing the pointer first makes a second release do nothing.
    if (RequestGate* gate = std::exchange(m_gate, nullptr))
        gate->leave();
}

RequestGate::RequestGate(int capacity) : m_capacity(std::max(1, capacity)) {}

QCoro::Task<RequestGate::Ticket> RequestGate::enter()
{
    // A newcomer queues behind existing waiters.
    if (m_waiting.empty() && m_inside < m_capacity) {
        ++m_inside;
        co_return Ticket(this);
    }
    auto admitted = std::make_shared<QPromise<void>>();
    admitted->start();
    const QFuture<void> turn = admitted->future();
    m_waiting.push_back(std::move(admitted));
    co_await turn;
    // admit() counted this place when it finished the promise.
    co_return Ticket(this);
}

void RequestGate::setCapacity(int capacity)
{
    m_capacity = std::max(1, capacity);
    admit();
}

void RequestGate::leave()
{
    // After the capacity was lowered, the count may still exceed it; then nobody enters yet.
    --m_inside;
    admit();
}

void RequestGate::admit()
{
    while (m_inside < m_capacity && !m_waiting.empty()) {
        // Counted before the waiter resumes, so no other caller can take its place.
        ++m_inside;
        const std::shared_ptr<QPromise<void>> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next->finish();
    }
}
