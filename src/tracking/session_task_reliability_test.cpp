// Many rounds against nodes that fail at random points: connections dropped, closed, drained or
// refused, acknowledgements late or missing, reconnect requests refused, reroutes. The nodes' log
// must show that nothing the client sent was lost, skipped or acknowledged twice.

#include "support/fake_node/tracking_world.h"
#include "tracking/round.h"
#include "tracking/testing/manual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace vantorel::tracking {
namespace {

using fake_node::AckAction;
using fake_node::LogEntry;
using fake_node::NodeConnection;
using fake_node::ServePolicy;
using std::chrono::milliseconds;

// One party's dice: every node, the service and the player draw from a generator of their own,
// derived from the run's seed, so that a run is the same whichever thread gets to draw first.
class Dice {
 public:
  Dice(unsigned seed, unsigned party) {
    std::seed_seq sequence{seed, party};
    rng_.seed(sequence);
  }
  int pick(int n) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rng_() % static_cast<unsigned>(n));
  }

 private:
  std::mutex mutex_;
  std::mt19937 rng_;
};

constexpr unsigned kServiceParty = 100;
constexpr unsigned kPlayerParty = 200;

// The random failures, with a guard: after three failures in a row without any new
// acknowledgement the next connection behaves until it has acknowledged something, so a round
// never reaches the client's own give-up point (four attempts without progress) by chance.
//
// The round runs on a clock that moves only for the reconnect delays (skipped at once) and when a
// node leaves a message unacknowledged: then the node moves it past the client's deadline.
class Chaos {
 public:
  Chaos(std::shared_ptr<testing_support::ManualClock> clock, Timings timings)
      : clock_(std::move(clock)), timings_(std::move(timings)) {}

  bool guarded() {
    std::lock_guard lock(mutex_);
    return streak_ >= 3;
  }
  void failure() {
    std::lock_guard lock(mutex_);
    ++streak_;
  }
  void progress(std::uint64_t acked) {
    std::lock_guard lock(mutex_);
    if (acked > max_acked_) {
      max_acked_ = acked;
      streak_ = 0;
    }
  }
  void new_round() {
    std::lock_guard lock(mutex_);
    streak_ = 0;
    max_acked_ = 0;
  }

  // One connection to a node that draws from `dice`.
  void run(NodeConnection& c, Dice& dice) {
    if (!c.accept_hello()) return;
    const bool careful = guarded();
    // Whatever the node decides is noted before the client can see it, so that the guard reads
    // the same when the client's next request arrives.
    if (!careful && dice.pick(25) == 0) {  // lost between Hello and Ready
      failure();
      c.socket().abort();
      return;
    }
    auto ready = c.make_ready();
    progress(ready.ack_seq());
    c.send_ready(ready);
    const int healthy = careful ? 1 + dice.pick(3) : dice.pick(5);  // handled before the fault
    const int fault = dice.pick(7);
    ServePolicy policy;
    policy.on_sequenced = [this, &dice, healthy, fault](std::uint64_t seq, int index) {
      if (index <= healthy) {
        progress(seq);
        const int how = dice.pick(4);
        if (how == 0) return AckAction{AckAction::Kind::hold};  // journal grows, no checkpoint
        if (how == 1) return AckAction::checkpoint_after(milliseconds(1 + dice.pick(15)));  // late
        return AckAction{};
      }
      failure();
      switch (fault) {
        case 0:
          return AckAction{AckAction::Kind::abort};
        case 1:
          return AckAction{AckAction::Kind::close};
        case 2:
          return AckAction{AckAction::Kind::drain};
        case 3:
          // The client's acknowledgement deadline ends it: once the client waits for its next
          // turn (the message sent), the clock passes the deadline.
          if (clock_->wait_for_waiter(wait_purpose::tick)) clock_->advance(timings_.ack_limit);
          return AckAction{AckAction::Kind::never};
        case 4:
          return AckAction{AckAction::Kind::error, {}, 5, 1};  // overloaded, try again
        case 5:
          return AckAction{AckAction::Kind::error, {}, 6, 0};  // idle time-out
        default:
          return AckAction{AckAction::Kind::drain, milliseconds(dice.pick(10))};
      }
    };
    policy.idle_limit = milliseconds(10'000);
    c.serve(policy);
  }

 private:
  std::shared_ptr<testing_support::ManualClock> clock_;
  Timings timings_;
  std::mutex mutex_;
  int streak_ = 0;
  std::uint64_t max_acked_ = 0;
};

struct Totals {
  std::size_t sent = 0, acknowledged = 0, resumed = 0, lost = 0, duplicated = 0, skipped = 0;
  std::size_t connections = 0, reroutes = 0, refused = 0;
  // From the last thing a lost connection did to the next connection's Ready, on the round clock.
  std::vector<double> drop_to_ready_ms;
};

// Checks one round's log; adds to the totals; returns the problems found.
std::vector<std::string> check_round(const std::vector<LogEntry>& log, Totals& totals) {
  std::vector<std::string> problems;
  std::set<std::uint64_t> sent;                          // first-hand sends
  std::set<std::uint64_t> acked;                         // by an Ack, or by a Ready that covered it
  std::map<int, std::vector<std::uint64_t>> unacked_on;  // per connection
  std::vector<int> order;                                // connections in the order they said Hello
  std::map<int, const LogEntry*> hello_of;
  // The last entry of each connection but its close, which the node may log at any time after.
  std::map<int, std::chrono::steady_clock::time_point> last_at;
  for (const auto& e : log) {
    if (e.kind != LogEntry::Kind::closed) last_at[e.connection] = e.at;
    switch (e.kind) {
      case LogEntry::Kind::hello: {
        hello_of[e.connection] = &e;
        order.push_back(e.connection);
        ++totals.connections;
        // Everything sent earlier and not acknowledged must ride again, in order, after the cover.
        const std::uint64_t cover = e.resume_capsule_seq.value_or(0);
        for (std::size_t i = 0; i < e.resume_seqs.size(); ++i) {
          if (e.resume_seqs[i] != cover + 1 + i) problems.push_back("resume not contiguous");
        }
        if (e.resume_seqs.size() > 240) problems.push_back("journal above 240 records");
        for (auto& [conn, pending] : unacked_on) {
          for (std::uint64_t s : pending) {
            const bool carried =
                std::find(e.resume_seqs.begin(), e.resume_seqs.end(), s) != e.resume_seqs.end();
            if (carried) {
              ++totals.resumed;
            } else if (!(s <= cover && acked.count(s))) {
              ++totals.lost;
              problems.push_back("seq " + std::to_string(s) + " lost");
            }
          }
        }
        unacked_on.clear();
        break;
      }
      case LogEntry::Kind::ready:
        for (std::uint64_t s = 1; s <= e.seq; ++s) {
          if (sent.count(s) && acked.insert(s).second) ++totals.acknowledged;
        }
        if (order.size() >= 2 && order.back() == e.connection) {
          const auto dropped_at = last_at[order[order.size() - 2]];
          totals.drop_to_ready_ms.push_back(
              std::chrono::duration<double, std::milli>(e.at - dropped_at).count());
        }
        break;
      case LogEntry::Kind::sequenced:
        if (!sent.insert(e.seq).second) {
          ++totals.duplicated;
          problems.push_back("seq " + std::to_string(e.seq) + " sent twice");
        } else {
          ++totals.sent;
        }
        unacked_on[e.connection].push_back(e.seq);
        break;
      case LogEntry::Kind::ack: {
        if (!acked.insert(e.seq).second) {
          ++totals.duplicated;
          problems.push_back("seq " + std::to_string(e.seq) + " acknowledged twice");
        } else {
          ++totals.acknowledged;
        }
        auto& pending = unacked_on[e.connection];
        std::erase(pending, e.seq);
        break;
      }
      case LogEntry::Kind::protocol_error:
      case LogEntry::Kind::hello_refused:
        problems.push_back("node: " + e.detail);
        break;
      default:
        break;
    }
  }
  if (!sent.empty() && *sent.rbegin() != sent.size()) {
    ++totals.skipped;
    problems.push_back("sequence numbers skipped");
  }
  // At the end of a round everything has been acknowledged (the test waits for it before stop).
  for (std::uint64_t s : sent) {
    if (!acked.count(s)) {
      ++totals.lost;
      problems.push_back("seq " + std::to_string(s) + " never acknowledged");
    }
  }
  return problems;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

struct RunResult {
  Totals totals;
  int ended_elsewhere = 0;
  bool complete = false;  // every round ran to its end
};

// Runs `rounds` rounds against three nodes failing at random; every failure is a test failure.
RunResult run_faults(unsigned seed, int rounds) {
  RunResult result;
  fake_node::TrackingWorld world(3);
  world.clock->skip_waits_for(wait_purpose::reconnect);
  Chaos chaos(world.clock, world.timings);
  std::vector<std::unique_ptr<Dice>> node_dice;
  for (std::size_t i = 0; i < world.nodes.size(); ++i) {
    node_dice.push_back(std::make_unique<Dice>(seed, static_cast<unsigned>(i + 1)));
    Dice* dice = node_dice.back().get();
    world.nodes[i]->set_default_script([&chaos, dice](NodeConnection& c) { chaos.run(c, *dice); });
  }
  Dice service(seed, kServiceParty), player(seed, kPlayerParty);
  std::atomic<std::size_t> refused = 0;
  for (const char* op : {"connect-token", "reroute"}) {
    world.api.handle("POST", std::string("/tracker/v1/sessions/*/") + op,
                     [&](const testing::LoggedRequest& request) {
                       if (!chaos.guarded() && service.pick(6) == 0) {
                         chaos.failure();
                         ++refused;
                         return testing::Reply::envelope(10007, "暂无可用节点");
                       }
                       return *world.api.tracker().answer(request);
                     });
  }

  Totals& totals = result.totals;
  for (int round = 0; round < rounds; ++round) {
    world.cluster.clear_log();
    chaos.new_round();
    auto handle = spawn_round_on(world.executor(), world.client(), world.login, world.profile,
                                 world.rules, false, world.options());
    std::uint64_t acked = 0;
    std::optional<SessionEvent::Ended> end;
    auto wait_acked = [&](std::uint64_t seq) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (acked < seq && !end && std::chrono::steady_clock::now() < until) {
        auto r = handle.events.receive_for(milliseconds(50));
        if (!r.item) continue;
        if (auto* s = std::get_if<SessionEvent::Snapshot>(&r.item->value)) {
          acked = std::max(acked, s->ack_seq);
        }
        if (auto* e = std::get_if<SessionEvent::Ended>(&r.item->value)) end = *e;
      }
      return acked >= seq;
    };
    const int items = 6 + player.pick(6);
    for (int i = 1; i <= items && !end; ++i) {
      // Every fifth item is a reset (once the node has acknowledged something), the rest are
      // numbered observations; each goes once the previous one is acknowledged.
      if (i % 5 == 0) {
        EXPECT_EQ(handle.resets.try_send(ResetRequest{}), SendStatus::sent);
      } else {
        const std::string text = "round-" + std::to_string(round) + "-obs-" + std::to_string(i);
        handle.observations.send(Bytes(text.begin(), text.end()));
      }
      if (!wait_acked(static_cast<std::uint64_t>(i)) && !end) {
        ADD_FAILURE() << "seed " << seed << " round " << round << " item " << i
                      << " not acknowledged";
        return result;
      }
    }
    handle.stop.send(true);
    while (!end) {
      auto r = handle.events.receive_for(milliseconds(100));
      if (r.closed) break;
      if (r.item) {
        if (auto* e = std::get_if<SessionEvent::Ended>(&r.item->value)) end = *e;
      }
    }
    if (!handle.done.wait_for(std::chrono::seconds(20)) || !end) {
      ADD_FAILURE() << "seed " << seed << " round " << round << " did not end";
      return result;
    }
    if (end->message != "记牌已停止") {
      ++result.ended_elsewhere;
      ADD_FAILURE() << "seed " << seed << " round " << round << " ended with: " << end->message;
    }
    const auto problems = check_round(world.cluster.log(), totals);
    for (const auto& p : problems)
      ADD_FAILURE() << "seed " << seed << " round " << round << ": " << p;
  }
  totals.refused = refused;
  totals.reroutes = world.api.tracker().reroutes().size();
  result.complete = true;
  return result;
}

std::string counts_of(const Totals& t) {
  char line[256];
  std::snprintf(line, sizeof line,
                "connections=%zu reroutes=%zu refused=%zu sent=%zu acknowledged=%zu resumed=%zu "
                "lost=%zu duplicated=%zu skipped=%zu",
                t.connections, t.reroutes, t.refused, t.sent, t.acknowledged, t.resumed, t.lost,
                t.duplicated, t.skipped);
  return line;
}

// `VANTOREL_FAULT_SEED` replays the run a failure printed; `VANTOREL_FAULT_ROUNDS` sets its length.
TEST(SessionReliabilityTest, RandomFaultsLoseNothing) {
  int rounds = 200;
  if (const char* env = std::getenv("VANTOREL_FAULT_ROUNDS")) rounds = std::max(1, std::atoi(env));
  unsigned seed = 20261221;
  if (const char* env = std::getenv("VANTOREL_FAULT_SEED")) {
    seed = static_cast<unsigned>(std::strtoul(env, nullptr, 10));
  }
  std::printf("fault-injection: rounds=%d seed=%u (VANTOREL_FAULT_SEED=%u replays this run)\n",
              rounds, seed, seed);
  const RunResult run = run_faults(seed, rounds);
  ASSERT_TRUE(run.complete) << "seed " << seed;
  const Totals& totals = run.totals;
  std::printf(
      "fault-injection: %s\n"
      "fault-injection: drop-to-ready on the round clock p50=%.1f ms p99=%.1f ms (%zu drops)\n",
      counts_of(totals).c_str(), percentile(totals.drop_to_ready_ms, 0.5),
      percentile(totals.drop_to_ready_ms, 0.99), totals.drop_to_ready_ms.size());
  EXPECT_EQ(totals.lost, 0u);
  EXPECT_EQ(totals.duplicated, 0u);
  EXPECT_EQ(totals.skipped, 0u);
  EXPECT_EQ(run.ended_elsewhere, 0);
  EXPECT_EQ(totals.acknowledged, totals.sent);
  EXPECT_GT(totals.resumed, 0u);
  EXPECT_GT(totals.reroutes, 0u);
}

// The same seed gives the same run: every party draws from its own generator and the round's
// deadlines pass only when a node moves the clock, so no thread's timing changes what happens.
TEST(SessionReliabilityTest, SameSeedReplaysTheSameCounts) {
  const unsigned seed = 7;
  const RunResult first = run_faults(seed, 15);
  const RunResult second = run_faults(seed, 15);
  ASSERT_TRUE(first.complete && second.complete);
  EXPECT_EQ(counts_of(first.totals), counts_of(second.totals));
  EXPECT_EQ(first.totals.drop_to_ready_ms, second.totals.drop_to_ready_ms);
  EXPECT_GT(first.totals.connections, 15u);  // the run had faults to replay
}

}  // namespace
}  // namespace vantorel::tracking
