#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <mutex>

// The standard error of one RetroArch run, kept to look for RetroArch's content-load error and to
// log it when the run ends badly. Only the newest bytes are kept, so a chatty --verbose run
// cannot grow it without bound. Safe to use from several threads.
class StderrAccumulator {
  public:
    static constexpr QByteArrayView contentLoadMarker{"[ERROR] [Content]"};
    static constexpr qsizetype defaultCapacity = 512 * 1024;

    explicit StderrAccumulator(qsizetype capacity = defaultCapacity);

    // Keeps the bytes, dropping the oldest ones beyond the capacity. Only the new bytes, and
    // enough of the earlier ones for a marker split between two reads, are searched.
    void append(QByteArrayView bytes);

    // True exactly once per accumulator: at the first call after the marker came in.
    bool checkContentLoadFailureOnce();

    // The same once-only answer for a log file, read in chunks.
    bool checkContentLoadFailureOnce(const QString& logFile);

    // The kept bytes as UTF-8 text; empty when they are not valid UTF-8.
    QString text() const;

  private:
    const qsizetype m_capacity;
    mutable std::mutex m_mutex;
    QByteArray m_data;
    bool m_containsMarker = false;
    bool m_didDetectContentLoadFailure = false;
};
