#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <mutex>

// Trace lines for a stream a reader may be waiting on. On a terminal each line goes out at once.
// Elsewhere lines stay in the stream's buffer, so that a burst goes out in blocks, and the first
// line held arms one flush `flushDelay` later: no line waits longer than that for a reader,
// however quiet the program is afterwards. Exit and quit signals write the buffer out on their
// own. Any thread.
class TraceOutput {
  public:
    static constexpr std::chrono::milliseconds flushDelay{1000};

    struct Seams {
        // Appends one line, its end included, to the stream's buffer.
        std::function<void(const QByteArray& line)> write;
        // Writes the buffer out.
        std::function<void()> flush;
        // Runs `task` once, `delay` from now, on another thread.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> later;
    };

    TraceOutput(bool immediate, Seams seams);

    void line(const QByteArray& text);

    // Standard output, with a flusher thread of its own; immediate on a terminal.
    static TraceOutput& standard();

  private:
    void flushHeld();

    const bool m_immediate;
    const Seams m_seams;
    std::mutex m_mutex;
    bool m_armed = false;
};
