#pragma once

// The running phase of a node connection. Each turn waits on four sources at once and handles
// exactly one, looked at in a fixed order: the socket, the tick, the reset queue and the
// observation channel. Sequenced messages (observations and new-round requests) go one at a time,
// each acknowledged before the next; the round trip of an observation rides on the next one.

#include "tracking/grant_deadlines.h"
#include "tracking/node_connection.h"
#include "tracking/recovery_journal.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>

namespace vantorel::tracking {

// Which sources take part in a turn.
struct TurnSources {
  bool reset = false;
  bool observation = false;
  friend bool operator==(const TurnSources&, const TurnSources&) = default;
};

// Resets and observations take part only when nothing is in flight, no renewal awaits its answer
// and the journal has room; resets also only once the node has acknowledged something.
TurnSources turn_sources(const RecoveryJournal& journal, bool reauth_pending);

// What the tick decides, in its order of checks.
enum class TickAction {
  none,
  expired,         // the token ran out
  ack_overdue,     // the message in flight was not acknowledged in time
  reauth_overdue,  // the renewal was not answered in time
  reauthorise,     // time to renew the token
  keepalive,
};
struct TickInputs {
  Instant now;
  Instant expiry_at;
  Instant refresh_at;
  bool in_flight = false;
  Instant ack_deadline;
  std::optional<Instant> reauth_reply_deadline;  // set while a renewal awaits its answer
  Instant last_send;
  Duration keepalive_after;
};
TickAction decide_tick(const TickInputs& in);

// The loop's own values, made when `Ready` has been accepted.
struct LoopStart {
  GrantDeadlines deadlines;
  Instant ack_deadline;
  Instant last_send;
};

// Runs the loop until the connection ends.
boost::asio::awaitable<ConnectionResult> run_connection_loop(TrackerState& state,
                                                             const control::Route& route,
                                                             NodeLink& link, LoopStart start,
                                                             const NodeSettings& settings);

}  // namespace vantorel::tracking
