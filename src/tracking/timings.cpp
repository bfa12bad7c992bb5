/*
 * Decides when a round's time limits, keepalives and ticks fall due, from instants the caller
 * passes in. Nothing here reads a clock or keeps state, so equal arguments give equal answers.
 */
#include "tracking/timings.h"

#include <algorithm>
#include <limits>

namespace vantorel::tracking {

namespace {

// The one-unit floor keeps a large factor from turning a limit or period into zero.
Duration shrink(Duration d, std::int64_t factor) { return std::max(Duration(1), d / factor); }

}  // namespace

// The clock is shared with the copy, not scaled. A duration field missing from this list would
// keep its full length.
Timings Timings::scaled_down(std::int64_t factor) const {
  if (factor <= 1) return *this;
  Timings t = *this;
  for (Duration* d :
       {&t.connect_limit, &t.send_limit, &t.ready_limit, &t.tick, &t.first_ack_limit, &t.ack_limit,
        &t.keepalive_after, &t.reauth_reply_limit, &t.rtt_report_limit, &t.reconnect_step}) {
    *d = shrink(*d, factor);
  }
  return t;
}

std::int64_t whole_seconds_between(Instant from, Instant to) {
  if (to <= from) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

bool keepalive_due(Instant last_send, Instant now, Duration after) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(after);
  // 900 ms truncates to 0 s, differs from `after` and so takes the exact comparison below.
  if (whole == after && whole.count() > 0) {
    return whole_seconds_between(last_send, now) >= whole.count();
  }
  return now >= last_send && now - last_send >= after;
}

std::optional<std::uint32_t> rtt_report_ms(Instant sent, Instant arrived, Duration limit) {
  if (arrived <= sent) return std::nullopt;
  const Duration elapsed = arrived - sent;
  if (elapsed > limit) return std::nullopt;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  const auto clamped = std::clamp<std::int64_t>(ms, 1, std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint32_t>(clamped);
}

Duration reconnect_delay(const Timings& timings, int attempt) {
  return timings.reconnect_step * std::max(attempt, 0);
}

Instant next_tick(Instant due, Instant now, Duration period) {
  if (period <= Duration::zero()) return now;
  if (now < due) return due;
  // Due at 0 with period 200 and now 1050: five periods have passed, so the result is 1200.
  const auto missed = (now - due) / period;
  return due + period * (missed + 1);
}

}  // namespace vantorel::tracking
