/*
 * Runs whole rounds against a fake world that supplies the API, the nodes and the clock, then
 * checks what the console was told and what the services received. RoundBench spawns a round and
 * gathers its events, while tests feed it observations or a stop through its handle. Scripts for
 * the API and nodes go in before the bench is built, because the round starts with it. Events
 * reach the bench's list only while one of its helpers reads them, so checks on that list follow
 * such a call. Time-outs run in real time, but reconnect delays follow the world's clock.
 */
#include "tracking/session_task.h"

#include "support/fake_node/tracking_world.h"
#include "tracking/round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace vantorel::tracking {
namespace {

using fake_node::AckAction;
using fake_node::LogEntry;
using fake_node::NodeConnection;
using fake_node::ServePolicy;
using std::chrono::milliseconds;
namespace pb = fake_node::pb;

std::size_t count(const std::vector<LogEntry>& log, LogEntry::Kind kind) {
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [&](const LogEntry& e) { return e.kind == kind; }));
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A round against the world, with the console's side of it.
class RoundBench {
 public:
  // Keeps a reference to the world, which therefore has to outlive the bench.
  explicit RoundBench(fake_node::TrackingWorld& w, bool resume = false)
      : world(w),
        handle(spawn_round_on(world.executor(), world.client(), world.login, world.profile,
                              world.rules, resume, world.options())) {}

  // Events until `Ended` (inclusive), or until the safety time-out.
  std::vector<SessionEvent> events_until_end() {
    // Measured in real time, since the world's clock may stand still. A round that hangs then ends
    // in a failed check instead of blocking the test run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      auto r = handle.events.receive_for(milliseconds(100));
      if (r.item) {
        events.push_back(std::move(*r.item));
        if (std::holds_alternative<SessionEvent::Ended>(events.back().value)) break;
      }
      // Tested after the item, so an event delivered together with the close is still kept.
      if (r.closed) break;
    }
    return events;
  }

  // Searches the whole list, including events that wait_connected() read earlier. If no end event
  // came, the placeholder message makes the caller's comparison fail with a readable text.
  SessionEvent::Ended ended() {
    events_until_end();
    for (const auto& e : events) {
      if (auto* end = std::get_if<SessionEvent::Ended>(&e.value)) return *end;
    }
    return SessionEvent::Ended{std::nullopt, "<no end event>"};
  }

  // Reads events until the client has reported `n` connections as established.
  bool wait_connected(std::size_t n) {
    // `n` is a total since the start of the round, not a number of further connections: after one
    // connection and one recovery, wait_connected(2) holds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto connected = [&] {
      return static_cast<std::size_t>(std::count(
          events.begin(), events.end(), SessionEvent{SessionEvent::Status{"已连接记牌服务"}}));
    };
    while (connected() < n && std::chrono::steady_clock::now() < until) {
      auto r = handle.events.receive_for(milliseconds(50));
      if (r.item) events.push_back(std::move(*r.item));
      if (r.closed) break;
    }
    // Counts once more, because the last event read may have been the one awaited even if the
    // time-out passed or the channel closed.
    return connected() >= n;
  }

  // The predicate sees the log of the whole cluster from its beginning, so the counts it makes are
  // running totals over the nodes.
  bool wait_log(const std::function<bool(const std::vector<LogEntry>&)>& pred) {
    return world.cluster.wait_for(pred, milliseconds(20'000));
  }

  // Waits until the fake API recorded `n` outcome reports (they are sent in the background).
  std::vector<std::pair<std::string, std::string>> outcomes(std::size_t n) {
    // On time-out the reports received so far are returned, so a missing one shows up as a
    // mismatch in the caller. Reports beyond `n` are returned as well and are not cut off.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (world.api.tracker().outcomes().size() < n && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    return world.api.tracker().outcomes();
  }

  fake_node::TrackingWorld& world;
  RoundHandle handle;
  std::vector<SessionEvent> events;
};

bool has_status(const std::vector<SessionEvent>& events, std::string_view text) {
  return std::any_of(events.begin(), events.end(), [&](const SessionEvent& e) {
    auto* s = std::get_if<SessionEvent::Status>(&e.value);
    return s != nullptr && s->text == text;
  });
}

TEST(SessionTaskTest, RoundFromCreateToStop) {
  fake_node::TrackingWorld world;
  RoundBench round(world);
  for (int i = 1; i <= 3; ++i) {
    // Sends one frame at a time: the next leaves only when the log holds as many acknowledgements
    // as frames sent so far.
    round.handle.observations.send(bytes_of("frame-" + std::to_string(i)));
    ASSERT_TRUE(round.wait_log(
        [&](auto& log) { return count(log, LogEntry::Kind::ack) == static_cast<std::size_t>(i); }));
  }
  round.handle.stop.send(true);
  const auto end = round.ended();
  EXPECT_EQ(end.message, "记牌已停止");
  EXPECT_FALSE(end.code);
  // The end event alone does not show that the round's task has finished, so its completion is
  // checked separately.
  EXPECT_TRUE(round.handle.done.wait_for(std::chrono::seconds(10)));

  // Stops the test before front() could read an empty list. The three expected at least are the
  // creating status, the connected status and the end.
  ASSERT_GE(round.events.size(), 3u);
  EXPECT_EQ(round.events.front(), SessionEvent{SessionEvent::Status{"正在建局"}});
  EXPECT_TRUE(has_status(round.events, "已连接记牌服务"));
  const auto sessions = world.api.tracker().sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(sessions[0].deleted);
  // Outcome reports travel in the background and may arrive after the end event, hence the waiting
  // helper rather than a direct read.
  EXPECT_EQ(round.outcomes(1),
            (std::vector<std::pair<std::string, std::string>>{{"startup", "ready"}}));
  EXPECT_EQ(count(world.cluster.log(), LogEntry::Kind::protocol_error), 0u);
}

TEST(SessionTaskTest, ReleasingTheHandleEndsTheRound) {
  fake_node::TrackingWorld world;
  // Held by pointer so that the bench can be destroyed in mid-test while the world lives on.
  auto round = std::make_unique<RoundBench>(world);
  ASSERT_TRUE(round->wait_log([](auto& log) { return count(log, LogEntry::Kind::ready) == 1; }));
  // The receiver and the completion signal are moved out first. reset() destroys the rest of the
  // handle, and without these two the test could not see how the round ended.
  auto events = std::move(round->handle.events);
  auto done = std::move(round->handle.done);
  round.reset();  // the console lets go of every sender
  EXPECT_TRUE(done.wait_for(std::chrono::seconds(10)));
  std::optional<SessionEvent::Ended> end;
  // The round is done by now, so what it sent is already queued and the first empty result means
  // the queue is drained.
  for (;;) {
    auto r = events.try_receive();
    if (!r.item) break;
    if (auto* e = std::get_if<SessionEvent::Ended>(&r.item->value)) end = *e;
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(end->message, "记牌已停止");
  EXPECT_TRUE(world.api.tracker().sessions().at(0).deleted);
}

TEST(SessionTaskTest, ReconnectLadderWithoutProgressEndsAtTheFifthAttempt) {
  fake_node::TrackingWorld world;
  // Each reconnect delay moves the clock straight to its deadline, so the ladder takes its full
  // time on the clock but hardly any real time.
  world.clock->skip_waits_for(wait_purpose::reconnect);
  // Scripted on every node, because the later attempts are rerouted and may reach another node
  // than the first.
  for (auto* node : world.nodes) {
    node->set_default_script([](NodeConnection& c) {
      if (!c.accept_hello()) return;
      c.send_ready();
      c.socket().abort();  // lost right after Ready, nothing acknowledged
    });
  }
  RoundBench round(world);
  const auto end = round.ended();
  EXPECT_EQ(end.message, "记牌服务重连失败，请重新开始");
  EXPECT_FALSE(end.code);
  // Ready was received once, so the session is kept: the attempts ask for a new route to it
  // instead of creating another, unlike a loss before Ready.
  EXPECT_EQ(world.api.requests_to("/tracker/v1/sessions").size(), 1u);
  std::size_t tokens = 0, reroutes = 0;
  for (const auto& r : world.api.requests()) {
    if (r.path.ends_with("/connect-token")) ++tokens;
    if (r.path.ends_with("/reroute")) ++reroutes;
  }
  EXPECT_EQ(tokens, 2u);    // attempts 1 and 2
  EXPECT_EQ(reroutes, 2u);  // attempts 3 and 4
  for (const auto& [exclude, reason] : world.api.tracker().reroutes()) {
    EXPECT_EQ(reason, "connect_failed");
    EXPECT_FALSE(exclude.empty());
  }
  // The clock stands still but for the delays, so the gaps between the connections are exactly
  // the delays before attempts 1 to 4.
  std::vector<Duration> gaps;
  // The first hello only sets the starting point. Five connections, the original and attempts 1 to
  // 4, thus give four gaps, each 300 ms times the attempt number.
  std::optional<Instant> previous;
  for (const auto& e : world.cluster.log()) {
    if (e.kind != LogEntry::Kind::hello) continue;
    if (previous) gaps.push_back(e.at - *previous);
    previous = e.at;
  }
  EXPECT_EQ(gaps, (std::vector<Duration>{milliseconds(300), milliseconds(600), milliseconds(900),
                                         milliseconds(1200)}));
  EXPECT_TRUE(has_status(round.events, "连接中断，正在恢复本局"));
  EXPECT_TRUE(world.api.tracker().sessions().at(0).deleted);
}

TEST(SessionTaskTest, DrainReroutesAtOnceAndResumesUnacknowledgedRecords) {
  fake_node::TrackingWorld world;
  world.clock->skip_waits_for(wait_purpose::reconnect);
  world.nodes[0]->script_next([](NodeConnection& c) {
    if (!c.accept_hello()) return;
    c.send_ready();
    ServePolicy policy;
    // The first record is acknowledged and the next one is answered with a drain, which leaves the
    // second observation unacknowledged when the connection goes.
    policy.on_sequenced = [](std::uint64_t, int index) {
      return index == 1 ? AckAction{} : AckAction{AckAction::Kind::drain};
    };
    c.serve(policy);
  });
  RoundBench round(world);
  round.handle.observations.send(bytes_of("first"));
  ASSERT_TRUE(round.wait_log([](auto& log) { return count(log, LogEntry::Kind::ack) == 1; }));
  round.handle.observations.send(bytes_of("second"));
  // The second connected status can only come from the recovery, so the stop below does not cut
  // the reroute short.
  ASSERT_TRUE(round.wait_connected(2));
  round.handle.stop.send(true);
  EXPECT_EQ(round.ended().message, "记牌已停止");

  const auto reroutes = world.api.tracker().reroutes();
  ASSERT_EQ(reroutes.size(), 1u);
  // The first attempt already reroutes and excludes the draining node. After a plain connection
  // failure that would start only at the third attempt.
  EXPECT_EQ(reroutes[0], (std::pair<std::string, std::string>{"node-1", "server_drain"}));
  const auto log = world.cluster.log();
  std::vector<LogEntry> hellos;
  std::copy_if(log.begin(), log.end(), std::back_inserter(hellos),
               [](auto& e) { return e.kind == LogEntry::Kind::hello; });
  ASSERT_EQ(hellos.size(), 2u);
  EXPECT_EQ(hellos[1].server_id, "node-2");
  EXPECT_EQ(hellos[1].resume_capsule_seq, 1u);  // the drain's checkpoint
  // Record 1 was acknowledged, so only record 2 is offered again.
  EXPECT_EQ(hellos[1].resume_seqs, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(round.outcomes(2), (std::vector<std::pair<std::string, std::string>>{
                                   {"startup", "ready"}, {"recovery", "ready"}}));
}

TEST(SessionTaskTest, WithoutCapsuleEveryAttemptCreatesANewSession) {
  fake_node::TrackingWorld world;
  world.clock->skip_waits_for(wait_purpose::reconnect);
  world.nodes[0]->script_next([](NodeConnection& c) {
    c.accept_hello();
    c.socket().abort();  // lost before Ready: no checkpoint yet
  });
  RoundBench round(world);
  // The first connection dies before Ready and is not reported as connected, so the one counted
  // here belongs to the second session.
  ASSERT_TRUE(round.wait_connected(1));
  round.handle.stop.send(true);
  EXPECT_EQ(round.ended().message, "记牌已停止");
  const auto sessions = world.api.tracker().sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_FALSE(sessions[0].deleted);  // replaced by the service, not deleted by the client
  EXPECT_TRUE(sessions[1].deleted);
  const auto creates = world.api.requests_to("/tracker/v1/sessions");
  ASSERT_EQ(creates.size(), 2u);
  const json::Value body = creates[1].json_body();
  // The second create has to ask for the replacement of the session that is still active. find()
  // gives a pointer, checked before it is read.
  const auto* replace = body.find("replace_active");
  ASSERT_NE(replace, nullptr);
  EXPECT_TRUE(replace->as_bool());
  // The late first success is still the start-up's.
  EXPECT_EQ(round.outcomes(1),
            (std::vector<std::pair<std::string, std::string>>{{"startup", "ready"}}));
}

TEST(SessionTaskTest, StopDuringFirstRequestIsHonouredAfterIt) {
  fake_node::TrackingWorld world;
  // The service answers only once the player has stopped.
  std::promise<void> asked, stopped;
  auto stopped_future = stopped.get_future().share();
  world.api.handle("POST", "/tracker/v1/sessions", [&](const testing::LoggedRequest& request) {
    // A promise can be set only once, so this handler is made for a single create request.
    asked.set_value();
    // Holds back the reply until the test has sent its stop. The limit keeps the handler from
    // blocking for good if that never happens.
    stopped_future.wait_for(std::chrono::seconds(20));
    return *world.api.tracker().answer(request);
  });
  RoundBench round(world);
  ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The order matters: the stop has to be waiting before the reply is released, or the round could
  // go on to connect.
  round.handle.stop.send(true);
  stopped.set_value();
  EXPECT_EQ(round.ended().message, "记牌已停止");
  EXPECT_TRUE(world.api.tracker().sessions().at(0).deleted);
  // The session was created although the stop came first, so it has to be deleted, but no node is
  // contacted for it. The start-up then counts as cancelled, not as failed.
  EXPECT_EQ(world.nodes[0]->connections(), 0);
  EXPECT_EQ(round.outcomes(1),
            (std::vector<std::pair<std::string, std::string>>{{"startup", "cancelled"}}));
}

TEST(SessionTaskTest, RefusalsEndTheRoundWithTheirCode) {
  {
    fake_node::TrackingWorld world;
    world.api.script("POST", "/tracker/v1/sessions", testing::Reply::envelope(1003, "登录已失效"));
    RoundBench round(world);
    const auto end = round.ended();
    EXPECT_EQ(end.code, 1003);
    EXPECT_EQ(end.message, "登录已失效");
    // A single request shows that the refusal was final and not tried again.
    EXPECT_TRUE(world.api.requests_to("/tracker/v1/sessions").size() == 1u);
  }
  {
    // 10009 on a reconnect request ends the round; 10007 before it only costs an attempt.
    fake_node::TrackingWorld world;
    world.clock->skip_waits_for(wait_purpose::reconnect);
    world.nodes[0]->set_default_script([](NodeConnection& c) {
      if (!c.accept_hello()) return;
      c.send_ready();
      c.socket().abort();
    });
    // The two replies are used in order. Attempt 1 gets 10007 and is spent, attempt 2 gets 10009
    // and ends the round. Both ask for a connect token, since rerouting begins at attempt 3.
    world.api.script("POST", "/tracker/v1/sessions/*/connect-token",
                     testing::Reply::envelope(10007, "稍后重试"));
    world.api.script("POST", "/tracker/v1/sessions/*/connect-token",
                     testing::Reply::envelope(10009, "会话已被接管"));
    RoundBench round(world);
    const auto end = round.ended();
    EXPECT_EQ(end.code, 10009);
    EXPECT_EQ(end.message, "会话已被接管");
  }
}

TEST(SessionTaskTest, RouteWithoutRaisedGenerationsIsRefused) {
  fake_node::TrackingWorld world;
  world.clock->skip_waits_for(wait_purpose::reconnect);
  world.nodes[0]->set_default_script([](NodeConnection& c) {
    if (!c.accept_hello()) return;
    c.send_ready();
    c.socket().abort();
  });
  // The connect-token reply repeats the session's first route (same generations).
  world.api.handle("POST", "/tracker/v1/sessions/*/connect-token",
                   [&](const testing::LoggedRequest&) {
                     // The first grant issued is the one from the create request. Sent again, it
                     // raises neither generation, so is_newer_route() is false for it and the
                     // round ends instead of connecting with it.
                     return testing::Reply::ok(world.api.tracker().issued().front().data);
                   });
  RoundBench round(world);
  EXPECT_EQ(round.ended().message, "服务端恢复会话不匹配");
}

TEST(SessionTaskTest, NewAcknowledgementsRestartTheAttemptCount) {
  // Every connection acknowledges one observation, then drops: the round keeps going far past
  // four lost connections, because each loss comes after progress.
  fake_node::TrackingWorld world;
  world.clock->skip_waits_for(wait_purpose::reconnect);
  for (auto* node : world.nodes) {
    node->set_default_script([](NodeConnection& c) {
      if (!c.accept_hello()) return;
      c.send_ready();
      ServePolicy policy;
      // `index` counts the records within one connection, so every new connection acknowledges its
      // first record and drops at the second.
      policy.on_sequenced = [](std::uint64_t, int index) {
        return index == 1 ? AckAction{} : AckAction{AckAction::Kind::abort};
      };
      c.serve(policy);
    });
  }
  RoundBench round(world);
  // Seven connections mean at least six losses, more than the ladder survives without progress,
  // where the fifth attempt ends the round.
  constexpr std::size_t kConnections = 7;
  const auto progress = [](const std::vector<LogEntry>& log) {
    return count(log, LogEntry::Kind::ack) + count(log, LogEntry::Kind::ready);
  };
  int frame = 0;
  while (count(world.cluster.log(), LogEntry::Kind::ready) < kConnections) {
    // Read before the send, so that an acknowledgement arriving at once still counts as progress.
    const auto before = progress(world.cluster.log());
    round.handle.observations.send(bytes_of("frame-" + std::to_string(++frame)));
    // Paces the publisher on the node's log: the next frame goes once this one is acknowledged
    // or a new connection is up. A round that ended stops both, which ends the loop.
    if (!world.cluster.wait_for([&](auto& log) { return progress(log) > before; },
                                milliseconds(5'000))) {
      // Leaves the loop without failing here; the checks on the end message and the number of
      // connections then report the fault.
      break;
    }
    ASSERT_LT(frame, 200) << "the round stopped making progress";
  }
  round.handle.stop.send(true);
  EXPECT_EQ(round.ended().message, "记牌已停止");
  EXPECT_GE(count(world.cluster.log(), LogEntry::Kind::ready), kConnections);
  EXPECT_EQ(world.api.tracker().reroutes().size(), 0u);  // always the first attempt again
}

TEST(SessionTaskTest, StopDuringTheReconnectDelayEndsAtOnce) {
  fake_node::TrackingWorld world;
  world.nodes[0]->script_next([](NodeConnection& c) {
    if (!c.accept_hello()) return;
    c.send_ready();
    c.socket().abort();
  });
  RoundBench round(world);
  // The clock never reaches the end of the delay: only the stop can end it.
  ASSERT_TRUE(world.clock->wait_for_waiter(wait_purpose::reconnect));
  round.handle.stop.send(true);
  const auto end = round.ended();
  EXPECT_EQ(end.message, "记牌已停止");
  EXPECT_FALSE(end.code);
  // The delay comes before the request of an attempt, so a stop during it must leave no trace of a
  // new token or route.
  for (const auto& r : world.api.requests()) {
    EXPECT_FALSE(r.path.ends_with("/connect-token") || r.path.ends_with("/reroute")) << r.path;
  }
  EXPECT_TRUE(world.api.tracker().sessions().at(0).deleted);
}

TEST(SessionTaskTest, RestoreRequiredWithoutCheckpointEndsBeforeConnecting) {
  fake_node::TrackingWorld world;
  // Set before the bench is built, as the reply to the create request has to carry it.
  world.api.tracker().set_restore_required(true);
  RoundBench round(world);
  const auto end = round.ended();
  EXPECT_EQ(end.message, "服务要求恢复上次对局，但本机缺少该局的检查点");
  EXPECT_FALSE(end.code);
  EXPECT_EQ(world.nodes[0]->connections(), 0);
  // The check fails after the session was created, so the round still has to remove it from the
  // service.
  EXPECT_TRUE(world.api.tracker().sessions().at(0).deleted);
  EXPECT_EQ(round.outcomes(1),
            (std::vector<std::pair<std::string, std::string>>{{"startup", "failed"}}));
}

TEST(SessionTaskTest, FailedDeleteAfterStopBecomesTheEndMessage) {
  fake_node::TrackingWorld world;
  world.api.script("DELETE", "/tracker/v1/sessions/*",
                   testing::Reply::envelope(1003, "登录已失效"));
  RoundBench round(world);
  // Makes sure that a session exists to be deleted when the stop arrives.
  ASSERT_TRUE(round.wait_connected(1));
  round.handle.stop.send(true);
  const auto end = round.ended();
  // The refusal takes the place of the usual stop message: a fixed prefix, then the service's own
  // text, along with its code.
  EXPECT_EQ(end.message, "结束服务端会话失败: 登录已失效");
  EXPECT_EQ(end.code, 1003);
  EXPECT_TRUE(round.handle.done.wait_for(std::chrono::seconds(10)));
}

TEST(SessionTaskTest, DecisionHelpers) {
  // A failed connection keeps its route for attempts 1 and 2 and changes it from attempt 3 on,
  // while a drain changes it at once.
  EXPECT_FALSE(reroute_on_attempt(1, "connect_failed"));
  EXPECT_FALSE(reroute_on_attempt(2, "idle_timeout"));
  EXPECT_TRUE(reroute_on_attempt(3, "connect_failed"));
  EXPECT_TRUE(reroute_on_attempt(1, "server_drain"));
  control::Grant a;
  a.sid = "s";
  a.session_generation = 2;
  a.connection_generation = 5;
  // An exact copy is not newer; one of the generations has to rise.
  auto b = a;
  EXPECT_FALSE(is_newer_route(a, b));
  b.connection_generation = 6;
  EXPECT_TRUE(is_newer_route(a, b));
  b.session_generation = 3;
  b.connection_generation = 1;  // a higher session generation wins over a lower connection one
  EXPECT_TRUE(is_newer_route(a, b));
  // Both routes must belong to the same session: `b` still has session generation 3 against 2, yet
  // is not newer.
  b.sid = "other";
  EXPECT_FALSE(is_newer_route(a, b));
  for (auto [code, retry] :
       {std::pair{10007, true}, {10008, true}, {10010, true}, {10009, false}, {1003, false}}) {
    EXPECT_EQ(retry_after_reconnect_failure(control::ApiError::rejection({code, false, "x"})),
              retry)
        << code;
  }
  // A transport error carries no verdict from the service, so another attempt is worthwhile.
  EXPECT_TRUE(retry_after_reconnect_failure(control::ApiError::transport(Error("reset"))));
}

}  // namespace
}  // namespace vantorel::tracking
