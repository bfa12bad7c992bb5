/*
 * Drives a round's state directly, without a node, and checks two results: the events the console
 * would receive and the outcomes reported. The fixture's queue is drained between steps, so each
 * expectation covers only the events since the previous drain. Outcomes normally land in the
 * fixture's recorder; one test removes it to follow a report through to a fake account API. Order
 * matters in the event comparisons, since whole lists are compared.
 */
#include "tracking/tracker_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fake_api/fake_api.h"
#include "tracking/testing/tracker_state_fixture.h"

namespace vantorel::tracking {
namespace {

using namespace testing_support;
using Events = std::vector<SessionEvent>;

AiAdviceState items(std::vector<AiAdviceItem> list) {
  return AiAdviceState{AiAdviceState::Items{std::move(list)}};
}
AiAdviceItem play(std::vector<std::uint8_t> cards, std::uint32_t ppm) {
  return AiAdviceItem{AiAdviceItem::Play{std::move(cards), ppm}};
}
AiAdviceItem bid(std::uint32_t points) { return AiAdviceItem{AiAdviceItem::Bid{points}}; }

// Walks one reference through first arrival, update, replacement and withdrawal. What is stored
// and what is shown are checked apart, because a reference can change without any event.
TEST(TrackerStateAdviceRef, FollowsTheDecisionThroughItsStates) {
  RoundFixture round;
  TrackerState& state = *round.state;

  state.set_advice_ref(std::nullopt);  // nothing held, nothing withdrawn
  EXPECT_EQ(round.take_events(), Events{});

  state.set_advice_ref(decision('a', 1));
  state.set_advice_ref(decision('a', 2, 1));  // the same decision again: one Computing only
  EXPECT_EQ(round.take_events(), Events{advice_event(computing())});
  EXPECT_EQ(state.advice_ref, decision('a', 2, 1));  // but the stored reference is replaced

  // The key differs, so Computing is asked for again, but it equals the state already shown and
  // sends nothing.
  state.set_advice_ref(decision('b'));  // a new decision while Computing is shown
  EXPECT_EQ(round.take_events(), Events{});

  // Changes only the advice shown; the reference to decision b stays, so the next key is compared
  // with it.
  state.set_advice(items({bid(2)}));
  round.take_events();
  state.set_advice_ref(decision('c'));  // a new decision while advice is shown: no Idle between
  EXPECT_EQ(round.take_events(), Events{advice_event(computing())});

  state.set_advice_ref(std::nullopt);
  EXPECT_EQ(round.take_events(), Events{advice_event(idle())});
  EXPECT_FALSE(state.advice_ref.has_value());
}

// The first reference during the reset removes the held one and sends Idle. The second finds
// nothing held and nothing accepted, so it returns without an event.
TEST(TrackerStateAdviceRef, IgnoredWhileAResetIsPending) {
  RoundFixture round;
  TrackerState& state = *round.state;
  state.set_advice_ref(decision('a'));
  round.take_events();

  state.reset_pending = 5;
  state.set_advice_ref(decision('b'));  // counts as a withdrawal
  EXPECT_EQ(round.take_events(), Events{advice_event(idle())});
  state.set_advice_ref(decision('c'));
  EXPECT_EQ(round.take_events(), Events{});
  EXPECT_FALSE(state.advice_ref.has_value());
}

// Equality covers the whole content: card order, the ppm value, list length, message text and the
// kind of item. A bid of 0 and an empty play with 0 therefore still differ.
TEST(TrackerStateSetAdvice, EqualStatesSendNothing) {
  struct Case {
    AiAdviceState shown;
    AiAdviceState next;
    bool sends;
  };
  const AiAdviceState message_a{AiAdviceState::Message{"服务繁忙，请稍后重试"}};
  const AiAdviceState message_b{AiAdviceState::Message{"计算超时，请稍后重试"}};
  const Case cases[] = {
      {idle(), idle(), false},
      {computing(), computing(), false},
      {items({play({1, 2}, 10)}), items({play({1, 2}, 10)}), false},
      {items({bid(1), bid(3)}), items({bid(1), bid(3)}), false},
      {items({play({1, 2}, 10)}), items({play({1, 2}, 11)}), true},
      {items({play({1, 2}, 10)}), items({play({2, 1}, 10)}), true},
      {items({bid(1)}), items({bid(1), bid(2)}), true},
      {items({bid(0)}), items({play({}, 0)}), true},
      {message_a, message_a, false},
      {message_a, message_b, true},
      {idle(), computing(), true},
  };
  for (const auto& c : cases) {
    RoundFixture round;
    // Written straight into the field, so the starting state leaves no event of its own in the
    // queue.
    round.state->advice = c.shown;
    round.state->set_advice(c.next);
    const Events expected = c.sends ? Events{advice_event(c.next)} : Events{};
    EXPECT_EQ(round.take_events(), expected);
    EXPECT_EQ(round.state->advice, c.next);
  }
}

// Two messages are already acknowledged and a third is in flight, so acknowledging 2 is incomplete
// and acknowledging 3 is complete. Every acknowledgement sends its snapshot, whether or not it
// reports an outcome.
TEST(TrackerStateOnAck, ReportsTheFirstCompleteAcknowledgementOnce) {
  RoundFixture round;
  TrackerState& state = *round.state;
  round.advance_journal(2);
  (void)state.journal.append(SequencedNewRound{});  // seq 3 in flight

  state.on_ack(2, 4, std::nullopt);  // below sent_seq: no report, still a snapshot
  EXPECT_EQ(round.outcomes, std::vector<Outcome>{});
  EXPECT_EQ(round.take_events(),
            (Events{SessionEvent{SessionEvent::Snapshot{2, 4, std::nullopt}}}));
  EXPECT_EQ(state.journal.acked_seq(), 2u);
  EXPECT_EQ(state.journal.revision(), 4u);

  GameSnapshot snapshot;
  snapshot.hand_cards = {1};
  // This one matches the last number sent, so it reports startup and moves the phase to reported.
  state.on_ack(3, 5, snapshot);
  EXPECT_EQ(round.take_events(), (Events{SessionEvent{SessionEvent::Snapshot{3, 5, snapshot}}}));
  state.on_ack(3, 5, std::nullopt);  // a second complete acknowledgement reports nothing more
  EXPECT_EQ(round.outcomes, (std::vector<Outcome>{{"startup", "ready"}}));
  EXPECT_EQ(round.take_events(),
            (Events{SessionEvent{SessionEvent::Snapshot{3, 5, std::nullopt}}}));
  EXPECT_EQ(state.outcome_phase, OutcomePhase::reported);

  // Sets the phase by hand; the same sequence number then reports again, this time as recovery.
  state.outcome_phase = OutcomePhase::recovery;  // the session reconnected
  state.on_ack(3, 5, std::nullopt);
  EXPECT_EQ(round.outcomes, (std::vector<Outcome>{{"startup", "ready"}, {"recovery", "ready"}}));
}

// The first value is announced even though false is also the initial one, because until then the
// console has been told nothing. After that only changes are sent.
TEST(TrackerStateAiAvailability, SentOnceAndOnChangesInRoundsWithRules) {
  RoundFixture round;
  TrackerState& state = *round.state;
  state.set_ai_availability(false);  // the first grant, flag false
  EXPECT_EQ(round.take_events(), Events{SessionEvent{SessionEvent::AiAvailability{false}}});
  state.set_ai_availability(false);
  EXPECT_EQ(round.take_events(), Events{});
  state.set_ai_availability(true);
  EXPECT_EQ(round.take_events(), Events{SessionEvent{SessionEvent::AiAvailability{true}}});
  EXPECT_TRUE(state.ai_enabled);

  state.set_advice_ref(decision('a'));
  round.take_events();
  state.set_ai_availability(false);  // switching off withdraws the decision
  EXPECT_EQ(round.take_events(),
            (Events{SessionEvent{SessionEvent::AiAvailability{false}}, advice_event(idle())}));

  // Without rules the console gets no availability events, yet the flag must still follow the
  // node, since accepting a reference depends on it.
  RoundFixture without_rules(false);
  without_rules.state->set_ai_availability(false);
  without_rules.state->set_ai_availability(true);
  EXPECT_EQ(without_rules.take_events(), Events{});
  EXPECT_TRUE(without_rules.state->ai_enabled);
}

// Starts from references that pass and then breaks one condition at a time: revision, operation,
// key length, presence and finally the availability flag. Lengths 31 and 33 sit on either side of
// the required 32.
TEST(AcceptAdviceRef, KeepsOnlyAReferenceForTheGivenRevision) {
  RoundFixture round;
  TrackerState& state = *round.state;
  state.ai_enabled = true;
  EXPECT_EQ(accept_advice_ref(state, decision('a', 7, 1), 7), decision('a', 7, 1));
  EXPECT_EQ(accept_advice_ref(state, decision('a', 7, 2), 7), decision('a', 7, 2));
  EXPECT_EQ(accept_advice_ref(state, decision('a', 6), 7), std::nullopt);
  EXPECT_EQ(accept_advice_ref(state, decision('a', 7, 3), 7), std::nullopt);
  EXPECT_EQ(accept_advice_ref(state, decision('a', 7, 0), 7), std::nullopt);
  EXPECT_EQ(accept_advice_ref(state, AiAdviceRef{Bytes(31, 1), 7, 1}, 7), std::nullopt);
  EXPECT_EQ(accept_advice_ref(state, AiAdviceRef{Bytes(33, 1), 7, 1}, 7), std::nullopt);
  EXPECT_EQ(accept_advice_ref(state, std::nullopt, 7), std::nullopt);
  state.ai_enabled = false;
  EXPECT_EQ(accept_advice_ref(state, decision('a', 7, 1), 7), std::nullopt);
}

// With the receiver gone the events are lost, but the calls must still return normally and leave
// Computing as the current advice.
TEST(TrackerStateEvents, SendingAfterTheConsoleLeftChangesOnlyTheState) {
  RoundFixture round;
  round.drop_console();
  round.state->set_advice_ref(decision('a'));
  send_status(*round.state, "已连接记牌服务");
  EXPECT_EQ(round.state->advice, computing());
}

// A console that does not keep up holds one snapshot at most: each new one replaces the one still
// waiting and takes its place at the end; every other event stays, in order.
TEST(TrackerStateEvents, OnlyTheNewestSnapshotWaitsForTheConsole) {
  RoundFixture round;
  TrackerState& state = *round.state;
  GameSnapshot big;
  // A large hand makes each snapshot costly to hold, as in the case the replacement rule is for.
  big.hand_cards.assign(10'000, 3);
  const auto snapshot_event = [](std::uint64_t revision, std::optional<GameSnapshot> s) {
    return SessionEvent{SessionEvent::Snapshot{0, revision, std::move(s)}};
  };
  send_status(state, "已连接记牌服务");
  state.on_ack(0, 1, big);
  state.set_advice_ref(decision('a', 1));
  // Nothing has been sent, so sequence 0 is acknowledged each time and only the revision changes.
  // These 59 snapshots replace one another behind the Computing event.
  for (std::uint64_t revision = 2; revision <= 60; ++revision) state.on_ack(0, revision, big);
  send_status(state, "连接中断，正在恢复本局");
  // Replaces revision 60 and goes to the end, which is why the expected list has the snapshot
  // after the second status although earlier ones were sent before it.
  state.on_ack(0, 61, std::nullopt);
  EXPECT_EQ(round.take_events(),
            (Events{SessionEvent{SessionEvent::Status{"已连接记牌服务"}}, advice_event(computing()),
                    SessionEvent{SessionEvent::Status{"连接中断，正在恢复本局"}},
                    snapshot_event(61, std::nullopt)}));

  // Once the console has taken one, the next waits again.
  state.on_ack(0, 62, big);
  EXPECT_EQ(round.take_events(), Events{snapshot_event(62, big)});
}

// Covers the path used when no recorder is set: a detached task on the tracking runtime, so the
// test has to wait for its effect.
TEST(TrackerStateOutcome, ReportsGoToTheAccountApiInTheBackground) {
  testing::FakeApi api;
  auto client = control::ApiClient::create(api.client_settings());
  ASSERT_TRUE(client.has_value()) << client.error().full_text();
  RoundFixture round;
  // The client must be replaced before the acknowledgement, because the report copies it at the
  // moment it starts.
  round.state->api = *client;
  // A null function counts as empty, which selects the background call.
  round.state->outcome_reporter = nullptr;
  round.state->on_ack(0, 0, std::nullopt);  // nothing sent yet: complete
  ASSERT_TRUE(api.wait_for_requests(1, std::chrono::seconds(10)));
  // The fake logs a request as it arrives and records the outcome while answering it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls until the outcome appears or ten seconds pass; on a timeout the comparison below fails
  // instead of the test hanging.
  while (api.tracker().outcomes().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(api.tracker().outcomes(),
            (std::vector<std::pair<std::string, std::string>>{{"startup", "ready"}}));
  const auto logged = api.requests_to("/tracker/v1/connection-outcomes");
  ASSERT_EQ(logged.size(), 1u);
  // The session id given to the fixture's state must arrive in the request header.
  EXPECT_EQ(logged[0].header("Session-Id"), "login-session");
}

}  // namespace
}  // namespace vantorel::tracking
