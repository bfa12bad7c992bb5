/*
 * Exercises the WebSocket client against local servers: URL splitting, the bytes of the opening
 * handshake, message kinds and limits, certificate checks, and the opening's time limit. Most
 * tests run one coroutine to its end on the test thread while a server script plays the peer, then
 * compare what both sides saw. The slow-lookup test instead keeps an io_context running on its own
 * thread, because several openings have to be watched from outside while one of them hangs.
 */
#include "tracking/websocket_client.h"

#include "base/async_queue.h"
#include "support/fake_api/fake_api.h"
#include "support/fake_node/ws_server.h"
#include "support/slow_resolver/slow_resolver.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace vantorel::tracking {
namespace {

namespace asio = boost::asio;
using fake_node::Frame;
using fake_node::NodeSocket;
using fake_node::WsServer;
using Kind = WebSocketMessage::Kind;

// Runs one coroutine to its end on a fresh strand of `io` and returns its value.
template <class T>
T run(asio::io_context& io, std::function<asio::awaitable<T>()> body) {
  // Filled only when the coroutine did not throw, which also spares T a default constructor.
  std::optional<T> result;
  std::exception_ptr error;
  // The handler refers to locals of this function, which is sound because io.run() below does not
  // return before the coroutine is done. `body` lives as long, and a lambda coroutine needs that:
  // its captures stay in the closure, not in the coroutine frame.
  asio::co_spawn(asio::make_strand(io), body(), [&](std::exception_ptr e, T value) {
    error = e;
    if (!e) result.emplace(std::move(value));
  });
  // After a run that ended for lack of work the context counts as stopped, and a second run()
  // would return at once. Tests with a table of cases call this function repeatedly on the same
  // `io_`.
  io.restart();
  io.run();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

// Builds the target by hand, so that connection tests do not depend on the URL parser.
WebSocketTarget local(std::uint16_t port, bool tls = false, std::string host = "127.0.0.1") {
  WebSocketTarget t;
  t.tls = tls;
  t.host = std::move(host);
  t.port = port;
  t.target = "/tracker/v1";
  return t;
}

// What the server side saw, handed to the test thread.
struct Seen {
  fake_node::UpgradeRequest request;
  std::vector<Frame> frames;
};

// Refused URLs leave the remaining columns at their defaults, which are not compared. The last
// three rows cover port 0, a port above 65535 and an empty host.
TEST(WebSocketUrlTest, SplitsWsAndWssUrls) {
  struct Case {
    const char* url;
    bool ok;
    bool tls = false;
    const char* host = "";
    std::uint16_t port = 0;
    const char* target = "";
    const char* host_header = "";
  } cases[] = {
      {"wss://node.example.com/tracker/v1", true, true, "node.example.com", 443, "/tracker/v1",
       "node.example.com"},
      {"ws://127.0.0.1:9001/tracker/v1", true, false, "127.0.0.1", 9001, "/tracker/v1",
       "127.0.0.1:9001"},
      {"wss://[::1]:8443/tracker/v1?x=1", true, true, "::1", 8443, "/tracker/v1?x=1", "[::1]:8443"},
      {"ws://host", true, false, "host", 80, "/", "host"},
      {"http://host/tracker/v1", false},
      {"ws://user@host/", false},
      {"ws://host:0/", false},
      {"ws://host:70000/", false},
      {"ws://:80/", false},
  };
  for (const auto& c : cases) {
    auto t = parse_websocket_url(c.url);
    // An ASSERT, because the lines below dereference the result.
    ASSERT_EQ(t.has_value(), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(t->tls, c.tls) << c.url;
    EXPECT_EQ(t->host, c.host) << c.url;
    EXPECT_EQ(t->port, c.port) << c.url;
    EXPECT_EQ(t->target, c.target) << c.url;
    EXPECT_EQ(t->host_header(), c.host_header) << c.url;
  }
}

// Each test gets a fresh io_context, shared by the client coroutines and the acceptors of that
// test.
class WebSocketClientTest : public ::testing::Test {
 protected:
  asio::io_context io_;
};

// Writes a large and a small message and lets the server report the request and the frames exactly
// as they came in.
TEST_F(WebSocketClientTest, HandshakeHasOnlyStandardHeadersAndLargeMessageIsOneFrame) {
  // One slot is enough: the script sends a single report after its reading loop has ended.
  auto [seen_tx, seen_rx] = bounded_queue<Seen>(1);
  WsServer server([tx = seen_tx](NodeSocket& s) mutable {
    Seen seen;
    seen.request = s.request();
    Frame f;
    // Stops at two frames, or sooner when a read yields no frame in ten seconds, so a failing
    // client leads to a short report rather than a hang.
    while (seen.frames.size() < 2 &&
           s.read_frame(f, std::chrono::seconds(10)) == NodeSocket::ReadStatus::frame) {
      seen.frames.push_back(f);
    }
    tx.send_blocking(std::move(seen));
  });
  // 300,000 bytes exceed the 131,072-byte write buffer but stay below the message limit. With
  // automatic fragmentation on, Beast would split such a message.
  std::vector<std::uint8_t> big(300'000, 0x5A);
  std::vector<std::uint8_t> small = {1, 2, 3};
  auto ok = run<bool>(io_, [&]() -> asio::awaitable<bool> {
    WebSocketOptions no_options;
    WebSocketTarget target = local(server.port());
    auto ws = co_await connect_websocket(std::move(target), std::move(no_options),
                                         std::chrono::seconds(5));
    if (!ws) co_return false;
    auto e1 = co_await (*ws)->write(big);
    auto e2 = co_await (*ws)->write(small);
    co_return !e1 && !e2;
  });
  ASSERT_TRUE(ok);
  auto seen = seen_rx.receive_blocking();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->request.target, "/tracker/v1");
  std::vector<std::string> names;
  for (const auto& [name, value] : seen->request.headers) names.push_back(name);
  // Comparing the whole list in order catches an added header, such as User-Agent or an extension
  // offer, as well as a lost one.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Upgrade", "Connection", "Sec-WebSocket-Key",
                                             "Sec-WebSocket-Version"}));
  // The server's port is not 80, so the header has to name it.
  EXPECT_EQ(seen->request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  ASSERT_EQ(seen->frames.size(), 2u);
  // A first frame that is final and holds all 300,000 bytes proves that the message was not split.
  // Masking is what the protocol demands of a client.
  EXPECT_TRUE(seen->frames[0].fin);
  EXPECT_TRUE(seen->frames[0].masked);
  EXPECT_EQ(seen->frames[0].opcode, fake_node::kBinary);
  EXPECT_EQ(seen->frames[0].payload, big);
  EXPECT_EQ(seen->frames[1].payload, small);
}

// Covers the outcomes of a read, with the size limit tested on both sides: 524,288 bytes arrive as
// a message, 524,289 make the read fail.
TEST_F(WebSocketClientTest, ReadKindsAndLimits) {
  // One server script per case; the client reads one message (after any pings) and reports it.
  struct Case {
    const char* name;
    std::function<void(NodeSocket&)> script;
    Kind expected;
    std::size_t bytes;
  };
  // Referenced by the first script, so it has to outlive the loop over the cases.
  const std::vector<std::uint8_t> payload(524'288, 7);
  Case cases[] = {
      {"binary at the limit", [&](NodeSocket& s) { s.send_binary(payload); }, Kind::binary,
       payload.size()},
      {"binary over the limit", [](NodeSocket& s) { s.send_large_binary(524'289); }, Kind::failed,
       0},
      {"text", [](NodeSocket& s) { s.send_text("hello"); }, Kind::text, 5},
      {"close frame", [](NodeSocket& s) { s.send_close(); }, Kind::closed, 0},
      {"abrupt close", [](NodeSocket& s) { s.abort(); }, Kind::end_of_stream, 0},
      {"ping then binary",
       [](NodeSocket& s) {
         s.send_ping();
         s.send_ping();
         s.send_binary(std::vector<std::uint8_t>{9});
       },
       Kind::binary, 1},
  };
  for (const auto& c : cases) {
    auto [pong_tx, pong_rx] = unbounded_queue<Frame>();
    // Once its script is done the server goes on reading, which lets it collect the pongs; the
    // client's close or two quiet seconds end the loop.
    WsServer server([&, tx = pong_tx](NodeSocket& s) mutable {
      c.script(s);
      Frame f;
      while (s.read_frame(f, std::chrono::seconds(2)) == NodeSocket::ReadStatus::frame) {
        tx.try_send(f);
      }
    });
    { auto drop = std::move(pong_tx); }
    auto got = run<WebSocketMessage>(io_, [&]() -> asio::awaitable<WebSocketMessage> {
      WebSocketOptions no_options;
      WebSocketTarget target = local(server.port());
      auto ws = co_await connect_websocket(std::move(target), std::move(no_options),
                                           std::chrono::seconds(5));
      if (!ws) co_return WebSocketMessage{};
      // Answers to pings are produced inside this read, so a single call both sends the pongs and
      // returns the binary message behind the pings.
      auto m = co_await (*ws)->read();
      (*ws)->close();
      co_return m;
    });
    EXPECT_EQ(got.kind, c.expected) << c.name << ": " << got.error.message();
    EXPECT_EQ(got.bytes.size(), c.bytes) << c.name;
    server.stop();
    // Compared as a string_view, since == on two char pointers would compare addresses.
    if (std::string_view(c.name) == "ping then binary") {
      int pongs = 0;
      // try_receive does not wait, and the loop ends at the first empty result; the server is
      // therefore stopped before the counting starts.
      for (;;) {
        auto r = pong_rx.try_receive();
        if (!r.item) break;
        if (r.item->opcode == fake_node::kPong) ++pongs;
      }
      EXPECT_EQ(pongs, 2) << c.name;
    }
  }
}

// Two servers with different certificates and two trust settings separate a wrong name from an
// unknown authority. The row with a null client falls back to the system's store, which does not
// know the test authority.
TEST_F(WebSocketClientTest, TlsVerifiesPeerAndHostName) {
  const auto& pki = fake_node::test_pki();
  auto trusted = control::TlsClient::create(control::TlsTrust{pki.ca_certificate_pem});
  ASSERT_TRUE(trusted);
  auto echo = [](NodeSocket& s) { s.send_binary(std::vector<std::uint8_t>{42}); };
  WsServer good(echo, pki.server);
  WsServer wrong_host(echo, pki.wrong_host);
  struct Case {
    const char* name;
    std::uint16_t port;
    std::string host;
    std::shared_ptr<const control::TlsClient> tls;
    bool ok;
  } cases[] = {
      {"test CA, IP in certificate", good.port(), "127.0.0.1", *trusted, true},
      {"test CA, DNS name in certificate", good.port(), "localhost", *trusted, true},
      {"certificate for another host", wrong_host.port(), "127.0.0.1", *trusted, false},
      {"untrusted authority", good.port(), "127.0.0.1", nullptr, false},
  };
  for (const auto& c : cases) {
    // The number tells the outcomes apart: 42 is the byte the server sent, -1 a refused opening,
    // -2 a connection whose first read was not binary.
    auto got = run<int>(io_, [&]() -> asio::awaitable<int> {
      WebSocketTarget target = local(c.port, true, c.host);
      WebSocketOptions options{c.tls};
      auto ws = co_await connect_websocket(std::move(target), std::move(options),
                                           std::chrono::seconds(5));
      if (!ws) co_return -1;
      auto m = co_await (*ws)->read();
      co_return m.kind == Kind::binary ? m.bytes.at(0) : -2;
    });
    EXPECT_EQ(got, c.ok ? 42 : -1) << c.name;
  }
}

// The same TLS rules as the account client's, checked against the fake API, which accepts the
// opening handshake and shows what the TLS hello carried.
TEST_F(WebSocketClientTest, TlsSendsTheServerNameOnlyForNamesAndRefusesWeakServers) {
  using testing::FakeApi;
  auto ca = testing::TestCertificateAuthority::create();
  ASSERT_TRUE(ca.has_value()) << ca.error().full_text();
  FakeApi good(
      FakeApi::Options{.ca = *ca, .tls_names = {"localhost", "node.vantorel.test", "127.0.0.1"}});
  FakeApi wrong_host(FakeApi::Options{.ca = *ca, .tls_names = {"other.example", "127.0.0.2"}});
  FakeApi tls_1_1(FakeApi::Options{.ca = *ca, .only_tls_1_1 = true});
  // The route exists on the servers meant to be refused as well, so a failed opening there cannot
  // come from a missing handler.
  for (FakeApi* api : {&good, &wrong_host, &tls_1_1}) {
    api->handle("GET", "/tracker/v1", testing::Reply::websocket_upgrade);
  }
  struct Case {
    const char* name;
    FakeApi* api;
    std::string host;
    bool ok;
    // Empty for an address too: the server name extension carries DNS names, not IP literals.
    std::optional<std::string> server_name;  // as the server saw it, when the opening went through
  } cases[] = {
      {"IP literal, checked against the IP entry", &good, "127.0.0.1", true, std::nullopt},
      {"DNS name", &good, "localhost", true, "localhost"},
      {"DNS name of the test domain", &good, "node.vantorel.test", true, "node.vantorel.test"},
      {"IP not in the certificate", &wrong_host, "127.0.0.1", false, std::nullopt},
      {"name not in the certificate", &wrong_host, "localhost", false, std::nullopt},
      {"server without TLS 1.2", &tls_1_1, "localhost", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Several rows use the same server, and the checks below count the requests of one row only.
    c.api->clear_log();
    auto got = run<std::string>(io_, [&]() -> asio::awaitable<std::string> {
      WebSocketTarget target = local(c.api->port(), true, c.host);
      WebSocketOptions options{(*ca)->tls_client()};
      auto ws = co_await connect_websocket(std::move(target), std::move(options),
                                           std::chrono::seconds(5));
      if (!ws) co_return ws.error().full_text();
      (*ws)->close();
      co_return "connected";
    });
    const auto logged = c.api->requests();
    if (!c.ok) {
      EXPECT_TRUE(got.starts_with("无法连接记牌节点")) << c.name << ": " << got;
      // No logged request means that the refusal came during the TLS handshake, before the upgrade
      // request was sent.
      EXPECT_TRUE(logged.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(got, "connected") << c.name;
    // Guards the index access on the next line.
    ASSERT_EQ(logged.size(), 1u) << c.name;
    EXPECT_EQ(logged[0].server_name, c.server_name) << c.name;
  }
}

// The two ways to fail must give different messages: a refused connect is reported as a connection
// error, a silent peer as a time-out after 200 ms.
TEST_F(WebSocketClientTest, OpeningFailsOnClosedPortAndOnSilentPeerWithinLimit) {
  // A listening socket that never answers: TCP completes through the backlog, the upgrade hangs.
  asio::ip::tcp::acceptor silent(io_, {asio::ip::make_address("127.0.0.1"), 0});
  const auto silent_port = silent.local_endpoint().port();
  std::uint16_t closed_port = 0;
  {
    // Binding to port 0 lets the system choose a free port; leaving the block closes the acceptor,
    // so nothing listens there when the client connects.
    asio::ip::tcp::acceptor a(io_, {asio::ip::make_address("127.0.0.1"), 0});
    closed_port = a.local_endpoint().port();
  }
  for (auto [port, text] :
       {std::pair{closed_port, "无法连接记牌节点"}, std::pair{silent_port, "连接记牌节点超时"}}) {
    auto got = run<std::string>(io_, [&]() -> asio::awaitable<std::string> {
      WebSocketOptions no_options;
      WebSocketTarget target = local(port);
      auto ws = co_await connect_websocket(std::move(target), std::move(no_options),
                                           std::chrono::milliseconds(200));
      co_return ws ? std::string("connected") : ws.error().message();
    });
    EXPECT_EQ(got, text);
  }
}

// Runs an io_context on a thread of its own until the object goes.
class BackgroundRun {
 public:
  // The work guard is made first, following the order of the members, so run() finds work from the
  // start and does not return before anything has been posted.
  explicit BackgroundRun(asio::io_context& io)
      : work_(asio::make_work_guard(io)), thread_([&io] { io.run(); }) {}
  // Dropping the guard only allows run() to end once its pending operations are finished. The join
  // therefore waits for them, and an operation that never completes would block it.
  ~BackgroundRun() {
    work_.reset();
    thread_.join();
  }

 private:
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

// Holds one host name in the resolver and checks three things: that opening ends at its own limit,
// other openings go through meanwhile, and the late answer does not start a connection.
TEST_F(WebSocketClientTest, ASlowLookupEndsAtTheLimitAndHoldsUpNoOtherConnection) {
  namespace slow_resolver = testing::slow_resolver;
  // Bounds the waits of the test itself, far above the 300 ms limit under test.
  constexpr auto kPatience = std::chrono::seconds(10);
  WsServer server([](NodeSocket& s) {
    Frame f;
    s.read_frame(f, std::chrono::seconds(2));
  });
  // Starts an opening on a strand of its own and gives back a future, so the test thread can wait
  // with a bound. co_spawn keeps the closure and its captured target alive while the coroutine
  // runs.
  auto connect = [&](std::string host, std::chrono::milliseconds limit) {
    return asio::co_spawn(
        asio::make_strand(io_),
        [target = local(server.port(), false, std::move(host)),
         limit]() -> asio::awaitable<std::string> {
          auto ws = co_await connect_websocket(target, WebSocketOptions{}, limit);
          if (!ws) co_return ws.error().message();
          (*ws)->close();
          co_return "connected";
        },
        asio::use_future);
  };
  {
    BackgroundRun running(io_);
    // Released before the runner stops, so that nothing is left waiting when a check fails.
    slow_resolver::Hold stuck("node-stuck.vantorel.test");
    auto held = connect(stuck.name(), std::chrono::milliseconds(300));
    // Makes sure that the lookup has really reached the resolver; otherwise the time-out could
    // have struck at some other step.
    ASSERT_TRUE(slow_resolver::wait_until_waiting(stuck.name(), 1, kPatience));
    ASSERT_EQ(held.wait_for(kPatience), std::future_status::ready)
        << "the opening waited for the lookup beyond its limit";
    EXPECT_EQ(held.get(), "连接记牌节点超时");
    // Cancelling gave up on the lookup without ending it: the resolver is still holding the name
    // after the opening has returned.
    EXPECT_EQ(slow_resolver::waiting(stuck.name()), 1);

    // Tried while the first name is still held, once with another test name and once with
    // "localhost".
    for (const char* host : {"node-fine.vantorel.test", "localhost"}) {
      auto healthy = connect(host, std::chrono::seconds(5));
      ASSERT_EQ(healthy.wait_for(kPatience), std::future_status::ready)
          << host << " waited behind the held lookup";
      EXPECT_EQ(healthy.get(), "connected") << host;
    }
    EXPECT_EQ(slow_resolver::waiting(stuck.name()), 1);
    slow_resolver::release(stuck.name());
    ASSERT_TRUE(slow_resolver::wait_until_answered(stuck.name(), 1, kPatience));
    // The abandoned lookup's answer opens nothing.
    auto after = connect("127.0.0.1", std::chrono::seconds(5));
    ASSERT_EQ(after.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(after.get(), "connected");
  }
  server.stop();
  // Three connections: the two healthy names and the final one by address. A fourth would mean
  // that the abandoned lookup had connected after its release.
  EXPECT_EQ(server.accepted(), 3);
}

}  // namespace
}  // namespace vantorel::tracking
