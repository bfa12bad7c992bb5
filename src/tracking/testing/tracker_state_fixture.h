#pragma once

// Tests' round state: a tracker state with live channels, an account client that is never called
// (the outcome reports are recorded instead) and helpers that read the events sent so far.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tracking/tracker_state.h"

namespace vantorel::tracking::testing_support {

struct Outcome {
  std::string phase;
  std::string outcome;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// One client for every fixture (making one sets up TLS, which is slow); it is never called.
inline const control::ApiClient& test_client() {
  static const control::ApiClient client = [] {
    control::ApiSettings settings{.origin = "http://127.0.0.1:9",
                                  .keys = control::PayloadKeys({}, {}),
                                  .credential_service = "vantorel-test",
                                  .http = {},
                                  .credentials = {}};
    return *control::ApiClient::create(std::move(settings));
  }();
  return client;
}

class RoundFixture {
 public:
  explicit RoundFixture(bool with_ai_rules = true) {
    auto observations = latest_value_channel<std::optional<EncodedObservation>>(std::nullopt);
    auto resets = bounded_queue<ResetRequest>(1);
    auto stop = latest_value_channel<bool>(false);
    auto events = unbounded_queue<SessionEvent>();
    observation_sender_ =
        std::make_unique<decltype(observations.sender)>(std::move(observations.sender));
    reset_sender_ = std::make_unique<QueueSender<ResetRequest>>(std::move(resets.sender));
    stop_sender_ = std::make_unique<LatestValueSender<bool>>(std::move(stop.sender));
    events_ = std::make_unique<QueueReceiver<SessionEvent>>(std::move(events.receiver));

    std::optional<protocol::AiRuleList> rules;
    if (with_ai_rules) rules = protocol::AiRuleList{"dou_dizhu", {{"enable_3_2", true}}};
    state = std::make_unique<TrackerState>(
        test_client(), "login-session", protocol::Profile{}, std::move(rules),
        RoundChannels{std::move(observations.receiver), std::move(resets.receiver),
                      std::move(stop.receiver), std::move(events.sender)});
    state->outcome_reporter = [this](std::string phase, std::string outcome) {
      outcomes.push_back({std::move(phase), std::move(outcome)});
    };
  }

  // Every event sent since the last call, in order.
  std::vector<SessionEvent> take_events() {
    std::vector<SessionEvent> out;
    for (;;) {
      auto received = events_->try_receive();
      if (!received.item) break;
      out.push_back(std::move(*received.item));
    }
    return out;
  }

  // The console's receiving end goes away; later sends are dropped.
  void drop_console() { events_.reset(); }

  // The journal as if `count` messages had been sent and acknowledged.
  void advance_journal(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
      auto sent = state->journal.append(SequencedNewRound{});
      state->journal.record_ack(state->journal.sent_seq(), state->journal.revision());
      (void)sent;
    }
  }

  std::unique_ptr<TrackerState> state;
  std::vector<Outcome> outcomes;

 private:
  std::unique_ptr<LatestValueSender<std::optional<EncodedObservation>>> observation_sender_;
  std::unique_ptr<QueueSender<ResetRequest>> reset_sender_;
  std::unique_ptr<LatestValueSender<bool>> stop_sender_;
  std::unique_ptr<QueueReceiver<SessionEvent>> events_;
};

inline SessionEvent advice_event(AiAdviceState state) {
  return SessionEvent{SessionEvent::Advice{std::move(state)}};
}
inline AiAdviceState idle() { return AiAdviceState{AiAdviceState::Idle{}}; }
inline AiAdviceState computing() { return AiAdviceState{AiAdviceState::Computing{}}; }

inline AiAdviceRef decision(char key, std::uint64_t revision = 0, std::uint32_t operation = 2) {
  return AiAdviceRef{Bytes(32, static_cast<std::uint8_t>(key)), revision, operation};
}

}  // namespace vantorel::tracking::testing_support
