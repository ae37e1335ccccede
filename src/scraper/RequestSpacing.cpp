/*
 * Keeps two times, the latest reserved and the latest real start, neither of which moves backwards
 * when a send is noted.
 */
#include "scraper/RequestSpacing.h"

#include <algorithm>

RequestSpacing::Clock::time_point RequestSpacing::reserve(Clock::time_point now, Clock::duration spacing)
{
    // With 1000 ms spacing and a last reservation at 0, calls at 200 and 300 get 1000 and 2000.
    const Clock::time_point next = m_reserved ? std::max(now, *m_reserved + spacing) : now;
    m_reserved = next;
    return next;
}

std::optional<RequestSpacing::Clock::duration> RequestSpacing::tryStart(Clock::time_point now,
                                                                        Clock::duration spacing)
{
    if (m_started && now < *m_started + spacing)
        return *m_started + spacing - now;
    m_started = now;
    m_reserved = m_reserved ? std::max(*m_reserved, now) : now;
    return std::nullopt;
}

void RequestSpacing::sent(Clock::time_point at)
{
    m_started = m_started ? std::max(*m_started, at) : at;
    m_reserved = m_reserved ? std::max(*m_reserved, at) : at;
}
