#pragma once

// Starting a tracking round: the round's channels and the console's ends of them.

#include "base/async_queue.h"
#include "base/done_queue.h"
#include "base/latest_value_channel.h"
#include "control/api_client.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "tracking/node_connection.h"
#include "tracking/session_event.h"
#include "tracking/tracker_state.h"

#include <boost/asio/any_io_executor.hpp>

#include <optional>
#include <string>

namespace vantorel::tracking {

// The console's ends of a round's channels. Releasing the handle closes its senders, which the
// session task takes as the end of the round.
struct RoundHandle {
  // Each new encoded observation of a recognised frame; a newer one replaces one not yet sent.
  LatestValueSender<std::optional<EncodedObservation>> observations;
  // One item per reset the player asks for; refused (`SendStatus::full`) while one waits.
  QueueSender<ResetRequest> resets;
  // Set to true to end the round.
  LatestValueSender<bool> stop;
  // Closes when the session task has ended (after its final `SessionEvent::Ended`).
  DoneReceiver done;
  // The round's events, in order.
  QueueReceiver<SessionEvent> events;
};

struct RoundOptions {
  NodeSettings settings;
  TrackerState::OutcomeReporter outcome_reporter;  // empty: report to the account API
};

// Creates the round's channels and spawns the session task on a strand of the tracking runtime.
RoundHandle spawn_round(control::ApiClient api, std::string session_id, protocol::Profile profile,
                        std::optional<protocol::AiRuleList> ai_rules, bool resume,
                        RoundOptions options = {});

// The same on another executor (a strand of it is used).
RoundHandle spawn_round_on(boost::asio::any_io_executor executor, control::ApiClient api,
                           std::string session_id, protocol::Profile profile,
                           std::optional<protocol::AiRuleList> ai_rules, bool resume,
                           RoundOptions options = {});

}  // namespace vantorel::tracking
