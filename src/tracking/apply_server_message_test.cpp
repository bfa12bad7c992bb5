/*
 * Drives apply_server_message() with single node messages against a prepared round and checks the
 * result, the journal, the grant timers and the session events. ApplyFixture supplies the state,
 * and ReauthFixture adds a renewal in progress on top of it. A test builds a message that fits
 * this state, or spoils one field of such a message, so that a refusal can be traced to that
 * field. Results are compared as text through fatal_text(). Events pile up in the round until
 * take_events() drains them, so a test that expects exact events depends on the queue having been
 * emptied during setup.
 */
#include "tracking/apply_server_message.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tracking/testing/tracker_state_fixture.h"

namespace vantorel::tracking {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using Events = std::vector<SessionEvent>;

// Session generation 7 has to agree with ack() and update_for_k(), otherwise their messages would
// be refused or dropped before the rule under test is reached. The times are in seconds: refresh
// falls 240 s and expiry 600 s after server_time.
control::Grant live_grant() {
  control::Grant grant;
  grant.session_generation = 7;
  grant.server_time = 1'000'000;
  grant.refresh_after = 1'000'240;
  grant.expires_at = 1'000'600;
  grant.ai_advice_enabled = true;
  return grant;
}

// A round whose journal holds a checkpoint (generation 1, seq 2, revision 10), with seq 3 in
// flight, AI advice on and decision 'k' pending.
struct ApplyFixture {
  ApplyFixture() {
    // The order matters: the checkpoint covers seq 2 first, and the append then takes seq 3. That
    // leaves exactly one record in the journal, with acked_seq 2 and sent_seq 3.
    round.advance_journal(2);
    EXPECT_TRUE(state().journal.accept_checkpoint(2, 1, 10, Bytes{1}, 2).has_value());
    EXPECT_TRUE(state().journal.append(SequencedObservation{{9}}).has_value());
    state().ai_enabled = true;
    state().set_advice_ref(decision('k', 10));
    // Drops the events queued by the setup, such as the advice shown for decision 'k', so later
    // checks see just what the applied message caused.
    round.take_events();
  }
  TrackerState& state() { return *round.state; }
  ApplyResult apply(ServerMessage message) {
    return apply_server_message(state(), std::move(message), grant, deadlines);
  }

  RoundFixture round;
  control::Grant grant = live_grant();
  GrantDeadlines deadlines;
};

// Folds the three outcomes into one string. Success becomes "(continue)", so a message that is
// wrongly accepted shows up as a text mismatch, and the "Lost " prefix separates a lost connection
// from an error that ends the round.
std::string fatal_text(const ApplyResult& result) {
  if (result.has_value()) return "(continue)";
  if (const auto* lost = std::get_if<Lost>(&result.error())) return "Lost " + lost->reason;
  return std::get<Error>(result.error()).full_text();
}

// Builds an Ack with neither snapshot, capsule nor AI reference. Tests add those parts when a case
// needs them.
Ack ack(std::uint64_t seq, std::uint64_t revision) {
  Ack a;
  a.session_generation = 7;
  a.ack_seq = seq;
  a.revision = revision;
  return a;
}

TEST(ApplyReady, AfterTheConnectionIsEstablishedEndsTheRound) {
  ApplyFixture f;
  EXPECT_EQ(fatal_text(f.apply(Ready{})), "节点返回了意外事件");
}

// The accepted baseline is seq 3 at revision 10. An Ack has to name exactly the sent seq, so 2 is
// refused although it equals acked_seq, and 4 is refused because it was not sent yet. Revision 9
// goes backwards. Revision 11 is new state and has to bring both a snapshot and a capsule.
TEST(ApplyAck, RefusalsEndTheRound) {
  struct Case {
    std::string name;
    Ack message;
    std::string text;
  };
  // Seq and revision are acceptable here, so the generation, 8 against the grant's 7, is the sole
  // reason for the refusal.
  Ack other_generation = ack(3, 10);
  other_generation.session_generation = 8;
  Ack snapshot_without_capsule = ack(3, 11);
  snapshot_without_capsule.snapshot = GameSnapshot{};
  Ack capsule_without_snapshot = ack(3, 11);
  capsule_without_snapshot.capsule = {1};
  // Has both parts that a new revision needs, so it passes the completeness check and fails later,
  // when the journal is asked to take the checkpoint.
  Ack bad_checkpoint = ack(3, 11);
  bad_checkpoint.snapshot = GameSnapshot{};
  bad_checkpoint.capsule = {1};
  bad_checkpoint.capsule_generation = 0;
  const Case cases[] = {
      {"other_generation", other_generation, "节点确认序号不匹配"},
      {"below_sent_seq_though_not_below_acked", ack(2, 10), "节点确认序号不匹配"},
      {"beyond_sent_seq", ack(4, 10), "节点确认序号不匹配"},
      {"older_revision", ack(3, 9), "节点确认序号不匹配"},
      {"new_revision_without_capsule", snapshot_without_capsule, "节点缺少状态快照"},
      {"new_revision_without_snapshot", capsule_without_snapshot, "节点缺少状态快照"},
      {"checkpoint_refused", bad_checkpoint, "节点检查点无效"},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case keeps one message from changing the journal that the next case
    // starts from.
    ApplyFixture f;
    EXPECT_EQ(fatal_text(f.apply(c.message)), c.text) << c.name;
    // A refused Ack is never recorded: no acknowledgement, outcome report or snapshot.
    EXPECT_EQ(f.state().journal.acked_seq(), 2u) << c.name;
    // The capsule and revision still have their setup values, so a refusal at the checkpoint step
    // must not leave the new revision 11 behind.
    EXPECT_EQ(f.state().journal.revision(), 10u) << c.name;
    EXPECT_EQ(f.state().journal.capsule(), (Bytes{1})) << c.name;
    EXPECT_TRUE(f.round.take_events().empty()) << c.name;
    EXPECT_TRUE(f.round.outcomes.empty()) << c.name;
  }
}

// A capsule may arrive without a new revision. Its checkpoint at seq 3 covers the record in
// flight, so the record count drops from 1 to 0, while the capsule generation moves from 1 to 2.
TEST(ApplyAck, CheckpointAtTheSameRevisionKeepsTheDecision) {
  ApplyFixture f;
  Ack a = ack(3, 10);
  a.capsule = {6};
  a.checkpoint_seq = 3;
  a.capsule_generation = 2;
  EXPECT_TRUE(f.apply(a).has_value());
  EXPECT_EQ(f.state().journal.record_count(), 0u);
  EXPECT_EQ(f.state().journal.capsule_generation(), 2u);
  // A capsule alone carries no game state, so the pending decision stays.
  EXPECT_EQ(f.state().advice_ref, decision('k', 10));
  EXPECT_EQ(f.round.take_events(), (Events{SessionEvent{SessionEvent::Snapshot{3, 10, {}}}}));
}

// An Ack with counters alone moves acked_seq from 2 to 3 and still produces a Snapshot event,
// whose game state is empty. The first accepted Ack also reports the startup outcome as ready.
TEST(ApplyAck, SameRevisionWithoutStateOnlyMovesTheCounters) {
  ApplyFixture f;
  EXPECT_TRUE(f.apply(ack(3, 10)).has_value());
  EXPECT_EQ(f.state().journal.acked_seq(), 3u);
  EXPECT_EQ(f.round.take_events(), (Events{SessionEvent{SessionEvent::Snapshot{3, 10, {}}}}));
  EXPECT_EQ(f.state().advice_ref, decision('k', 10));
  EXPECT_EQ(f.round.outcomes, (std::vector<Outcome>{{"startup", "ready"}}));
}

// When an Ack brings a snapshot but no AI reference, the node no longer has a decision pending, so
// 'k' is withdrawn. Compare the capsule-only Ack above, which leaves it in place.
TEST(ApplyAck, NewStateTakesTheCheckpointAndWithdrawsAMissingReference) {
  ApplyFixture f;
  Ack a = ack(3, 11);
  a.snapshot = GameSnapshot{};
  a.snapshot->status = 2;
  a.capsule = {5, 5};
  a.checkpoint_seq = 3;
  a.capsule_generation = 2;
  EXPECT_TRUE(f.apply(a).has_value());
  EXPECT_EQ(f.state().journal.record_count(), 0u);
  EXPECT_EQ(f.state().journal.capsule(), (Bytes{5, 5}));
  EXPECT_EQ(f.state().journal.revision(), 11u);
  // The order is part of the check: the new game state is announced before the advice that
  // belonged to the old one goes idle.
  EXPECT_EQ(f.round.take_events(), (Events{SessionEvent{SessionEvent::Snapshot{3, 11, a.snapshot}},
                                           advice_event(idle())}));
}

// A node that repeats its last acknowledgement with a large snapshot, again and again, while the
// console reads nothing: each repeat is accepted, but only the newest snapshot waits.
TEST(ApplyAck, RepeatedAcknowledgementsLeaveOneSnapshotWaiting) {
  ApplyFixture f;
  // Moves acked_seq to 3 first, so the Acks in the loop are true repeats: seq 3 equals both the
  // acked and the sent seq. Its own Snapshot event stays in the queue and has to be replaced as
  // well.
  ASSERT_TRUE(f.apply(ack(3, 10)).has_value());
  Ack repeated = ack(3, 10);
  repeated.snapshot = GameSnapshot{};
  repeated.snapshot->play_sequence.resize(20'000);
  for (int i = 0; i < 60; ++i) {
    // Numbers the repeats 0 to 59, so the surviving snapshot can be identified as the last one.
    repeated.snapshot->game_count = static_cast<std::uint64_t>(i);
    ASSERT_TRUE(f.apply(repeated).has_value()) << i;
  }
  const Events events = f.round.take_events();
  ASSERT_EQ(events.size(), 2u);  // the newest snapshot and the withdrawn decision's Idle
  // Idle comes first because the first repeat withdrew the decision, and each later snapshot
  // replaced the waiting one and went to the end of the queue.
  EXPECT_EQ(events[0], advice_event(idle()));
  const auto* last = std::get_if<SessionEvent::Snapshot>(&events[1].value);
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(last->snapshot.has_value());
  EXPECT_EQ(last->snapshot->game_count, 59u);
}

// A reference is taken over when its revision equals the Ack's. In the first block 10 matches 10
// and 'n' replaces 'k'. In the second block 9 does not match 10, which leaves the round with no
// decision at all, even though the Ack brings no snapshot.
TEST(ApplyAck, CarriedReferenceMustBelongToTheAckedRevision) {
  {
    ApplyFixture f;
    Ack a = ack(3, 10);
    a.ai_advice = decision('n', 10, 1);
    EXPECT_TRUE(f.apply(a).has_value());
    EXPECT_EQ(f.state().advice_ref, decision('n', 10, 1));
    // Computing was already shown for the previous decision, so no advice event.
    EXPECT_EQ(f.round.take_events(), (Events{SessionEvent{SessionEvent::Snapshot{3, 10, {}}}}));
  }
  {
    ApplyFixture f;
    Ack a = ack(3, 10);
    a.ai_advice = decision('n', 9);  // stale: dropped, and the Ack withdraws the held one
    EXPECT_TRUE(f.apply(a).has_value());
    EXPECT_FALSE(f.state().advice_ref.has_value());
  }
}

// The Ack for seq 3 reaches the reset pending at seq 3. The mark is cleared, but the decision
// carried by that same Ack is not adopted, and the earlier decision 'k' is gone too.
TEST(ApplyAck, ReachingThePendingResetClearsIt) {
  ApplyFixture f;
  f.state().reset_pending = 3;
  Ack a = ack(3, 10);
  a.ai_advice = decision('n', 10);  // offered first and ignored while the reset is pending
  EXPECT_TRUE(f.apply(a).has_value());
  EXPECT_FALSE(f.state().reset_pending.has_value());
  EXPECT_FALSE(f.state().advice_ref.has_value());
  EXPECT_EQ(f.state().advice, idle());
}

// Adds a pending renewal whose grant starts at server time 2'000'000, with refresh after 300 s and
// expiry after 600 s. The values differ from live_grant(), so a test can tell which grant set the
// timers.
struct ReauthFixture : ApplyFixture {
  ReauthFixture() {
    PendingReauth pending{live_grant(), issued_at, issued_at + 5s};
    pending.grant.expires_at = 2'000'600;
    pending.grant.server_time = 2'000'000;
    pending.grant.refresh_after = 2'000'300;
    pending.grant.ai_advice_enabled = true;
    deadlines.pending_reauth = pending;
  }
  // Builds the reply that matches the pending grant. The grant counts in seconds and the message
  // in milliseconds, so 2'000'600 becomes 2'000'600'000.
  ReauthOk reply(bool ai, std::optional<AiAdviceRef> ref = std::nullopt) {
    return ReauthOk{2'000'600ull * 1000, ai, std::move(ref)};
  }
  // The constructor body may use this member although it is declared below it, since member
  // initialisers run before the body.
  MonotonicTime issued_at = MonotonicTime{} + 1000s;
};

// Without a pending renewal a ReauthOk has nothing to answer and gets its own error text. With
// one, a mismatch consumes the pending renewal and leaves the refresh timer as it was.
TEST(ApplyReauthOk, RefusalsEndTheRoundAndDropThePendingRenewal) {
  {
    ApplyFixture f;
    EXPECT_EQ(fatal_text(f.apply(ReauthOk{})), "收到未知的续期结果");
  }
  struct Case {
    std::string name;
    std::function<void(ReauthFixture&, ReauthOk&)> change;
  };
  // The first case sends 2'000'600 where 2'000'600'000 is expected. In the second the node
  // switches AI advice on although the pending grant does not allow it. In the third it names a
  // decision while saying that AI advice is off.
  const Case cases[] = {
      {"expiry_in_seconds", [](ReauthFixture&, ReauthOk& r) { r.token_expires_at_ms = 2'000'600; }},
      {"ai_on_while_lease_off",
       [](ReauthFixture& f, ReauthOk&) {
         f.deadlines.pending_reauth->grant.ai_advice_enabled = false;
       }},
      {"reference_with_ai_off",
       [](ReauthFixture&, ReauthOk& r) {
         r.ai_advice_enabled = false;
         r.ai_advice = decision('k', 10);
       }},
  };
  for (const auto& c : cases) {
    ReauthFixture f;
    ReauthOk r = f.reply(true);
    c.change(f, r);
    // Read after the change is made and before the message is applied, so the later comparison
    // covers the apply call alone.
    const MonotonicTime refresh_before = f.deadlines.refresh_at;
    EXPECT_EQ(fatal_text(f.apply(r)), "记牌续期结果不匹配") << c.name;
    EXPECT_FALSE(f.deadlines.pending_reauth.has_value()) << c.name;
    EXPECT_EQ(f.deadlines.refresh_at, refresh_before) << c.name;
    EXPECT_TRUE(f.round.take_events().empty()) << c.name;
  }
}

// The largest signed seconds value times 1000 does not fit in 64 bits. In unsigned arithmetic the
// product wraps to 2^64 - 1000, and the reply has to be accepted when both sides wrap to that same
// number. A signed multiplication would be undefined here.
TEST(ApplyReauthOk, WrappingExpiryProductIsCompared) {
  ReauthFixture f;
  f.deadlines.pending_reauth->grant.expires_at = std::numeric_limits<std::int64_t>::max();
  ReauthOk r = f.reply(true);
  r.token_expires_at_ms =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) * 1000u;
  EXPECT_TRUE(f.apply(r).has_value());
}

// Both timers count from the moment the lease was requested, not from the arrival of the reply.
// The grant's own differences are added to issued_at: 2'000'300 - 2'000'000 gives 300 s for
// refresh, and 2'000'600 - 2'000'000 gives 600 s for expiry.
TEST(ApplyReauthOk, RenewsTheTimersFromTheLeaseRequest) {
  ReauthFixture f;
  // Starts from the clock's zero, so a timer that was not renewed cannot pass the check below.
  f.deadlines.refresh_at = MonotonicTime{};
  EXPECT_TRUE(f.apply(f.reply(true, decision('k', 10))).has_value());
  EXPECT_FALSE(f.deadlines.pending_reauth.has_value());
  EXPECT_EQ(f.deadlines.refresh_at, f.issued_at + 300s);
  EXPECT_EQ(f.deadlines.expiry_at, f.issued_at + 600s);
  // First availability of the round, same decision kept, then the renewal.
  EXPECT_EQ(f.round.take_events(), (Events{SessionEvent{SessionEvent::AiAvailability{true}},
                                           SessionEvent{SessionEvent::Renewed{}}}));
  EXPECT_EQ(f.state().advice_ref, decision('k', 10));
}

TEST(ApplyReauthOk, WithoutAReferenceWithdrawsTheHeldOne) {
  ReauthFixture f;
  // Marks availability as already announced. Otherwise an AiAvailability event would come first,
  // as in the test above.
  f.state().ai_availability_sent = true;
  EXPECT_TRUE(f.apply(f.reply(true)).has_value());
  EXPECT_EQ(f.round.take_events(),
            (Events{advice_event(idle()), SessionEvent{SessionEvent::Renewed{}}}));
}

// The node may switch advice off even though the pending grant allows it; the reverse is refused.
// The change is announced first, then the held decision goes idle, and Renewed closes the
// sequence.
TEST(ApplyReauthOk, AdviceSwitchedOffIsAnnounced) {
  ReauthFixture f;
  f.state().ai_availability_sent = true;
  EXPECT_TRUE(f.apply(f.reply(false)).has_value());
  EXPECT_FALSE(f.state().ai_enabled);
  EXPECT_EQ(f.round.take_events(),
            (Events{SessionEvent{SessionEvent::AiAvailability{false}}, advice_event(idle()),
                    SessionEvent{SessionEvent::Renewed{}}}));
}

TEST(ApplyServerDrain, TakesTheFinalCheckpointAndEndsTheConnection) {
  // Fits the fixture: session generation 7, revision 10 and a checkpoint at seq 2. The capsule
  // generation is 2, one above the held 1, so the capsule is replaced although the checkpoint seq
  // stays the same.
  ServerDrain drain{"hint", {7, 7}, 2, 7, 2, 10};
  {
    ApplyFixture f;
    EXPECT_EQ(fatal_text(f.apply(drain)), "Lost server_drain");
    EXPECT_EQ(f.state().journal.capsule(), (Bytes{7, 7}));
    EXPECT_EQ(f.state().journal.capsule_generation(), 2u);
  }
  struct Case {
    std::string name;
    std::function<void(ServerDrain&)> change;
    std::string text;
  };
  // Each case spoils one field of the valid drain. These refusals end the round, while the
  // accepted drain ends just the connection and lets the session reconnect.
  const Case cases[] = {
      {"other_generation", [](ServerDrain& d) { d.session_generation = 6; }, "节点迁移代次不符"},
      {"older_revision", [](ServerDrain& d) { d.revision = 9; }, "节点迁移代次不符"},
      {"without_capsule", [](ServerDrain& d) { d.capsule.clear(); }, "节点检查点无效"},
      // The drain is checked against the journal's own acknowledgement (2, not the 3 in flight).
      {"beyond_acknowledged", [](ServerDrain& d) { d.checkpoint_seq = 3; }, "节点检查点无效"},
  };
  for (const auto& c : cases) {
    ApplyFixture f;
    ServerDrain changed = drain;
    c.change(changed);
    EXPECT_EQ(fatal_text(f.apply(changed)), c.text) << c.name;
  }
}

// Codes 4, 6 and 13 settle the outcome whatever the action in these cases. For the other codes the
// action decides: 1, 3 and 4 lose the connection, while 0, 2, 5 and 7 end the round with the
// code's name in the text. Unknown codes such as 99 and -4 are reported as ERROR_CODE_UNSPECIFIED.
TEST(ErrorResponseOutcome, MapsCodesAndActions) {
  struct Case {
    std::int32_t code;
    std::uint32_t action;
    std::string outcome;
  };
  const Case cases[] = {
      {4, 0, "Lost server_drain"},
      {4, 2, "Lost server_drain"},
      {6, 9, "Lost idle_timeout"},
      {13, 1, "节点暂不支持所选玩法"},
      {5, 1, "Lost connect_failed"},
      {5, 3, "Lost connect_failed"},
      {1, 4, "Lost connect_failed"},
      {5, 0, "记牌服务已结束本次连接（ERROR_CODE_OVERLOADED）"},
      {5, 9, "记牌服务已结束本次连接（ERROR_CODE_OVERLOADED）"},  // above 7 counts as 0
      {5, 7, "记牌服务已结束本次连接（ERROR_CODE_OVERLOADED）"},
      {99, 2, "记牌服务已结束本次连接（ERROR_CODE_UNSPECIFIED）"},
      {-4, 0, "记牌服务已结束本次连接（ERROR_CODE_UNSPECIFIED）"},
      {15, 5, "记牌服务已结束本次连接（ERROR_CODE_RATE_LIMITED）"},
  };
  for (const auto& c : cases) {
    ApplyFixture f;
    EXPECT_EQ(fatal_text(f.apply(ErrorResponse{c.code, c.action, 100})), c.outcome)
        << c.code << "/" << c.action;
  }
  EXPECT_EQ(Lost{"server_drain"}.error().full_text(), "记牌连接中断（server_drain）");
}

TEST(ApplyLatencyProbeAck, IsIgnored) {
  ApplyFixture f;
  EXPECT_TRUE(f.apply(LatencyProbeAck{}).has_value());
  EXPECT_EQ(f.round.take_events(), Events{});
}

// ---- AI updates -------------------------------------------------------------------------------

AiRecommendationCandidate play_candidate(std::vector<std::int32_t> cards, bool pass = false,
                                         std::uint32_t ppm = 500'000) {
  // The chance is in parts per million, so the default 500'000 means 50 % and 1'000'000 is
  // certainty.
  return AiRecommendationCandidate{AiCardAction{std::move(cards), pass}, ppm};
}
AiRecommendationCandidate bid_candidate(std::int32_t points, std::uint32_t ppm = 0) {
  return AiRecommendationCandidate{points, ppm};
}

// Session generation 7, revision 10 and the 32-byte key of 'k' make the update current for the
// fixture's decision. In these tests operation 1 goes with bids and operation 2 with card plays;
// status 1 brings candidates, and status 2 brings a reason instead.
AiRecommendationUpdate update_for_k(std::uint32_t operation, std::uint32_t status,
                                    std::vector<AiRecommendationCandidate> candidates,
                                    std::uint32_t reason = 0) {
  return AiRecommendationUpdate{7,     10, Bytes(32, 'k'), operation, status, std::move(candidates),
                                reason};
}

struct UpdateCase {
  std::string name;
  AiRecommendationUpdate update;
  std::optional<AiAdviceState> shown;  // the new advice; none when rejected
  std::string logged;                  // the diagnostic line, empty when none
};

class ApplyAiUpdate : public testing::TestWithParam<UpdateCase> {};

TEST_P(ApplyAiUpdate, ShowsOrRejects) {
  const auto& c = GetParam();
  ApplyFixture f;
  // Gives the held decision the operation of the case's update. With a different operation the
  // update would be dropped silently and its content would not be checked.
  f.state().set_advice_ref(decision('k', 10, c.update.operation));
  f.round.take_events();
  // The diagnostic goes to stderr, so the capture has to start before the apply call and be
  // collected right after it.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(f.apply(c.update).has_value());
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged, c.logged.empty() ? "" : "忽略 AI 建议：" + c.logged + "\n");
  // A rejected update leaves the advice at Computing, and the apply call still succeeds: bad
  // advice costs neither the connection nor the round.
  EXPECT_EQ(f.state().advice, c.shown.value_or(computing()));
}

// Gives the listed plays one common chance. An empty inner list stands for a pass.
AiAdviceState play_items(std::vector<std::vector<std::uint8_t>> plays, std::uint32_t ppm) {
  AiAdviceState::Items items;
  for (auto& cards : plays) items.items.push_back({AiAdviceItem::Play{std::move(cards), ppm}});
  return AiAdviceState{items};
}
AiAdviceState message(std::string text) { return AiAdviceState{AiAdviceState::Message{text}}; }

// Repeats one valid candidate n times, so that only the number of candidates is under test: 8 are
// accepted and 9 refused.
std::vector<AiRecommendationCandidate> plays(std::size_t n) {
  return std::vector<AiRecommendationCandidate>(n, play_candidate({1}));
}

// The cases sit on both sides of the limits: 1 to 8 candidates, chance up to 1'000'000, bids 0 to
// 3, 1 to 20 cards numbered 0 to 14, and a pass with no cards. Checks run in order, so a bid of 4
// with chance 2'000'000 is reported for its chance. One bad candidate rejects the whole update,
// even when an earlier one is valid. Case names become part of the test names, so they use just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Updates, ApplyAiUpdate,
    testing::Values(
        UpdateCase{"plays", update_for_k(2, 1, plays(8)),
                   play_items(std::vector<std::vector<std::uint8_t>>(8, {1}), 500'000), ""},
        UpdateCase{"pass", update_for_k(2, 1, {play_candidate({}, true, 0)}), play_items({{}}, 0),
                   ""},
        UpdateCase{
            "bids", update_for_k(1, 1, {bid_candidate(0, 77), bid_candidate(3)}),
            AiAdviceState{AiAdviceState::Items{{{AiAdviceItem::Bid{0}}, {AiAdviceItem::Bid{3}}}}},
            ""},
        UpdateCase{"chance_exactly_certain",
                   update_for_k(2, 1, {play_candidate({14, 0}, false, 1'000'000)}),
                   play_items({{14, 0}}, 1'000'000), ""},
        UpdateCase{"busy", update_for_k(2, 2, {}, 1), message("服务繁忙，请稍后重试"), ""},
        UpdateCase{"timeout", update_for_k(2, 2, {}, 2), message("计算超时，请稍后重试"), ""},
        UpdateCase{"failure_3", update_for_k(2, 2, {}, 3), message("服务异常，请稍后重试"), ""},
        UpdateCase{"failure_4", update_for_k(1, 2, {}, 4), message("服务异常，请稍后重试"), ""},
        UpdateCase{"nine_candidates", update_for_k(2, 1, plays(9)), {}, "AI 建议格式无效"},
        UpdateCase{"no_candidates", update_for_k(2, 1, {}), {}, "AI 建议格式无效"},
        UpdateCase{"ready_with_reason", update_for_k(2, 1, plays(1), 2), {}, "AI 建议格式无效"},
        UpdateCase{
            "unavailable_with_candidates", update_for_k(2, 2, plays(1), 1), {}, "AI 建议格式无效"},
        UpdateCase{"unavailable_reason_5", update_for_k(2, 2, {}, 5), {}, "AI 建议格式无效"},
        UpdateCase{"status_3", update_for_k(2, 3, plays(1)), {}, "AI 建议格式无效"},
        UpdateCase{"chance_above_certain",
                   update_for_k(2, 1, {play_candidate({1}, false, 1'000'001)}),
                   {},
                   "AI 胜率无效"},
        UpdateCase{"chance_tested_first",
                   update_for_k(1, 1, {bid_candidate(4, 2'000'000)}),
                   {},
                   "AI 胜率无效"},
        UpdateCase{"bid_of_4", update_for_k(1, 1, {bid_candidate(4)}), {}, "AI 建议与决策类型不符"},
        UpdateCase{
            "negative_bid", update_for_k(1, 1, {bid_candidate(-1)}), {}, "AI 建议与决策类型不符"},
        UpdateCase{"play_for_a_bid",
                   update_for_k(1, 1, {play_candidate({1})}),
                   {},
                   "AI 建议与决策类型不符"},
        UpdateCase{
            "bid_for_a_play", update_for_k(2, 1, {bid_candidate(1)}), {}, "AI 建议与决策类型不符"},
        UpdateCase{"no_action",
                   update_for_k(2, 1, {AiRecommendationCandidate{}}),
                   {},
                   "AI 建议与决策类型不符"},
        UpdateCase{"twenty_one_cards",
                   update_for_k(2, 1, {play_candidate(std::vector<std::int32_t>(21, 3))}),
                   {},
                   "AI 出牌无效"},
        UpdateCase{"twenty_cards",
                   update_for_k(2, 1, {play_candidate(std::vector<std::int32_t>(20, 3))}),
                   play_items({std::vector<std::uint8_t>(20, 3)}, 500'000), ""},
        UpdateCase{
            "empty_without_pass", update_for_k(2, 1, {play_candidate({})}), {}, "AI 出牌无效"},
        UpdateCase{
            "cards_with_pass", update_for_k(2, 1, {play_candidate({2}, true)}), {}, "AI 出牌无效"},
        UpdateCase{"card_15", update_for_k(2, 1, {play_candidate({3, 15})}), {}, "AI 出牌无效"},
        UpdateCase{"second_candidate_bad",
                   update_for_k(2, 1, {play_candidate({3}), play_candidate({-2})}),
                   {},
                   "AI 出牌无效"}),
    [](const auto& info) { return info.param.name; });

// Each change makes the update belong to something other than the current decision. Such updates
// are ordinary latecomers, so they leave no log line and no event. The nine candidates prove the
// order: were the content checked first, a format diagnostic would appear.
TEST(ApplyAiUpdate, UpdatesForAnotherDecisionAreDroppedSilently) {
  struct Case {
    std::string name;
    std::function<void(ApplyFixture&, AiRecommendationUpdate&)> change;
  };
  // The last case changes neither the update nor the held reference. It moves the journal to
  // revision 11, so an update for revision 10 is stale even though it still matches the reference.
  const Case cases[] = {
      {"other_key", [](ApplyFixture&, AiRecommendationUpdate& u) { u.decision_key[0] = 'x'; }},
      {"short_key", [](ApplyFixture&, AiRecommendationUpdate& u) { u.decision_key.pop_back(); }},
      {"other_generation",
       [](ApplyFixture&, AiRecommendationUpdate& u) { u.session_generation = 8; }},
      {"other_revision", [](ApplyFixture&, AiRecommendationUpdate& u) { u.revision = 11; }},
      {"other_operation", [](ApplyFixture&, AiRecommendationUpdate& u) { u.operation = 1; }},
      {"ai_off", [](ApplyFixture& f, AiRecommendationUpdate&) { f.state().ai_enabled = false; }},
      {"no_decision",
       [](ApplyFixture& f, AiRecommendationUpdate&) { f.state().advice_ref.reset(); }},
      {"journal_moved_on",
       [](ApplyFixture& f, AiRecommendationUpdate&) { f.state().journal.record_ack(2, 11); }},
  };
  for (const auto& c : cases) {
    ApplyFixture f;
    AiRecommendationUpdate update = update_for_k(2, 1, plays(9));  // would be rejected if current
    c.change(f, update);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(f.apply(update).has_value()) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(f.round.take_events(), Events{}) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::tracking
