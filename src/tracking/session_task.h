#pragma once

// The task that runs one tracking round from start to end: it creates the server session, runs one
// node connection after another, and after a lost connection reconnects to the same session,
// reroutes it to another node or creates a new one; it ends on the player's stop or a fatal error,
// deletes the server session, reports the pending connection outcome and sends the final event.

#include "base/done_queue.h"
#include "control/api_client.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "tracking/node_connection.h"
#include "tracking/tracker_state.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace vantorel::tracking {

// Everything `spawn_round` hands over to the task; the task owns it.
struct SessionInputs {
  control::ApiClient api;
  std::string session_id;  // the login session
  protocol::Profile profile;
  std::optional<protocol::AiRuleList> ai_rules;
  bool resume = false;  // "replace_active" of the first session request
  RoundChannels channels;
  DoneSender done;
  // Replaces the default outcome reporter (tests record outcomes with it).
  TrackerState::OutcomeReporter outcome_reporter;
};

// Reconnect attempts per stretch without new acknowledgements; the next one ends the round.
inline constexpr int kMaxReconnectAttempts = 4;

// Whether a failed reconnect request leads to another attempt: API codes 10007, 10008 and 10010,
// and every error that is not a refusal of the service.
bool retry_after_reconnect_failure(const control::ApiError& error);

// Whether attempt `attempt` asks for a reroute rather than a connect token for the same node.
bool reroute_on_attempt(int attempt, const std::string& last_reason);

// Whether a route for the same session is newer than the current one: the same sid and a greater
// (session generation, connection generation) pair.
bool is_newer_route(const control::Grant& current, const control::Grant& next);

// Runs the round; never fails. The console learns the end from `SessionEvent::Ended` and from the
// done queue. Run it on a strand of the tracking runtime.
boost::asio::awaitable<void> run_session(SessionInputs inputs, NodeSettings settings);

}  // namespace vantorel::tracking
