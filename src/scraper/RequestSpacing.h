#pragma once

#include <chrono>
#include <optional>

// Keeps the starts of requests at least a spacing apart on the monotonic clock. Each request
// reserves a start time (the later of now and the last start plus the spacing) in one step, so
// requests that ask at the same moment get distinct times; just before sending, a request checks
// that no other one started too recently (a late timer can wake requests out of their order); and
// the moment a request has really gone out counts as its start, so a slow send cannot bring the
// next request closer to it.
class RequestSpacing {
  public:
    using Clock = std::chrono::steady_clock;

    // The reserved start: max(now, last + spacing), which becomes the last start.
    Clock::time_point reserve(Clock::time_point now, Clock::duration spacing);

    // At `now`, the request may start (nullopt, and `now` is its start) or must still wait the
    // returned time because another request started less than `spacing` ago.
    std::optional<Clock::duration> tryStart(Clock::time_point now, Clock::duration spacing);

    // The request that started at or before `at` has been sent at `at`.
    void sent(Clock::time_point at);

  private:
    std::optional<Clock::time_point> m_reserved; // the latest reserved start
    std::optional<Clock::time_point> m_started;  // the latest real start
};
