#pragma once

// The state of one tracking round as its session task holds it: the account client and login
// session, the round's profile and AI rules, the recovery journal, the AI decision being computed
// and the advice last shown, the round's channels and the connection-outcome bookkeeping.
// Only the round's session task touches it, one step at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/async_queue.h"
#include "base/latest_value_channel.h"
#include "control/api_client.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "tracking/recovery_journal.h"
#include "tracking/server_messages.h"
#include "tracking/session_event.h"

namespace vantorel::tracking {

// The encoded observation of one recognised frame, as the console publishes it.
using EncodedObservation = Bytes;
// One reset asked for by the player (the reset queue's items carry no data).
struct ResetRequest {};

// Which connection outcome is still to be reported.
enum class OutcomePhase { startup, recovery, reported };

// The round's ends of its channels.
struct RoundChannels {
  LatestValueReceiver<std::optional<EncodedObservation>> observations;
  QueueReceiver<ResetRequest> resets;
  LatestValueReceiver<bool> stop;
  QueueSender<SessionEvent> events;
};

struct TrackerState {
  // Reports one connection outcome (phase, outcome) without waiting for it.
  using OutcomeReporter = std::function<void(std::string phase, std::string outcome)>;

  TrackerState(control::ApiClient api, std::string session_id, protocol::Profile profile,
               std::optional<protocol::AiRuleList> ai_rules, RoundChannels channels);

  // Sequence number of the last `NewRound` sent on this connection whose acknowledgement is
  // awaited; while present every new advice reference is ignored.
  std::optional<std::uint64_t> reset_pending;
  control::ApiClient api;
  std::string session_id;
  protocol::Profile profile;
  RecoveryJournal journal;
  std::optional<protocol::AiRuleList> ai_rules;
  std::optional<AiAdviceRef> advice_ref;
  AiAdviceState advice;
  LatestValueReceiver<std::optional<EncodedObservation>> observations;
  QueueReceiver<ResetRequest> resets;
  LatestValueReceiver<bool> stop;
  QueueSender<SessionEvent> events;
  bool ai_enabled = false;
  bool ai_availability_sent = false;
  OutcomePhase outcome_phase = OutcomePhase::startup;
  // Empty: each report is a detached task on the tracking runtime calling the account API's
  // outcome report with copies of `api` and `session_id`. Tests put a recorder here.
  OutcomeReporter outcome_reporter;

  // Replaces the decision reference and moves the shown advice to Idle or Computing.
  void set_advice_ref(std::optional<AiAdviceRef> next);
  // Shows a new advice state unless it equals the one shown.
  void set_advice(AiAdviceState state);
  void report_outcome(std::string phase, std::string outcome);
  // An acknowledgement from `Ready` or `Ack`: reports a complete first acknowledgement of the
  // connection, records it in the journal and sends the snapshot.
  void on_ack(std::uint64_t ack_seq, std::uint64_t revision, std::optional<GameSnapshot> snapshot);
  // Whether the node gives AI advice now (from a grant or `ReauthOk`).
  void set_ai_availability(bool enabled);
  // Puts an event on the queue; dropped when the console is gone.
  void send(SessionEvent event);
};

// The reference when the node gives advice, its key has 32 bytes, it belongs to `revision` and its
// operation is a bid (1) or a play (2); otherwise nothing.
std::optional<AiAdviceRef> accept_advice_ref(const TrackerState& state,
                                             std::optional<AiAdviceRef> ref,
                                             std::uint64_t revision);

void send_status(TrackerState& state, std::string_view text);

}  // namespace vantorel::tracking
