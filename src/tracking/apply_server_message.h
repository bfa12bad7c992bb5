#pragma once

// Applies one node message, after the connection's `Ready`, to the round's state: checks it against
// the journal and the grant, takes checkpoints, renews the grant's timers, follows the AI decision
// and reports through session events.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "base/error.h"
#include "control/grant.h"
#include "tracking/grant_deadlines.h"
#include "tracking/server_messages.h"
#include "tracking/tracker_state.h"

namespace vantorel::tracking {

// Ends one connection but not the round; the session reconnects.
struct Lost {
  std::string reason;  // "connect_failed", "server_drain" or "idle_timeout"

  std::string text() const { return "记牌连接中断（" + reason + "）"; }
  Error error() const { return Error(text()); }
  friend bool operator==(const Lost&, const Lost&) = default;
};

// Why a connection ends: a `Lost`, or an error that ends the round (its text is the end text).
using ConnectionEnd = std::variant<Lost, Error>;
using ApplyResult = std::expected<void, ConnectionEnd>;

// Continue (a value), or end the connection or the round.
ApplyResult apply_server_message(TrackerState& state, ServerMessage message,
                                 const control::Grant& grant, GrantDeadlines& deadlines);

// What a node's `ErrorResponse` means: a `Lost`, or the error that ends the round.
ConnectionEnd error_response_outcome(std::int32_t code, std::uint32_t action);

// Why an AI update for the current decision is not shown, or the advice it gives.
std::expected<AiAdviceState, std::string> advice_from_update(const AiRecommendationUpdate& update);

}  // namespace vantorel::tracking
