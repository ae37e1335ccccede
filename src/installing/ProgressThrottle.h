#pragma once

#include <QtGlobal>

// Thins out progress reports: a transfer reports on every received block, far more often than a
// progress bar can show. Passes the first report, the completed one, and otherwise at most one per
// interval, never repeating a fraction.
class ProgressThrottle {
  public:
    explicit ProgressThrottle(qint64 intervalMs) : m_intervalMs(intervalMs) {}

    // Whether the fraction reached at `nowMs` (any monotonic clock) should be reported.
    bool shouldReport(qint64 nowMs, double fraction);

  private:
    qint64 m_intervalMs;
    qint64 m_lastMs = 0;
    double m_lastFraction = -1;
};
