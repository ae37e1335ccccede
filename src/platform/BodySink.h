#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// Where one answer's body goes, decoded and stored off the thread that receives it: the raw bytes
// handed over are undone (BodyDecoder) and kept in memory or written to a file by a task of a pool
// of its own, in order, so that neither unpacking nor the disk ever holds the receiving thread. At
// most `limit` decoded bytes are taken; a file is written in place (synced, then renamed) only when
// the body is kept whole, and removed otherwise. Everything it reports reaches the receiver's thread
// through its event loop, never once the sink is deleted. Used from the receiver's thread.
class BodySink {
  public:
    enum class Failure {
        none,
        overflow, // more than the limit: the first `limit` bytes are kept (in memory)
        invalid,  // the codings do not undo
        file,     // the file could not be written
    };
    struct Outcome {
        Failure failure = Failure::none;
        QByteArray body; // in memory: what was kept
        qint64 taken = 0;
        QString fileError;
    };
    struct Setup {
        QList<QByteArray> codings; // as BodyDecoder takes them
        qint64 limit = 0;
        QString file; // empty: the body stays in memory
        // Raw bytes that may wait for the task before offer() refuses more.
        qint64 room = 4 * 1024 * 1024;
    };
    struct Events {
        std::function<void(qint64 taken)> progress;  // decoded bytes taken so far, now and then
        std::function<void()> room;                  // after a refused offer, once half the room is free
        std::function<void(const Outcome&)> settled; // once: at a failure or after close()
    };

    BodySink(QObject& receiver, Setup setup, Events events);
    BodySink(const BodySink&) = delete;
    BodySink& operator=(const BodySink&) = delete;
    // One not yet settled is discarded, without waiting for it (a file just put in place goes too).
    ~BodySink();

    // Hands over raw bytes; false, taking nothing, while `room` bytes already wait: room() follows.
    bool offer(QByteArrayView raw);
    // No more bytes come: `keep` stores what was handed over (the file synced and put in place);
    // otherwise it is dropped and the file removed. settled() follows, unless it came with a failure.
    void close(bool keep);

  private:
    struct State;
    static void drain(State& state);
    void schedule();

    std::shared_ptr<State> m_state;
};
