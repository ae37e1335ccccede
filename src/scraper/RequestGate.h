#pragma once

#include <QCoroTask>
#include <QPromise>

#include <deque>
#include <memory>

// Lets at most `capacity` requests run at once; the others wait and enter first in, first out.
// GUI thread only.
class RequestGate {
  public:
    // A place inside the gate, given back when the ticket is released or destroyed.
    class Ticket {
      public:
        Ticket() = default;
        explicit Ticket(RequestGate* gate) : m_gate(gate) {}
        Ticket(Ticket&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) {}
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket() { release(); }
        void release();

      private:
        RequestGate* m_gate = nullptr;
    };

    explicit RequestGate(int capacity = 1);
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Waits for a place; the gate must outlive the ticket.
    QCoro::Task<Ticket> enter();

    // At least 1; a larger capacity lets waiters in at once.
    void setCapacity(int capacity);
    int capacity() const { return m_capacity; }
    int inside() const { return m_inside; }
    int waiting() const { return int(m_waiting.size()); }

  private:
    void leave();
    void admit();

    int m_capacity;
    int m_inside = 0;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiting;
};
