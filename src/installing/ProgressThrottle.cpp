/*
 * Decides from the last report let through whether the next one may pass.
 */
#include "installing/ProgressThrottle.h"

bool ProgressThrottle::shouldReport(qint64 nowMs, double fraction)
{
    if (fraction == m_lastFraction)
        return false;
    const bool first = m_lastFraction < 0;
    const bool complete = fraction >= 1.0;
    if (!first && !complete && nowMs - m_lastMs < m_intervalMs)
        return false;
    // Only a passed report moves the time. With an interval of 100 and a report at 0, one at 60 is
    // held back and one at 100 passes.
    m_lastMs = nowMs;
    m_lastFraction = fraction;
    return true;
}
