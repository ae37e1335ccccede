#include "platform/BodySink.h"

#include "platform/BodyDecoder.h"
#include "platform/ParallelPool.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QSaveFile>
#include <QThreadPool>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Decoding and disk writes wait here, never on the global pool (the painter waits for that one)
// nor behind a long parallel pass.
struct BodyPool : QThreadPool {
    BodyPool() { setMaxThreadCount(4); }
};

QThreadPool& bodyPool()
{
    static BodyPool pool;
    return pool;
}

enum class Close { open, keep, discard };

BodySink::Outcome outcome(BodySink::Failure failure, QByteArray body = {}, QString fileError = {})
{
    BodySink::Outcome made;
    made.failure = failure;
    made.body = std::move(body);
    made.fileError = std::move(fileError);
    return made;
}

} // namespace

struct BodySink::State : std::enable_shared_from_this<State> {
    State(QObject& receiver, Setup setup, Events events)
        : setup(std::move(setup)), events(std::move(events)), receiver(&receiver),
          decoder(this->setup.codings)
    {
    }

    // Queues `report` for the receiver's thread, where it runs unless the sink is gone by then.
    void post(std::function<void(State&)> report)
    {
        std::lock_guard lock(receiverMutex);
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver,
            [self = shared_from_this(), report = std::move(report)] {
                // The receiver's thread clears it, so it is read there without the lock.
                if (self->receiver)
                    report(*self);
            },
            Qt::QueuedConnection);
    }

    // The task's: reports the outcome, once; a file not put in place goes.
    void settle(Outcome reached)
    {
        file.reset();
        {
            std::lock_guard lock(mutex);
            settled = true;
        }
        reached.taken = stored;
        post([reached = std::move(reached)](State& state) { state.events.settled(reached); });
    }

    // The task's: takes one decoded piece into memory or the file; false once it has failed.
    bool store(QByteArrayView piece)
    {
        const qint64 before = stored; // only this task writes it
        if (piece.size() > setup.limit - before) {
            if (setup.file.isEmpty())
                body += piece.first(setup.limit - before);
            failure = outcome(Failure::overflow, body);
            return false;
        }
        if (setup.file.isEmpty()) {
            body += piece;
        } else if (!write(piece)) {
            failure = outcome(Failure::file, {}, file->errorString());
            return false;
        }
        stored = before + piece.size();
        return true;
    }

    bool write(QByteArrayView piece)
    {
        if (!file) {
            file = std::make_unique<QSaveFile>(setup.file);
            if (!file->open(QIODevice::WriteOnly))
                return false;
        }
        return file->write(piece.data(), piece.size()) == piece.size();
    }

    // The task's: the body once everything has come, the file synced and put in place.
    Outcome finished()
    {
        if (setup.file.isEmpty())
            return outcome(Failure::none, std::move(body));
        // An empty body opens the file here.
        if (!store({}))
            return *failure;
        if (!file->commit())
            return outcome(Failure::file, {}, file->errorString());
        return {};
    }

    // Whether the sink went while its body was being put away.
    bool abandoned()
    {
        std::lock_guard lock(mutex);
        return close == Close::discard;
    }

    // The task's: the receiver hears of the bytes taken, at most one report waiting at a time.
    void reportProgress()
    {
        if (progressPosted.exchange(true))
            return;
        post([](State& state) {
            state.progressPosted = false;
            state.events.progress(state.stored);
        });
    }

    const Setup setup;
    Events events; // the receiver's thread alone

    // The lock the receiving thread takes for every offer: never held for long, never while
    // reporting, allocating or freeing.
    std::mutex mutex;
    std::deque<QByteArray> waiting;
    qint64 waitingBytes = 0;
    // Buffers the task is done with, for the next offers: new memory costs page faults.
    std::vector<QByteArray> spare;
    qint64 spareBytes = 0;
    bool scheduled = false; // a task runs or is about to: it takes what waits
    Close close = Close::open;
    bool wantsRoom = false;
    bool settled = false;

    std::mutex receiverMutex;
    QObject* receiver; // cleared on the receiver's thread under receiverMutex when the sink goes

    std::atomic<qint64> stored = 0; // decoded bytes taken, written by the task
    std::atomic<bool> progressPosted = false;

    // The running task's alone.
    BodyDecoder decoder;
    QByteArray body;
    std::unique_ptr<QSaveFile> file;
    std::optional<Outcome> failure;
};

BodySink::BodySink(QObject& receiver, Setup setup, Events events)
    : m_state(std::make_shared<State>(receiver, std::move(setup), std::move(events)))
{
}

BodySink::~BodySink()
{
    {
        std::lock_guard lock(m_state->receiverMutex);
        m_state->receiver = nullptr;
    }
    std::lock_guard lock(m_state->mutex);
    if (m_state->settled || m_state->close == Close::discard)
        return;
    // A body being put away goes too: nobody is left to take it.
    m_state->close = Close::discard;
    schedule();
}

bool BodySink::offer(QByteArrayView raw)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->settled || m_state->close != Close::open)
        return true; // nothing more is wanted
    if (m_state->waitingBytes >= m_state->setup.room) {
        m_state->wantsRoom = true;
        return false;
    }
    QByteArray buffer;
    if (!m_state->spare.empty()) {
        buffer = std::move(m_state->spare.back());
        m_state->spare.pop_back();
        m_state->spareBytes -= buffer.capacity();
    }
    buffer.resize(raw.size());
    std::memcpy(buffer.data(), raw.data(), std::size_t(raw.size()));
    m_state->waiting.push_back(std::move(buffer));
    m_state->waitingBytes += raw.size();
    schedule();
    return true;
}

void BodySink::close(bool keep)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->settled || m_state->close != Close::open)
        return;
    m_state->close = keep ? Close::keep : Close::discard;
    schedule();
}

// Under the lock.
void BodySink::schedule()
{
    if (std::exchange(m_state->scheduled, true))
        return;
    ParallelPool::start(bodyPool(), [state = m_state] { drain(*state); });
}

void BodySink::drain(State& state)
{
    QByteArray raw;
    for (;;) {
        Close close = Close::open;
        bool room = false;
        // Freed after the lock, unless kept for the next offers.
        QByteArray used = std::exchange(raw, {});
        std::deque<QByteArray> dropped;
        {
            std::lock_guard lock(state.mutex);
            if (used.capacity() > 0 && state.spareBytes + used.capacity() <= state.setup.room) {
                used.resize(0); // keeps its memory
                state.spareBytes += used.capacity();
                state.spare.push_back(std::move(used));
            }
            if (state.settled || state.close == Close::discard) {
                dropped.swap(state.waiting);
                state.waitingBytes = 0;
            }
            if (!state.waiting.empty()) {
                raw = std::move(state.waiting.front());
                state.waiting.pop_front();
                state.waitingBytes -= raw.size();
                room = state.wantsRoom && state.waitingBytes <= state.setup.room / 2;
                state.wantsRoom = state.wantsRoom && !room;
            } else if (state.settled || state.close == Close::open) {
                state.scheduled = false;
                return;
            } else {
                close = state.close;
            }
        }
        if (room)
            state.post([](State& s) { s.events.room(); });
        if (close != Close::open) {
            // Without a commit the partly written file goes.
            Outcome reached = close == Close::keep ? state.finished() : Outcome{};
            if (close == Close::keep && state.abandoned() && reached.failure == Failure::none &&
                !state.setup.file.isEmpty())
                QFile::remove(state.setup.file);
            state.settle(std::move(reached));
            continue;
        }
        const BodyDecoder::Result result =
            state.decoder.decode(raw, [&state](QByteArrayView piece) { return state.store(piece); });
        if (result == BodyDecoder::Result::invalid && !state.failure)
            state.failure = outcome(Failure::invalid);
        if (state.failure)
            state.settle(std::move(*state.failure));
        else
            state.reportProgress();
    }
}
