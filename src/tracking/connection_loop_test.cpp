/*
 * Checks the running phase of a connection, first its pure rules and then the whole loop against a
 * scripted fake node. The loop tests script the node, start the client, feed its channels and move
 * a clock that the test controls, then read the result and the node's log. Waiting for a log entry
 * or a turn before moving the clock matters, because deadlines are counted from the time the loop
 * reads. Dropping the observation sender is the usual way to end a run with "ok". The renewal
 * tests add a grant that is due for refresh at once.
 */
#include "tracking/connection_loop.h"

#include "support/fake_node/connection_bench.h"

#include <gtest/gtest.h>

namespace vantorel::tracking {
namespace {

using fake_node::AckAction;
using fake_node::ConnectionBench;
using fake_node::count;
using fake_node::describe;
using fake_node::Gate;
using fake_node::LogEntry;
using fake_node::NodeConnection;
using fake_node::ServePolicy;
using std::chrono::milliseconds;
using std::chrono::seconds;
namespace pb = fake_node::pb;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Keeps the log's order, which the tests compare as the order of sending.
std::vector<LogEntry> of_kind(const std::vector<LogEntry>& log, LogEntry::Kind kind) {
  std::vector<LogEntry> out;
  std::copy_if(log.begin(), log.end(), std::back_inserter(out),
               [&](const LogEntry& e) { return e.kind == kind; });
  return out;
}

// Must run before the client connects, since it scripts the node's next connection. The policy is
// captured by value, so the script does not depend on the caller's copy.
void serve_with(ConnectionBench& bench, ServePolicy policy) {
  bench.world.nodes[0]->script_next([policy](NodeConnection& c) {
    if (!c.accept_hello()) return;
    c.send_ready();
    c.serve(policy);
  });
}

// Asks for at least `n` entries rather than exactly `n`, because the log may grow further between
// two looks.
auto acks(std::size_t n) {
  return [n](const std::vector<LogEntry>& log) { return count(log, LogEntry::Kind::ack) >= n; };
}
auto sequenced(std::size_t n) {
  return
      [n](const std::vector<LogEntry>& log) { return count(log, LogEntry::Kind::sequenced) >= n; };
}

TEST(TurnRulesTest, SourcesTakePartOnlyWithRoomAndNothingInFlight) {
  RecoveryJournal journal;
  EXPECT_EQ(turn_sources(journal, false), (TurnSources{false, true}));  // no reset before an ack
  EXPECT_EQ(turn_sources(journal, true), (TurnSources{false, false}));
  ASSERT_TRUE(journal.append(SequencedNewRound{}));
  EXPECT_EQ(turn_sources(journal, false), (TurnSources{false, false}));  // in flight
  // Acknowledging the first message opens both sources: resets were held until now because the
  // acknowledged number was still zero.
  journal.record_ack(1, 0);
  EXPECT_EQ(turn_sources(journal, false), (TurnSources{true, true}));
  // One record is already held, so 239 more make 240. Each is acknowledged at once, which leaves
  // the lack of room as the only reason for both sources to be off.
  for (int i = 0; i < 239; ++i) {
    ASSERT_TRUE(journal.append(SequencedNewRound{}));
    journal.record_ack(journal.sent_seq(), 0);
  }
  EXPECT_EQ(journal.record_count(), 240u);
  EXPECT_EQ(turn_sources(journal, false), (TurnSources{false, false}));  // full
}

TEST(TurnRulesTest, SequencedSendsStopAboveTheJournalByteRoom) {
  // The record overhead is measured on a payload of the same varint length as the cases below.
  const auto held_after = [](std::size_t payload) {
    RecoveryJournal journal;
    EXPECT_TRUE(journal.append(SequencedObservation{Bytes(payload, 0x5a)}));
    journal.record_ack(journal.sent_seq(), 0);
    return journal;
  };
  // A length from 16,384 to 2,097,151 takes three varint bytes. Both 250,000 and the sizes near
  // the limit lie in that range, so the measured overhead holds for them too.
  const std::uint64_t overhead = held_after(250'000).encoded_size() - 250'000;
  const std::size_t at_room = RecoveryJournal::kRoomEncodedSize - overhead;
  ASSERT_EQ(at_room, 253'952u - overhead);
  struct Case {
    std::size_t payload;
    // The limit is inclusive: a journal of exactly 253,952 bytes still has room, and one byte more
    // closes both sources.
    bool room;
  } cases[] = {{at_room - 1, true}, {at_room, true}, {at_room + 1, false}};
  for (const auto& c : cases) {
    const RecoveryJournal journal = held_after(c.payload);
    EXPECT_EQ(journal.encoded_size(), c.payload + overhead);
    EXPECT_EQ(turn_sources(journal, false), (TurnSources{c.room, c.room})) << c.payload;
  }
}

TEST(TurnRulesTest, TickDecisionsInOrder) {
  const Instant t0 = Instant() + seconds(1000);
  // Relative to `t0`, the token expires at 600 s and is refreshed at 240 s, the acknowledgement is
  // due at 35 s and a keepalive 45 s after the last send. Each case moves only what it needs.
  TickInputs base{t0, t0 + seconds(600), t0 + seconds(240), false, t0 + seconds(35), std::nullopt,
                  t0, seconds(45)};
  struct Case {
    const char* name;
    std::function<void(TickInputs&)> edit;
    TickAction expected;
  } cases[] = {
      {"nothing due", [](TickInputs&) {}, TickAction::none},
      {"expired beats everything",
       [&](TickInputs& in) {
         // At 600 s the acknowledgement, the refresh and the keepalive are all due as well, so
         // this case proves that expiry is checked first.
         in.now = t0 + seconds(600);
         in.in_flight = true;
       },
       TickAction::expired},
      {"ack overdue",
       [&](TickInputs& in) {
         in.now = t0 + seconds(35);
         in.in_flight = true;
       },
       TickAction::ack_overdue},
      {"ack deadline passed but nothing in flight",
       [&](TickInputs& in) { in.now = t0 + seconds(35); }, TickAction::none},
      {"refresh due", [&](TickInputs& in) { in.now = t0 + seconds(240); }, TickAction::reauthorise},
      {"refresh due while a renewal waits: keepalive instead",
       [&](TickInputs& in) {
         // The reply deadline is still one second away and the refresh is masked by it. What
         // remains is the 240 s since the last send, well over 45 s.
         in.now = t0 + seconds(240);
         in.reauth_reply_deadline = t0 + seconds(241);
       },
       TickAction::keepalive},
      {"renewal unanswered",
       [&](TickInputs& in) {
         // Now equals the deadline, which already counts as reached.
         in.now = t0 + seconds(5);
         in.reauth_reply_deadline = t0 + seconds(5);
       },
       TickAction::reauth_overdue},
      {"keepalive after 45 whole seconds", [&](TickInputs& in) { in.now = t0 + seconds(45); },
       TickAction::keepalive},
      {"not at 44.999 s", [&](TickInputs& in) { in.now = t0 + milliseconds(44'999); },
       TickAction::none},
  };
  for (const auto& c : cases) {
    TickInputs in = base;
    c.edit(in);
    EXPECT_EQ(decide_tick(in), c.expected) << c.name;
  }
}

TEST(ConnectionLoopTest, NewestObservationGoesAfterTheAckAndEmptyValuesSendNothing) {
  ConnectionBench bench;
  // Holds back the first acknowledgement, so later observations pile up while "a" is in flight.
  auto first_ack = std::make_shared<Gate>();
  ServePolicy policy;
  policy.on_sequenced = [first_ack](std::uint64_t, int index) {
    return index == 1 ? AckAction::checkpoint_when(first_ack) : AckAction{};
  };
  serve_with(bench, policy);
  auto running = bench.start();
  bench.observe->send(bytes_of("a"));
  // The node must have "a" before "b" is offered; otherwise "b" could replace it in the channel
  // and "a" would never be sent.
  ASSERT_TRUE(bench.wait_log(sequenced(1)));
  bench.observe->send(bytes_of("b"));
  bench.observe->send(bytes_of("c"));
  bench.observe->send(bytes_of("d"));
  first_ack->open();
  ASSERT_TRUE(bench.wait_log(acks(2)));
  // The loop may see this empty value or only the "e" that replaces it. Either way nothing is sent
  // for it and no sequence number is used, so "e" gets 3.
  bench.observe->send(std::nullopt);  // nothing to send
  bench.observe->send(bytes_of("e"));
  ASSERT_TRUE(bench.wait_log(acks(3)));
  // Dropping the sender closes the channel, which the loop takes as a normal end.
  bench.observe.reset();
  EXPECT_EQ(describe(running.get()), "ok");
  std::vector<std::string> payloads;
  std::vector<std::uint64_t> seqs;
  for (const auto& e : of_kind(bench.world.cluster.log(), LogEntry::Kind::sequenced)) {
    payloads.push_back(e.payload);
    seqs.push_back(e.seq);
  }
  EXPECT_EQ(payloads, (std::vector<std::string>{"a", "d", "e"}));
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(ConnectionLoopTest, ResetWaitsForFirstAckThenGoesAheadAndDropsPendingReport) {
  ConnectionBench bench;
  // Every acknowledgement but the reset's waits for the test, which moves the clock meanwhile:
  // each round trip is exactly the time moved.
  std::vector<std::shared_ptr<Gate>> gates;
  // Message indexes start at 1, so seven gates cover indexes 1 to 6 and the one at 0 stays unused.
  for (int i = 0; i <= 6; ++i) gates.push_back(std::make_shared<Gate>());
  ServePolicy policy;
  policy.on_sequenced = [gates](std::uint64_t, int index) {
    return index == 2 ? AckAction{} : AckAction::checkpoint_when(gates.at(index));
  };
  serve_with(bench, policy);
  auto running = bench.start();
  ASSERT_TRUE(bench.wait_log([](auto& log) { return count(log, LogEntry::Kind::ready) == 1; }));
  ASSERT_EQ(bench.reset->try_send(ResetRequest{}), SendStatus::sent);  // held: nothing acked yet
  EXPECT_EQ(bench.reset->try_send(ResetRequest{}), SendStatus::full);  // one waits at most
  // The order gives an exact round trip. The message has reached the node, so its send time is
  // already taken; the clock moves next, and only then may the acknowledgement leave.
  const auto round_trip = [&](int index, milliseconds rtt) {
    ASSERT_TRUE(bench.wait_log(sequenced(static_cast<std::size_t>(index))));
    bench.world.clock->advance(rtt);
    gates.at(index)->open();
  };
  bench.observe->send(bytes_of("a"));
  ASSERT_TRUE(bench.wait_log(sequenced(1)));
  bench.observe->send(bytes_of("b"));  // waits behind the reset
  // This acknowledgement frees the reset and "b" together. The reset is looked at first and takes
  // number 2, which leaves 3 for "b".
  round_trip(1, milliseconds(5));
  round_trip(3, milliseconds(7));  // "b", after the reset (2)
  // The next observation must wait until the node has logged this acknowledgement, so that each
  // letter is sent on its own and none is replaced by a newer one.
  ASSERT_TRUE(bench.wait_log(acks(3)));
  bench.observe->send(bytes_of("c"));
  round_trip(4, milliseconds(11));
  ASSERT_TRUE(bench.wait_log(acks(4)));
  bench.observe->send(bytes_of("d"));
  round_trip(5, milliseconds(0));  // no time passed: nothing to report
  ASSERT_TRUE(bench.wait_log(acks(5)));
  bench.observe->send(bytes_of("e"));
  round_trip(6, milliseconds(3));
  ASSERT_TRUE(bench.wait_log(acks(6)));
  bench.observe.reset();
  EXPECT_EQ(describe(running.get()), "ok");

  const auto log = bench.world.cluster.log();
  std::vector<std::string> order;
  for (const auto& e : of_kind(log, LogEntry::Kind::sequenced)) {
    // A reset has no payload to show, so it gets a fixed word in the list.
    order.push_back(e.new_round ? "reset" : e.payload);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "reset", "b", "c", "d", "e"}));
  std::vector<std::pair<std::uint64_t, std::uint32_t>> reports;
  for (const auto& e : of_kind(log, LogEntry::Kind::latency_report)) {
    reports.emplace_back(e.seq, e.rtt_ms);
  }
  // The reset carries no report and drops the waiting one of "a"; "b" (3) is reported on "c" and
  // "c" (4) on "d"; "d" came back in no time, so "e" carries none.
  EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{3, 7}, {4, 11}}));
}

TEST(ConnectionLoopTest, MissingAckEndsTheConnectionAtItsDeadline) {
  ConnectionBench bench;
  ServePolicy policy;
  // The node reads the message but never answers it, so only the deadline can end the connection.
  policy.on_sequenced = [](std::uint64_t, int) { return AckAction{AckAction::Kind::never}; };
  serve_with(bench, policy);
  auto running = bench.start();
  bench.observe->send(bytes_of("a"));
  ASSERT_TRUE(bench.wait_log(sequenced(1)));
  // The node can log the message before the loop has set its deadline. Waiting for the turn makes
  // the deadline count from the clock before it is moved.
  ASSERT_TRUE(bench.wait_turn());
  bench.world.clock->advance(bench.world.timings.ack_limit - milliseconds(1));
  ASSERT_TRUE(bench.wait_turn());  // the tick found nothing due yet
  EXPECT_TRUE(ConnectionBench::running(running));
  // This millisecond brings the total to exactly `ack_limit`, which is enough to end the
  // connection.
  bench.world.clock->advance(milliseconds(1));
  EXPECT_EQ(describe(running.get()), "lost:connect_failed");
  EXPECT_EQ(bench.state->journal.sent_seq(), 1u);  // kept for the next connection's resume
  EXPECT_EQ(bench.state->journal.acked_seq(), 0u);
}

TEST(ConnectionLoopTest, RecordStillInFlightAtReadyGetsTheLongerFirstDeadline) {
  ConnectionBench bench;
  const Timings& t = bench.world.timings;
  // Sent on an earlier connection and never acknowledged; the node's Ready does not cover it.
  ASSERT_TRUE(bench.state->journal.append(SequencedObservation{bytes_of("earlier")}));
  serve_with(bench, ServePolicy{});
  auto running = bench.start();
  ASSERT_TRUE(bench.wait_turn());
  // Past the deadline of a send, short of the first one after Ready.
  bench.world.clock->advance(t.ack_limit);
  ASSERT_TRUE(bench.wait_turn());
  EXPECT_TRUE(ConnectionBench::running(running));
  // Together with the first step this stops one millisecond short of `first_ack_limit`; the last
  // step reaches it exactly.
  bench.world.clock->advance(t.first_ack_limit - t.ack_limit - milliseconds(1));
  ASSERT_TRUE(bench.wait_turn());
  EXPECT_TRUE(ConnectionBench::running(running));
  bench.world.clock->advance(milliseconds(1));
  EXPECT_EQ(describe(running.get()), "lost:connect_failed");
  const auto readies = of_kind(bench.world.cluster.log(), LogEntry::Kind::ready);
  ASSERT_EQ(readies.size(), 1u);
  EXPECT_EQ(readies[0].seq, 0u);
  EXPECT_EQ(count(bench.world.cluster.log(), LogEntry::Kind::sequenced), 0u);  // never sent twice
}

TEST(ConnectionLoopTest, IdleConnectionSendsKeepalivesAndDrainEndsIt) {
  ConnectionBench bench;
  bench.world.nodes[0]->script_next([](NodeConnection& c) {
    if (!c.accept_hello()) return;
    c.send_ready();
    int keepalives = 0;
    // Counts only keepalives; other messages are read and passed over. The drain follows the
    // second one, which makes the run end without the test closing a channel.
    while (keepalives < 2) {
      auto m = c.receive(milliseconds(10'000));
      if (!m) return;
      if (m->has_keepalive()) {
        ++keepalives;
        c.log({.kind = LogEntry::Kind::keepalive});
      }
    }
    c.send_drain();
    // Keeps the script reading after the drain, so the client can be the one to leave.
    c.receive(milliseconds(2000));
  });
  auto running = bench.start();
  const auto keepalives = [](std::size_t n) {
    return [n](const std::vector<LogEntry>& log) {
      return count(log, LogEntry::Kind::keepalive) >= n;
    };
  };
  auto& clock = *bench.world.clock;
  // 44.999 s without a send is not yet 45 whole seconds; 45 s are.
  ASSERT_TRUE(bench.wait_turn());
  clock.advance(milliseconds(44'999));
  ASSERT_TRUE(bench.wait_turn());
  clock.advance(milliseconds(1));
  ASSERT_TRUE(bench.wait_log(keepalives(1)));
  // The loop must have noted the first keepalive as its last send before the clock moves another
  // 45 s.
  ASSERT_TRUE(bench.wait_turn());
  clock.advance(seconds(45));
  EXPECT_EQ(describe(running.get()), "lost:server_drain");
  EXPECT_EQ(bench.state->journal.capsule_generation() >= 2, true);  // the drain's checkpoint
  const auto log = bench.world.cluster.log();
  const auto ready_at = of_kind(log, LogEntry::Kind::ready).at(0).at;
  std::vector<Duration> sent_after;
  for (const auto& e : of_kind(log, LogEntry::Kind::keepalive))
    sent_after.push_back(e.at - ready_at);
  // Exact times can be compared because this clock moves only when the test moves it: 44.999 s + 1
  // ms = 45 s, then 45 s more make 90 s.
  EXPECT_EQ(sent_after, (std::vector<Duration>{seconds(45), seconds(90)}));
}

TEST(ConnectionLoopTest, ObservationPostponesTheKeepalive) {
  ConnectionBench bench;
  serve_with(bench, ServePolicy{});  // acknowledges at once, logs keepalives
  auto running = bench.start();
  auto& clock = *bench.world.clock;
  ASSERT_TRUE(bench.wait_turn());
  clock.advance(seconds(44));
  bench.observe->send(bytes_of("a"));  // 44 s after Ready: the next keepalive is due 45 s later
  // With the acknowledgement still outstanding, the coming jump of the clock could end the
  // connection instead of leading to a keepalive.
  ASSERT_TRUE(bench.wait_acked(1));
  ASSERT_TRUE(bench.wait_turn());
  // This reaches 88 s after `Ready`, 44 s after the observation. Without the postponement a
  // keepalive would already have been due at 45 s.
  clock.advance(seconds(44));
  ASSERT_TRUE(bench.wait_turn());
  clock.advance(seconds(1));
  ASSERT_TRUE(bench.wait_log([](auto& log) { return count(log, LogEntry::Kind::keepalive) >= 1; }));
  bench.observe.reset();
  EXPECT_EQ(describe(running.get()), "ok");
  const auto log = bench.world.cluster.log();
  const auto ready_at = of_kind(log, LogEntry::Kind::ready).at(0).at;
  const auto keepalives = of_kind(log, LogEntry::Kind::keepalive);
  ASSERT_EQ(keepalives.size(), 1u);
  // The observation went out at 44 s, and 44 + 45 = 89.
  EXPECT_EQ(keepalives[0].at - ready_at, seconds(89));
}

TEST(ConnectionLoopTest, TextFrameAfterReadyEndsTheRound) {
  ConnectionBench bench;
  bench.world.nodes[0]->script_next([](NodeConnection& c) {
    if (!c.accept_hello()) return;
    c.send_ready();
    // Sent after `Ready`, so it is the running loop that reads the frame, fails to turn it into a
    // message and reports a fatal end rather than a lost connection.
    c.socket().send_text("hello");
    c.receive(milliseconds(2000));
  });
  EXPECT_EQ(describe(bench.connect()), "fatal:节点消息格式无效");
}

TEST(ConnectionLoopTest, FullJournalHoldsSequencedSendsUntilACheckpointTrimsIt) {
  ConnectionBench bench;
  // The node's script and the test body share these values, hence the atomic counter and the mutex
  // around the payload.
  std::atomic<int> keepalives_while_full = 0;
  std::mutex m;
  std::string last_payload;
  bench.world.nodes[0]->script_next([&](NodeConnection& c) {
    if (!c.accept_hello()) return;
    c.send_ready();
    std::uint64_t last = 0;
    for (;;) {
      auto message = c.receive(milliseconds(5000));
      if (!message) return;
      if (message->has_observation()) {
        last = message->observation().seq();
        {
          std::lock_guard lock(m);
          last_payload = message->observation().payload();
        }
        c.send_ack(last, false);  // acknowledged, never checkpointed
      } else if (message->has_keepalive()) {
        c.log({.kind = LogEntry::Kind::keepalive});
        // Keepalives count only after the 240th observation, when the journal is full. The second
        // one triggers the checkpoint, so the first proves that a full journal does not stop
        // keepalives.
        if (last == 240 && ++keepalives_while_full == 2) {
          c.send_ack(last, true);  // the same acknowledgement again, now with a checkpoint
        }
      }
    }
  });
  auto running = bench.start();
  // Each round waits for its own acknowledgement. Sending faster would let newer observations
  // replace older ones, and the journal would not reach 240 records.
  for (int i = 1; i <= 241; ++i) {
    if (i == 241) {
      // The journal is full: the observation waits while keepalives go on, until the node's
      // checkpoint (sent on the second keepalive) makes room. The clock moves only once the
      // client has applied the last acknowledgement, which it would otherwise miss the deadline of.
      ASSERT_TRUE(bench.wait_acked(240));
      bench.observe->send(bytes_of("obs-241"));
      for (std::size_t keepalive = 1; keepalive <= 2; ++keepalive) {
        // The previous keepalive must be noted as the last send before the clock moves on, or the
        // next interval would not be counted from it.
        ASSERT_TRUE(bench.wait_turn());
        bench.world.clock->advance(bench.world.timings.keepalive_after);
        ASSERT_TRUE(bench.wait_log(
            [keepalive](auto& log) { return count(log, LogEntry::Kind::keepalive) >= keepalive; }));
      }
    } else {
      bench.observe->send(bytes_of("obs-" + std::to_string(i)));
    }
    // Requires both the number of acknowledgements and one for this very sequence number. The
    // repeated acknowledgement of 240 raises the count to 241 by itself, so the count alone would
    // not prove that the last observation got through.
    ASSERT_TRUE(bench.wait_log([i](auto& log) {
      return !log.empty() && count(log, LogEntry::Kind::ack) >= static_cast<std::size_t>(i) &&
             std::any_of(log.begin(), log.end(), [i](const LogEntry& e) {
               return e.kind == LogEntry::Kind::ack && e.seq == static_cast<std::uint64_t>(i);
             });
    })) << i;
  }
  bench.observe.reset();
  EXPECT_EQ(describe(running.get()), "ok");
  // While 240 records were held only keepalives went out; the checkpoint let the 241st through.
  EXPECT_EQ(keepalives_while_full, 2);
  // The 241st was acknowledged only after the second keepalive and its checkpoint.
  std::ptrdiff_t last_keepalive = -1, checkpoint = -1, acked_241 = -1;
  const auto log = bench.world.cluster.log();
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(log.size()); ++i) {
    const LogEntry& e = log[static_cast<std::size_t>(i)];
    if (e.kind == LogEntry::Kind::keepalive) last_keepalive = i;
    if (e.kind == LogEntry::Kind::ack && e.checkpoint && e.seq == 240) checkpoint = i;
    if (e.kind == LogEntry::Kind::ack && e.seq == 241) acked_241 = i;
  }
  EXPECT_LT(last_keepalive, checkpoint);
  EXPECT_LT(checkpoint, acked_241);
  std::lock_guard lock(m);
  EXPECT_EQ(last_payload, "obs-241");
  // The checkpoint let go of the 240 older records, and the last observation is the one still
  // held.
  EXPECT_EQ(bench.state->journal.record_count(), 1u);
}

// Renewals against the fake API's reauth-token endpoint.
class ReauthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto grant = bench.world.grant();
    // A refresh time of zero has passed by the loop's first tick, which is due immediately. The
    // new route comes after the changed grant so that the connection starts with it.
    grant.refresh_after_seconds = 0;  // renew at the first tick
    bench.world.set_grant(grant);
    bench.new_route();
  }
  ConnectionBench bench;
};

TEST_F(ReauthTest, RenewalIsAnsweredAndReported) {
  ServePolicy policy;
  serve_with(bench, policy);
  auto running = bench.start();
  ASSERT_TRUE(bench.wait_log([](auto& log) { return count(log, LogEntry::Kind::reauth_ok) >= 1; }));
  // The loop cannot notice the closed channel while a renewal waits, so an "ok" end also shows
  // that the answer was applied.
  bench.observe.reset();
  EXPECT_EQ(describe(running.get()), "ok");
  const auto events = bench.take_events();
  EXPECT_NE(std::find(events.begin(), events.end(), SessionEvent{SessionEvent::Renewed{}}),
            events.end());
  // The Reauth carried a token the fake API handed out as a lease.
  const auto reauths = of_kind(bench.world.cluster.log(), LogEntry::Kind::reauth);
  ASSERT_FALSE(reauths.empty());
  EXPECT_TRUE(reauths[0].token.starts_with("lease-token-"));
}

TEST_F(ReauthTest, UnansweredRenewalEndsTheConnectionAtItsReplyDeadline) {
  ServePolicy policy;
  // An empty result makes the node log the request without answering it.
  policy.on_reauth = [](const pb::ReauthOk&) { return std::optional<pb::ReauthOk>(); };
  serve_with(bench, policy);
  auto running = bench.start();
  ASSERT_TRUE(bench.wait_log([](auto& log) { return count(log, LogEntry::Kind::reauth) >= 1; }));
  // Lets the loop store its reply deadline before the clock moves, since the node may log the
  // renewal earlier than that.
  ASSERT_TRUE(bench.wait_turn());
  bench.world.clock->advance(bench.world.timings.reauth_reply_limit - milliseconds(1));
  ASSERT_TRUE(bench.wait_turn());
  EXPECT_TRUE(ConnectionBench::running(running));
  bench.world.clock->advance(milliseconds(1));
  EXPECT_EQ(describe(running.get()), "lost:connect_failed");
  // The refresh time stays in the past throughout, so a second request would appear here if the
  // waiting renewal did not suppress it.
  EXPECT_EQ(count(bench.world.cluster.log(), LogEntry::Kind::reauth), 1u);  // asked once only
}

TEST_F(ReauthTest, RefusedOrMismatchedLeases) {
  struct Case {
    const char* name;
    std::function<testing::Reply(const testing::LoggedRequest&)> reply;
    const char* expected;
    // Checked only when the end is fatal, because a lost connection carries no code here.
    std::optional<std::int64_t> code;
  } cases[] = {
      {"refused for good",
       [](const testing::LoggedRequest&) { return testing::Reply::envelope(10009, "会话已结束"); },
       "fatal:会话已结束", 10009},
      {"transport failure twice",
       [](const testing::LoggedRequest&) { return testing::Reply::closing(); },
       "lost:connect_failed", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case gets its own bench, since it replaces the endpoint's reply and ends its
    // connection.
    ConnectionBench local;
    auto grant = local.world.grant();
    grant.refresh_after_seconds = 0;
    local.world.set_grant(grant);
    local.new_route();
    local.world.api.handle("POST", "/tracker/v1/sessions/*/reauth-token", c.reply);
    serve_with(local, {});
    const auto result = local.connect();
    EXPECT_EQ(describe(result), c.expected) << c.name;
    if (!result) {
      if (auto* f = std::get_if<Fatal>(&result.error())) {
        EXPECT_EQ(f->code, c.code) << c.name;
      }
    }
  }
  // A lease naming another server.
  bench.world.api.tracker().set_mutator([](json::Value& data) {
    // Changes only replies that carry a token. The lease is otherwise left alone, so it passes
    // validation and is refused by the comparison with the current grant.
    if (data.find("token") != nullptr) data.set("server_id", "node-elsewhere");
  });
  serve_with(bench, {});
  EXPECT_EQ(describe(bench.connect()), "fatal:续期会话不匹配");
}

}  // namespace
}  // namespace vantorel::tracking
