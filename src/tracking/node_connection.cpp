/*
 * Takes one connection from an unused route to the running loop. The route is checked, the socket
 * opened, the hello sent, and the first frame awaited, decoded and compared with the route and the
 * journal before the tracker state takes anything from it. A failing step ends the coroutine with
 * `Lost` or `Fatal`, which tells the caller whether to reconnect. Frames are read by a separate
 * coroutine that hands them over through a one-slot queue.
 */
#include "tracking/node_connection.h"

#include "tracking/connection_loop.h"
#include "tracking/grant_deadlines.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

namespace vantorel::tracking {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// The tests compare these texts literally, so a changed wording fails them.
constexpr const char* kIdentityMismatch = "节点身份与建局结果不一致";
constexpr const char* kProgressMismatch = "恢复进度不一致";

// Holds its own shared references because it is spawned detached and may still be suspended after
// the `NodeLink` is gone.
asio::awaitable<void> read_frames(std::shared_ptr<WebSocket> socket,
                                  std::shared_ptr<RoundClock> clock,
                                  QueueSender<WebSocketMessage> out) {
  for (;;) {
    WebSocketMessage message = co_await socket->read();
    message.arrived = clock->from_steady(message.arrived);
    // Taken before the move below, which may leave `message` unusable. A non-binary message is
    // still delivered, so the receiver learns why reading ended, and only then does the loop stop.
    const bool more = message.kind == WebSocketMessage::Kind::binary;
    // Waits while the previous message is still in the slot; false once the link is gone.
    if (!co_await out.send(std::move(message))) co_return;
    if (!more) co_return;
  }
}

// Widens a `ConnectionEnd`: `Lost` passes through, and an `Error` becomes `Fatal` without an
// account API code.
ConnectionFailure from_end(ConnectionEnd end) {
  if (auto* l = std::get_if<Lost>(&end)) return *l;
  return Fatal{std::get<Error>(std::move(end)), std::nullopt};
}

// Nothing is validated here: any scheme other than `wss` gives a target without TLS, so the URL
// has to come through `validate_node_endpoint` first.
WebSocketTarget websocket_target(const control::Url& url) {
  WebSocketTarget t;
  t.tls = url.scheme == "wss";
  t.host = url.host_name();
  t.port = url.effective_port();
  t.target = url.target();
  return t;
}

}  // namespace

// The queue is created before delegating because its two ends go to different owners: the receiver
// to the member, the sender to the reader coroutine.
NodeLink::NodeLink(std::shared_ptr<WebSocket> socket, std::shared_ptr<RoundClock> clock)
    : NodeLink(std::move(socket), std::move(clock), bounded_queue<WebSocketMessage>(1)) {}

NodeLink::NodeLink(std::shared_ptr<WebSocket> socket, std::shared_ptr<RoundClock> clock,
                   Queue<WebSocketMessage> queue)
    : socket_(std::move(socket)), incoming_(std::move(queue.receiver)) {
  asio::co_spawn(socket_->get_executor(),
                 read_frames(socket_, std::move(clock), std::move(queue.sender)), asio::detached);
}

NodeLink::~NodeLink() { close(); }

// The reader may be suspended in a read or in a send, so both the socket and the queue are closed.
// The destructor calls this again after an explicit close, so it has to tolerate repeats.
void NodeLink::close() {
  socket_->close();
  incoming_.close();
}

asio::awaitable<std::expected<void, Lost>> send_client_message(
    const std::shared_ptr<WebSocket>& socket, ClientMessage message,
    std::optional<LatencyReport> report, const Timings& timings) {
  ClientEnvelope envelope;
  envelope.message = std::move(message);
  envelope.latency_report = report;
  const Bytes bytes = envelope.encode();

  // The watchdog closes the socket when the send takes too long, which makes the write fail.
  struct Watch {
    bool done = false;
    bool fired = false;
  };
  // The timer handler can run after this coroutine has ended, so the flags live on the heap and
  // not in the coroutine's frame.
  auto watch = std::make_shared<Watch>();
  const auto executor = co_await asio::this_coro::executor;
  RoundTimer watchdog(executor, timings.clock, wait_purpose::send);
  watchdog.expires_after(timings.send_limit);
  // A weak reference keeps a waiting timer from prolonging the socket's life.
  std::weak_ptr<WebSocket> weak = socket;
  watchdog.async_wait(asio::bind_executor(executor, [watch, weak](boost::system::error_code ec) {
    // `done` covers an expiry that was already queued when the write finished: cancelling no
    // longer turns it into an error, and it must not close a socket that is still in use.
    if (ec || watch->done) return;
    watch->fired = true;
    if (auto s = weak.lock()) s->close();
  }));
  const auto ec = co_await socket->write(bytes);
  watch->done = true;
  watchdog.cancel();
  // A write that reports success after the watchdog fired still counts as lost, because the socket
  // was closed under it.
  if (ec || watch->fired) {
    socket->close();
    co_return std::unexpected(Lost{kConnectFailed});
  }
  co_return std::expected<void, Lost>{};
}

std::expected<ServerMessage, ConnectionFailure> server_message_from(const WebSocketMessage& frame) {
  using Kind = WebSocketMessage::Kind;
  switch (frame.kind) {
    case Kind::binary: {
      auto envelope = ServerEnvelope::decode(frame.bytes);
      if (!envelope) return fatal(std::move(envelope.error()));
      // An envelope can decode and still hold no message, so this is checked before the
      // dereference below.
      if (!envelope->message) return fatal(Error("节点返回了空消息"));
      return std::move(*envelope->message);
    }
    case Kind::text:
      return fatal(Error("节点消息格式无效"));
    case Kind::closed:
    case Kind::end_of_stream:
    case Kind::failed:
      break;
  }
  return lost(kConnectFailed);
}

Result<void> check_ready(const Ready& ready, const control::Route& route,
                         const RecoveryJournal& journal) {
  const control::Grant& grant = route.grant;
  // The service's expiry in milliseconds, as an unsigned product that wraps like the node's.
  const std::uint64_t expires_ms = static_cast<std::uint64_t>(grant.expires_at) * 1000u;
  if (ready.server_id != grant.server_id ||
      ready.server_instance_generation != route.server_instance_generation ||
      ready.session_generation != grant.session_generation ||
      ready.connection_generation != grant.connection_generation ||
      ready.token_expires_at_ms != expires_ms) {
    return fail(kIdentityMismatch);
  }
  // The acknowledgement must lie between what the journal has acknowledged and what it has sent.
  // With 5 acknowledged and 8 sent, 5 to 8 pass, 4 would take back an acknowledgement and 9 would
  // confirm something never sent. The revision may stay equal or grow, but not fall.
  if (ready.ack_seq < journal.acked_seq() || ready.ack_seq > journal.sent_seq() ||
      ready.revision < journal.revision() || ready.checkpoint_seq != ready.ack_seq ||
      !ready.snapshot) {
    return fail(kProgressMismatch);
  }
  return {};
}

// Empties the route's token even if the send fails later, so another `run_connection` with the
// same route stops at its credential check.
Hello build_hello(const TrackerState& state, control::Route& route) {
  Hello hello;
  // A route serves one connection: the token leaves it here for good.
  hello.connect_token = std::exchange(route.connect_token, std::string());
  hello.protocol_version = route.grant.protocol_version;
  hello.observation_encoding_version = route.grant.observation_encoding_version;
  hello.runtime_profile_digest = route.grant.runtime_profile_digest;
  hello.runtime_profile = state.profile.runtime_rules();
  hello.resume = state.journal.resume_block();
  hello.ai_rules = protocol::AiRuleFlags::from_list(state.ai_rules);
  hello.client_profile_id = route.grant.client_profile_id;
  return hello;
}

// `state`, `route` and `settings` are references used across waits, so the caller must keep them
// alive until the coroutine ends or is dropped.
asio::awaitable<ConnectionResult> run_connection(Instant received_at, TrackerState& state,
                                                 control::Route& route,
                                                 const NodeSettings& settings) {
  const Timings& timings = settings.timings;

  // Checking: nothing goes on the network before the route proves usable.
  if (route.server_instance_generation == 0 || route.connect_token.empty()) {
    co_return fatal(Error("缺少节点连接凭证"));
  }
  auto url = control::validate_node_endpoint(state.api.origin(), route.endpoint);
  if (!url) co_return fatal(std::move(url.error()));

  // Connecting.
  WebSocketTarget target = websocket_target(*url);
  WebSocketOptions options = settings.websocket;
  auto socket =
      co_await connect_websocket(std::move(target), std::move(options), timings.connect_limit);
  if (!socket) co_return lost(kConnectFailed);
  // From here on, leaving the coroutine by any path destroys the link, which closes the socket.
  NodeLink link(std::move(*socket), timings.clock);

  // Introducing.
  auto hello = build_hello(state, route);
  auto sent = co_await send_client_message(link.socket(), std::move(hello), std::nullopt, timings);
  if (!sent) co_return lost(kConnectFailed);

  // Awaiting Ready: the first message, pings and pongs included, within the limit.
  {
    RoundTimer limit(co_await asio::this_coro::executor, timings.clock, wait_purpose::ready);
    limit.expires_after(timings.ready_limit);
    // The race waits for readiness only and receives afterwards, so a cancelled wait cannot take a
    // message out of the slot with it. Index 1 below is the timer.
    auto first = co_await (link.incoming().async_wait_ready(asio::use_awaitable) ||
                           limit.async_wait(asio::use_awaitable));
    if (first.index() == 1) co_return lost(kConnectFailed);
  }
  auto frame = link.incoming().try_receive();
  if (!frame.item) co_return lost(kConnectFailed);
  auto message = server_message_from(*frame.item);
  if (!message) co_return std::unexpected(std::move(message.error()));
  // Handled ahead of the `Ready` test so that the node's code and action choose between
  // reconnecting and ending the round.
  if (auto* refusal = std::get_if<ErrorResponse>(&*message)) {
    co_return std::unexpected(from_end(error_response_outcome(refusal->code, refusal->action)));
  }
  auto* ready = std::get_if<Ready>(&*message);
  if (ready == nullptr) co_return fatal(Error("节点未确认记牌会话"));
  if (auto checked = check_ready(*ready, route, state.journal); !checked) {
    co_return fatal(std::move(checked.error()));
  }
  // Runs before `on_ack`, so a refused checkpoint returns before the acknowledgement reaches the
  // state. Only the capsule is moved out; the other fields of `ready` are still needed below.
  if (auto accepted = state.journal.accept_checkpoint(ready->checkpoint_seq,
                                                      ready->capsule_generation, ready->revision,
                                                      std::move(ready->capsule), ready->ack_seq);
      !accepted) {
    co_return fatal(std::move(accepted.error()));
  }
  state.on_ack(ready->ack_seq, ready->revision, ready->snapshot);
  state.set_advice_ref(accept_advice_ref(state, ready->ai_advice, ready->revision));
  // `reset_pending` holds a sequence number. If it is 7, an acknowledgement of 7 or more drops the
  // advice reference and ends the wait, while 6 leaves both alone. This has to follow the line
  // above, which would otherwise set the reference again.
  if (state.reset_pending && ready->ack_seq >= *state.reset_pending) {
    state.set_advice_ref(std::nullopt);
    state.reset_pending.reset();
  }
  send_status(state, "已连接记牌服务");

  const Instant now = timings.now();
  // The grant's deadlines count from `received_at`, so time spent connecting uses them up. The
  // first acknowledgement limit starts only now.
  LoopStart start{grant_deadlines(route.grant, received_at), now + timings.first_ack_limit, now};
  co_return co_await run_connection_loop(state, route, link, std::move(start), settings);
}

}  // namespace vantorel::tracking
