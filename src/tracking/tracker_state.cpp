/*
 * Turns what the node says into the round's state and into events for the console.
 * Acknowledgements update the journal and produce snapshots; decision references and the
 * availability flag drive the advice shown. Advice changes pass through one function that drops
 * repeats, and events leave through one function that limits waiting snapshots to one. Outcome
 * reports take a separate path, as background calls to the account API.
 */
#include "tracking/tracker_state.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <utility>

#include "base/runtime.h"

namespace vantorel::tracking {

TrackerState::TrackerState(control::ApiClient api_client, std::string login_session_id,
                           protocol::Profile round_profile,
                           std::optional<protocol::AiRuleList> rules, RoundChannels channels)
    : api(std::move(api_client)),
      session_id(std::move(login_session_id)),
      profile(std::move(round_profile)),
      ai_rules(std::move(rules)),
      observations(std::move(channels.observations)),
      resets(std::move(channels.resets)),
      stop(std::move(channels.stop)),
      events(std::move(channels.events)) {}

void TrackerState::send(SessionEvent event) {
  // A snapshot is the node's whole state: only the newest one may wait for the console, so a
  // console that falls behind (or a node that repeats its acknowledgement) cannot pile them up.
  if (std::holds_alternative<SessionEvent::Snapshot>(event.value)) {
    events.try_send_replacing(std::move(event), [](const SessionEvent& waiting) {
      return std::holds_alternative<SessionEvent::Snapshot>(waiting.value);
    });
    return;
  }
  events.try_send(std::move(event));
}

void TrackerState::set_advice_ref(std::optional<AiAdviceRef> next) {
  // While a reset is pending a new reference acts as none, so a decision already held is withdrawn
  // rather than kept.
  if (reset_pending) next.reset();
  std::optional<AiAdviceRef> old = std::exchange(advice_ref, std::move(next));
  if (!old && !advice_ref) return;
  if (old && !advice_ref) {
    set_advice(AiAdviceState{AiAdviceState::Idle{}});
    return;
  }
  // The same key may come with a new revision or operation: the reference is already replaced
  // above, but advice on display must not fall back to Computing.
  if (old && old->decision_key == advice_ref->decision_key) return;
  set_advice(AiAdviceState{AiAdviceState::Computing{}});
}

void TrackerState::set_advice(AiAdviceState state) {
  if (state == advice) return;
  // Stored before sending, so the state moves on even if the event is dropped.
  advice = state;
  send(SessionEvent{SessionEvent::Advice{std::move(state)}});
}

void TrackerState::report_outcome(std::string phase, std::string outcome) {
  if (outcome_reporter) {
    outcome_reporter(std::move(phase), std::move(outcome));
    return;
  }
  // Nobody waits for the report; its result is dropped by the client itself.
  boost::asio::co_spawn(
      tracking_runtime().executor(),
      [](control::ApiClient client, std::string id, std::string phase_text,
         std::string outcome_text) -> boost::asio::awaitable<void> {
        // The coroutine owns its arguments and the lambda captures nothing, so the call may
        // outlive this state.
        co_await client.report_connection_outcome(std::move(id), std::move(phase_text),
                                                  std::move(outcome_text));
      }(api, session_id, std::move(phase), std::move(outcome)),
      boost::asio::detached);
}

void TrackerState::on_ack(std::uint64_t ack_seq, std::uint64_t revision,
                          std::optional<GameSnapshot> snapshot) {
  // Only an acknowledgement of everything sent counts. The exchange marks the phase reported, so
  // repeats stay silent until the phase is set again.
  if (ack_seq == journal.sent_seq()) {
    const OutcomePhase phase = std::exchange(outcome_phase, OutcomePhase::reported);
    if (phase == OutcomePhase::startup) report_outcome("startup", "ready");
    if (phase == OutcomePhase::recovery) report_outcome("recovery", "ready");
  }
  journal.record_ack(ack_seq, revision);
  send(SessionEvent{SessionEvent::Snapshot{ack_seq, revision, std::move(snapshot)}});
}

void TrackerState::set_ai_availability(bool enabled) {
  // The first call is sent even when it matches the initial false. Without rules nothing is sent,
  // but the flag is still kept.
  if (ai_rules && (!ai_availability_sent || enabled != ai_enabled)) {
    send(SessionEvent{SessionEvent::AiAvailability{enabled}});
    ai_availability_sent = true;
  }
  ai_enabled = enabled;
  // Comes after the availability event, so the console learns that advice is off before it sees
  // Idle.
  if (!enabled) set_advice_ref(std::nullopt);
}

std::optional<AiAdviceRef> accept_advice_ref(const TrackerState& state,
                                             std::optional<AiAdviceRef> ref,
                                             std::uint64_t revision) {
  // Each check turns a bad reference into none, which the caller can hand on as a withdrawal.
  if (!ref || !state.ai_enabled || ref->decision_key.size() != 32 ||
      ref->source_revision != revision || (ref->operation != 1 && ref->operation != 2)) {
    return std::nullopt;
  }
  return ref;
}

void send_status(TrackerState& state, std::string_view text) {
  state.send(SessionEvent{SessionEvent::Status{std::string(text)}});
}

}  // namespace vantorel::tracking
