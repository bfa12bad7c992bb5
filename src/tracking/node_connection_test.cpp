/*
 * Drives `run_connection` through a `ConnectionBench` against a scripted fake node and compares
 * the outcome as text, such as `lost:connect_failed` or `fatal:` plus the error message. A script
 * set with `script_next` plays the node's side of the next connection. `connect` yields the
 * outcome directly, while `start` returns a future so that the test can act while the connection
 * runs. The node's log and counters then show what reached it.
 */
#include "tracking/node_connection.h"

#include "support/fake_node/connection_bench.h"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include <future>

namespace vantorel::tracking {
namespace {

namespace asio = boost::asio;
using fake_node::AckAction;
using fake_node::ConnectionBench;
using fake_node::describe;
using fake_node::LogEntry;
using fake_node::NodeConnection;
using fake_node::ServePolicy;
using std::chrono::milliseconds;
namespace pb = fake_node::pb;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(NodeConnectionTest, RouteWithoutTokenOrGenerationFailsBeforeAnyTraffic) {
  ConnectionBench bench;
  auto route = bench.route;
  bench.route.server_instance_generation = 0;
  EXPECT_EQ(describe(bench.connect()), "fatal:缺少节点连接凭证");
  // Restoring the route brings the generation back, so the empty token alone causes the second
  // failure.
  bench.route = route;
  bench.route.connect_token.clear();
  EXPECT_EQ(describe(bench.connect()), "fatal:缺少节点连接凭证");
  // A count of zero shows that both refusals came before a socket was opened.
  EXPECT_EQ(bench.world.nodes[0]->connections(), 0);
}

TEST(NodeConnectionTest, RouteServesOneConnectionOnly) {
  ConnectionBench bench;
  bench.world.nodes[0]->script_next([](NodeConnection& c) {
    if (!c.accept_hello()) return;
    // The abort comes after the hello, so the token has already left the route although no `Ready`
    // arrived.
    c.socket().abort();
  });
  EXPECT_EQ(describe(bench.connect()), "lost:connect_failed");
  EXPECT_TRUE(bench.route.connect_token.empty());
  EXPECT_EQ(describe(bench.connect()), "fatal:缺少节点连接凭证");
  // Still one: the second call stopped at the credential check and did not reach the node.
  EXPECT_EQ(bench.world.nodes[0]->connections(), 1);
}

TEST(NodeConnectionTest, HelloReadyAndOneAcknowledgedObservationThenConsoleCloses) {
  ConnectionBench bench;
  auto running = bench.start();
  // The observation is sent only after the node has logged its `Ready`, and the channel is closed
  // only after the acknowledgement, so the order of events does not depend on thread timing.
  ASSERT_TRUE(bench.wait_log([](auto& log) { return count(log, LogEntry::Kind::ready) == 1; }));
  bench.observe->send(bytes_of("frame-1"));
  ASSERT_TRUE(bench.wait_log([](auto& log) { return count(log, LogEntry::Kind::ack) == 1; }));
  // The loop ends with success once the console closes the observation channel.
  bench.observe.reset();
  EXPECT_EQ(describe(running.get()), "ok");
  EXPECT_TRUE(bench.route.connect_token.empty());  // the route served its one connection

  const auto log = bench.world.cluster.log();
  const auto hello =
      std::find_if(log.begin(), log.end(), [](auto& e) { return e.kind == LogEntry::Kind::hello; });
  ASSERT_NE(hello, log.end());
  EXPECT_FALSE(hello->resume_capsule_seq.has_value());  // a fresh round has nothing to resume
  const auto seq = std::find_if(log.begin(), log.end(),
                                [](auto& e) { return e.kind == LogEntry::Kind::sequenced; });
  ASSERT_NE(seq, log.end());
  EXPECT_EQ(seq->seq, 1u);
  EXPECT_EQ(seq->payload, "frame-1");
  EXPECT_EQ(count(log, LogEntry::Kind::protocol_error), 0u);
  EXPECT_EQ(bench.state->journal.acked_seq(), 1u);

  const auto upgrades = bench.world.nodes[0]->upgrade_requests();
  ASSERT_EQ(upgrades.size(), 1u);
  // Pins the upgrade request: a library default that added one of these headers would fail here.
  EXPECT_FALSE(upgrades[0].header("User-Agent"));
  EXPECT_FALSE(upgrades[0].header("Sec-WebSocket-Protocol"));
  EXPECT_FALSE(upgrades[0].header("Sec-WebSocket-Extensions"));

  const auto events = bench.take_events();
  const auto connected =
      std::find(events.begin(), events.end(), SessionEvent{SessionEvent::Status{"已连接记牌服务"}});
  EXPECT_NE(connected, events.end());
  EXPECT_EQ(bench.outcomes,
            (std::vector<std::pair<std::string, std::string>>{{"startup", "ready"}}));

  // A second connection with the same route fails at once.
  EXPECT_EQ(describe(bench.connect()), "fatal:缺少节点连接凭证");
}

TEST(NodeConnectionTest, HelloCarriesTheRoundAsTheNodeDecodesIt) {
  ConnectionBench bench;
  pb::Hello seen;
  // The script fills `seen` on the node's side while the test body reads it, so both take this
  // mutex.
  std::mutex m;
  bench.world.nodes[0]->script_next([&](NodeConnection& c) {
    if (!c.accept_hello()) return;
    {
      std::lock_guard lock(m);
      seen = c.hello();
    }
    // Any answer that ends the connection would do, since the hello has been captured by now. This
    // one is the retry form of the refusal, hence the `lost` outcome below.
    c.send_error(pb::ERROR_CODE_OVERLOADED, 1);
  });
  // Copied before connecting, because `build_hello` empties the route's token.
  const std::string token = bench.route.connect_token;
  EXPECT_EQ(describe(bench.connect()), "lost:connect_failed");
  std::lock_guard lock(m);
  EXPECT_EQ(seen.connect_token(), token);
  EXPECT_EQ(seen.protocol_version(), bench.world.grant().protocol_version);
  EXPECT_EQ(seen.observation_encoding_version(), bench.world.grant().observation_encoding_version);
  EXPECT_EQ(seen.runtime_profile_digest(), bench.world.profile.expected_runtime_digest);
  EXPECT_EQ(seen.client_profile_id(), bench.world.profile.identity);
  const auto rules = bench.world.profile.runtime_rules();
  EXPECT_EQ(seen.runtime_profile().game_code(), rules.game_code);
  EXPECT_EQ(seen.runtime_profile().player_count(), rules.player_count);
  EXPECT_EQ(static_cast<std::size_t>(seen.runtime_profile().card_counts_size()),
            rules.card_counts.size());
  EXPECT_TRUE(seen.has_ai_rules());
  EXPECT_FALSE(seen.has_resume());
}

// Each case edits a `Ready` that the fake node built for this connection, so the expected text
// shows which group of checks caught the edit. On a fresh round nothing has been sent, which is
// why an acknowledgement of 1 is already out of range. The empty capsule has a text of its own
// because `check_ready` does not look at the capsule.
TEST(NodeConnectionTest, ReadyChecksInOrder) {
  struct Case {
    const char* name;
    std::function<void(pb::Ready&)> edit;
    const char* expected;
  } cases[] = {
      {"server id", [](pb::Ready& r) { r.set_server_id("node-x"); },
       "fatal:节点身份与建局结果不一致"},
      {"instance generation",
       [](pb::Ready& r) { r.set_server_instance_generation(r.server_instance_generation() + 1); },
       "fatal:节点身份与建局结果不一致"},
      {"session generation",
       [](pb::Ready& r) { r.set_session_generation(r.session_generation() + 1); },
       "fatal:节点身份与建局结果不一致"},
      {"connection generation",
       [](pb::Ready& r) { r.set_connection_generation(r.connection_generation() + 1); },
       "fatal:节点身份与建局结果不一致"},
      {"expiry off by one millisecond",
       [](pb::Ready& r) { r.set_token_expires_at_ms(r.token_expires_at_ms() + 1); },
       "fatal:节点身份与建局结果不一致"},
      {"ack beyond what was sent", [](pb::Ready& r) { r.set_ack_seq(1); }, "fatal:恢复进度不一致"},
      {"checkpoint below ack",
       [](pb::Ready& r) {
         // An acknowledgement of 0 is in range for a fresh round, so the failure comes from the
         // checkpoint, 1, not being equal to it.
         r.set_ack_seq(0);
         r.set_checkpoint_seq(1);
       },
       "fatal:恢复进度不一致"},
      {"no snapshot", [](pb::Ready& r) { r.clear_snapshot(); }, "fatal:恢复进度不一致"},
      {"empty capsule", [](pb::Ready& r) { r.clear_capsule(); }, "fatal:节点检查点无效"},
  };
  for (const auto& c : cases) {
    // A new bench for each case, because a connection uses up the route's token and may change the
    // journal.
    ConnectionBench bench;
    bench.world.nodes[0]->script_next([&](NodeConnection& conn) {
      if (!conn.accept_hello()) return;
      auto ready = conn.make_ready();
      c.edit(ready);
      conn.send_ready(ready);
      // Keeps the script from returning right after the frame, so the outcome comes from the
      // client's check and not from the node hanging up.
      conn.receive(milliseconds(2000));
    });
    EXPECT_EQ(describe(bench.connect()), c.expected) << c.name;
  }
}

// Covers each way the wait for `Ready` can end with something else. The two overloaded cases send
// the same code and differ only in the action, which alone decides between `lost` and `fatal`.
// Frames that break the message format are fatal, while closes and read failures are lost, so the
// round may reconnect.
TEST(NodeConnectionTest, FirstMessageOtherThanReady) {
  struct Case {
    const char* name;
    std::function<void(NodeConnection&)> answer;
    const char* expected;
  } cases[] = {
      {"ack", [](NodeConnection& c) { c.send_ack(0, false); }, "fatal:节点未确认记牌会话"},
      {"draining", [](NodeConnection& c) { c.send_error(pb::ERROR_CODE_NODE_DRAINING, 0); },
       "lost:server_drain"},
      {"overloaded, retry", [](NodeConnection& c) { c.send_error(pb::ERROR_CODE_OVERLOADED, 1); },
       "lost:connect_failed"},
      {"overloaded, final", [](NodeConnection& c) { c.send_error(pb::ERROR_CODE_OVERLOADED, 0); },
       "fatal:记牌服务已结束本次连接（ERROR_CODE_OVERLOADED）"},
      {"empty envelope", [](NodeConnection& c) { c.send(pb::ServerEnvelope{}); },
       "fatal:节点返回了空消息"},
      {"text frame", [](NodeConnection& c) { c.socket().send_text("{}"); },
       "fatal:节点消息格式无效"},
      {"close frame", [](NodeConnection& c) { c.socket().send_close(); }, "lost:connect_failed"},
      {"abrupt close", [](NodeConnection& c) { c.socket().abort(); }, "lost:connect_failed"},
      {"frame over the limit", [](NodeConnection& c) { c.socket().send_large_binary(524'289); },
       "lost:connect_failed"},
  };
  for (const auto& c : cases) {
    ConnectionBench bench;
    bench.world.nodes[0]->script_next([&](NodeConnection& conn) {
      if (!conn.accept_hello()) return;
      c.answer(conn);
      conn.receive(milliseconds(2000));
    });
    EXPECT_EQ(describe(bench.connect()), c.expected) << c.name;
  }
}

// Together with the 524'289-byte case above, this pins the size limit from both sides: that frame
// fails as a read and gives `lost`, while this one reaches the decoder and gives `fatal`.
TEST(NodeConnectionTest, FrameAtTheLimitIsReadAndDecoded) {
  ConnectionBench bench;
  bench.world.nodes[0]->script_next([&](NodeConnection& conn) {
    if (!conn.accept_hello()) return;
    // 524,288 bytes that are not a valid envelope: read whole, then refused by the decoder.
    std::vector<std::uint8_t> frame(524'288, 0xFF);
    conn.socket().send_binary(frame);
    conn.receive(milliseconds(2000));
  });
  const auto result = describe(bench.connect());
  // Only the prefix is compared, because the rest is the decoder's own wording.
  EXPECT_TRUE(result.starts_with("fatal:")) << result;
}

TEST(NodeConnectionTest, PingsWithoutReadyGetPongsAndEndAtTheReadyLimit) {
  ConnectionBench bench;
  bench.world.nodes[0]->script_next([&](NodeConnection& conn) {
    if (!conn.accept_hello()) return;
    for (int i = 0; i < 3; ++i) conn.socket().send_ping();
    fake_node::Frame f;
    // Keeps reading until no frame comes, either because the client closed the connection or
    // because ten seconds passed.
    while (conn.socket().read_frame(f, milliseconds(10'000)) ==
           fake_node::NodeSocket::ReadStatus::frame) {
      if (f.opcode == fake_node::kPong) conn.log({.kind = LogEntry::Kind::note, .detail = "pong"});
    }
  });
  auto running = bench.start();
  const auto pongs = [](const std::vector<LogEntry>& log) {
    return std::count_if(log.begin(), log.end(), [](auto& e) {
      return e.kind == LogEntry::Kind::note && e.detail == "pong";
    });
  };
  ASSERT_TRUE(bench.wait_log([&](auto& log) { return pongs(log) == 3; }));
  // The pings do not count as an answer: the wait for Ready still ends at its limit.
  auto& clock = *bench.world.clock;
  // The clock moves only when the test advances it, so the timer must be waiting first. An advance
  // made before `expires_after` ran would push the deadline further out, and the steps below would
  // not reach it.
  ASSERT_TRUE(clock.wait_for_waiter(wait_purpose::ready));
  // Stops one millisecond short of the limit to show that the wait is still on; the next
  // millisecond ends it.
  clock.advance(bench.world.timings.ready_limit - milliseconds(1));
  EXPECT_TRUE(ConnectionBench::running(running));
  clock.advance(milliseconds(1));
  EXPECT_EQ(describe(running.get()), "lost:connect_failed");
  EXPECT_EQ(pongs(bench.world.cluster.log()), 3);
}

TEST(NodeConnectionTest, ClosedPortIsLost) {
  ConnectionBench bench;
  // With the node stopped, the failure comes from the connect step, before `build_hello` takes the
  // token out of the route.
  bench.world.nodes[0]->stop();
  EXPECT_EQ(describe(bench.connect()), "lost:connect_failed");
}

}  // namespace
}  // namespace vantorel::tracking
