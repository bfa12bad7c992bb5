#pragma once

// Every duration of a tracking round in one record, with the service protocol's values as
// defaults, and the clock they are measured on. The session task, the node connection and its loop
// take it as a parameter and read the time only through it, so tests run whole rounds on a clock
// they move by hand; the boundary rules that decide on those durations are the small pure functions
// below.

#include "tracking/round_clock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantorel::tracking {

struct Timings {
  // Where the round reads the time and waits for it: the steady clock unless a test says otherwise.
  std::shared_ptr<RoundClock> clock = steady_round_clock();
  Instant now() const { return clock->now(); }

  // Node connection: opening (TCP, TLS and upgrade), each send, and the wait for `Ready`. The
  // opening is timed by the socket layer on the steady clock, whatever `clock` is.
  Duration connect_limit = std::chrono::seconds(8);
  Duration send_limit = std::chrono::seconds(5);
  Duration ready_limit = std::chrono::seconds(8);

  // Connection loop.
  Duration tick = std::chrono::milliseconds(200);
  Duration first_ack_limit = std::chrono::seconds(60);  // after `Ready`
  Duration ack_limit = std::chrono::seconds(35);        // after each sequenced send
  Duration keepalive_after = std::chrono::seconds(45);  // without a send
  Duration reauth_reply_limit = std::chrono::seconds(5);
  Duration rtt_report_limit = std::chrono::milliseconds(35'000);

  // Session task: the delay before reconnect attempt n is n times this.
  Duration reconnect_step = std::chrono::milliseconds(300);

  // Every duration divided by `factor` (at least one nanosecond each), for tests.
  Timings scaled_down(std::int64_t factor) const;
};

// The whole seconds between two instants, rounded down; 0 when `to` is not after `from`.
std::int64_t whole_seconds_between(Instant from, Instant to);

// The keepalive rule: at least `after` has passed since the last send, counted in whole seconds
// when `after` is a whole number of seconds (45 s: 44.999 s is not enough), else exactly.
bool keepalive_due(Instant last_send, Instant now, Duration after);

// The latency measured on an acknowledgement: none when the arrival is not after the send or the
// elapsed time exceeds `limit` (exactly `limit` still counts); otherwise whole milliseconds, at
// least 1, saturated to 32 bits.
std::optional<std::uint32_t> rtt_report_ms(Instant sent, Instant arrived, Duration limit);

// Deadline checks: an instant has been reached (now at or after it).
inline bool reached(Instant now, Instant deadline) { return now >= deadline; }

// The delay before reconnect attempt `attempt` (1-based).
Duration reconnect_delay(const Timings& timings, int attempt);

// The next tick after `now` for a tick that was due at `due` with period `period`: missed ticks are
// skipped, so the result is the first multiple of the period after `due` that lies after `now`.
Instant next_tick(Instant due, Instant now, Duration period);

}  // namespace vantorel::tracking
