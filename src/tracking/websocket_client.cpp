/*
 * Splits ws and wss URLs into host, port and request target, and opens Boost.Beast client
 * connections to them from a coroutine. The opening runs lookup, TCP connect, TLS handshake for
 * wss and upgrade in that order under one timer; each network step that ends it goes through one
 * closure, which decides between time-out, error and finished socket. Plain and TLS connections
 * share one template behind the WebSocket interface, so a caller sees the same reads, writes and
 * error codes for both. Stream settings go in before the upgrade because they shape its request.
 */
#include "tracking/websocket_client.h"

#include "control/host_lookup.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <charconv>
#include <utility>

namespace vantorel::tracking {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// A colon inside `host` is taken as the mark of an IPv6 literal, since the parser stores those
// without brackets. The default port follows the scheme: "::1" with TLS and port 8443 gives
// "[::1]:8443", while port 443 without TLS is still written out.
std::string WebSocketTarget::host_header() const {
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  const std::uint16_t default_port = tls ? 443 : 80;
  if (port != default_port) out += ":" + std::to_string(port);
  return out;
}

Result<WebSocketTarget> parse_websocket_url(std::string_view url) {
  WebSocketTarget t;
  if (url.starts_with("wss://")) {
    t.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return fail("WebSocket 地址无效");
  }
  const auto slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
  // Looks at the authority alone; an "@" in the path or query is accepted.
  if (authority.find('@') != std::string_view::npos) return fail("WebSocket 地址无效");
  std::string_view port_text;
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("WebSocket 地址无效");
    t.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    // After the closing bracket only nothing or ":port" may follow, so "[::1]x" is refused.
    if (!after.empty()) {
      if (!after.starts_with(":")) return fail("WebSocket 地址无效");
      port_text = after.substr(1);
    }
  } else {
    const auto colon = authority.rfind(':');
    // Without a colon, npos as the length makes the whole authority the host.
    t.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (t.host.empty()) return fail("WebSocket 地址无效");
  t.port = t.tls ? 443 : 80;
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // Parsing into a wider type lets 70000 through to the range check instead of being cut to 16
    // bits. The end check refuses trailing characters: "80x" stops at the x.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || value == 0 ||
        value > 65535) {
      return fail("WebSocket 地址无效");
    }
    t.port = static_cast<std::uint16_t>(value);
  }
  t.target = rest.empty() ? "/" : std::string(rest);
  // A request target must start with a slash, so "?x=1" becomes "/?x=1".
  if (t.target.starts_with("?")) t.target.insert(0, "/");
  return t;
}

namespace {

// Sorts read errors by how the connection ended. A TCP end shows up as eof, as end_of_stream or,
// under TLS without a closing alert, as stream_truncated; an oversize message falls through to
// `failed`.
WebSocketMessage::Kind kind_of_read_error(const ErrorCode& ec) {
  if (ec == websocket::error::closed) return WebSocketMessage::Kind::closed;
  if (ec == asio::error::eof || ec == beast::http::error::end_of_stream ||
      ec == asio::ssl::error::stream_truncated) {
    return WebSocketMessage::Kind::end_of_stream;
  }
  return WebSocketMessage::Kind::failed;
}

// Must run before the handshake: the compression offer and the decorator act on the upgrade
// request, and later changes to them would not reach the peer.
template <class Stream>
void apply_settings(websocket::stream<Stream>& ws) {
  ws.auto_fragment(false);
  ws.read_message_max(kWebSocketMessageLimit);
  ws.write_buffer_bytes(kWebSocketBufferBytes);
  ws.binary(true);
  websocket::permessage_deflate pmd;
  pmd.client_enable = false;
  pmd.server_enable = false;
  ws.set_option(pmd);
  // Our own deadlines govern every operation; Beast's idle pings and time-outs stay off.
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = websocket::stream_base::none();
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws.set_option(timeouts);
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
}

// Adapts one Beast stream type to the WebSocket interface. The coroutines work on members through
// `this`, so the object has to stay alive until an awaited read or write has finished.
template <class Stream>
class BeastWebSocket final : public WebSocket {
 public:
  // Passes its arguments on to the innermost stream: an executor for plain TCP, an executor and a
  // TLS context for wss.
  template <class... Args>
  explicit BeastWebSocket(Args&&... args) : ws_(std::forward<Args>(args)...) {
    buffer_.reserve(kWebSocketBufferBytes);
  }

  websocket::stream<Stream>& stream() { return ws_; }
  // The TLS client whose context the stream was built on.
  void keep(std::shared_ptr<const control::TlsClient> tls) { tls_ = std::move(tls); }

  asio::awaitable<WebSocketMessage> read() override {
    WebSocketMessage message;
    // Beast appends to the buffer, and the copy below starts at its beginning, so bytes of the
    // previous message would otherwise be returned again.
    buffer_.clear();
    auto [ec, n] = co_await ws_.async_read(buffer_, asio::as_tuple(asio::use_awaitable));
    // Taken before the copy, so that its cost is not counted as arrival time; failed reads get a
    // time too.
    message.arrived = std::chrono::steady_clock::now();
    if (ec) {
      message.kind = kind_of_read_error(ec);
      message.error = ec;
      co_return message;
    }
    const auto data = buffer_.cdata();
    const auto* p = static_cast<const std::uint8_t*>(data.data());
    message.bytes.assign(p, p + n);
    message.kind = ws_.got_text() ? WebSocketMessage::Kind::text : WebSocketMessage::Kind::binary;
    if (buffer_.capacity() > kWebSocketBufferBytes) {
      // A large message grew the buffer; give the memory back rather than keep it for the round.
      beast::flat_buffer fresh;
      // clear() keeps the capacity, so shrinking takes a new buffer.
      fresh.reserve(kWebSocketBufferBytes);
      buffer_ = std::move(fresh);
    }
    co_return message;
  }

  // `bytes` is only a view: the caller's memory must stay unchanged until the write completes.
  asio::awaitable<ErrorCode> write(std::span<const std::uint8_t> bytes) override {
    ws_.binary(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(bytes.data(), bytes.size()),
                                            asio::as_tuple(asio::use_awaitable));
    (void)n;
    co_return ec;
  }

  // Errors are dropped because the watchdog may call this before the socket has connected. It acts
  // on the TCP layer directly, so under TLS no closing alert is sent.
  void close() override {
    ErrorCode ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  asio::any_io_executor get_executor() override { return ws_.get_executor(); }

 private:
  std::shared_ptr<const control::TlsClient> tls_;  // outlives the stream
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
};

using PlainSocket = BeastWebSocket<beast::tcp_stream>;
// Asio's own TLS stream rather than beast::ssl_stream: the latter's teardown hooks are ambiguous
// for clang with Boost 1.81, and the WebSocket layer brings the hooks for Asio's stream.
using TlsSocket = BeastWebSocket<asio::ssl::stream<beast::tcp_stream>>;

Error connect_error(const ErrorCode& ec) {
  return Error("无法连接记牌节点").caused_by(Error(ec.message()));
}

}  // namespace

asio::awaitable<Result<std::shared_ptr<WebSocket>>> connect_websocket(
    WebSocketTarget target, WebSocketOptions options, std::chrono::steady_clock::duration limit) {
  auto executor = co_await asio::this_coro::executor;

  std::shared_ptr<PlainSocket> plain;
  std::shared_ptr<TlsSocket> secure;
  if (target.tls) {
    std::shared_ptr<const control::TlsClient> tls = options.tls;
    // Without a client from the caller, the system's trust store is loaded for this connection.
    if (!tls) {
      auto system = control::TlsClient::system();
      if (!system) co_return fail(Error("无法连接记牌节点").caused_by(system.error()));
      tls = std::move(*system);
    }
    secure = std::make_shared<TlsSocket>(executor, tls->context());
    // Works on the native TLS handle, so it has to precede the handshake made with that handle.
    if (auto prepared = tls->prepare(secure->stream().next_layer().native_handle(), target.host);
        !prepared) {
      co_return fail(Error("无法连接记牌节点").caused_by(prepared.error()));
    }
    secure->keep(std::move(tls));
    apply_settings(secure->stream());
  } else {
    plain = std::make_shared<PlainSocket>(executor);
    apply_settings(plain->stream());
  }
  auto& tcp_layer = target.tls ? beast::get_lowest_layer(secure->stream())
                               : beast::get_lowest_layer(plain->stream());

  // One watchdog for the whole opening: when it fires it cancels the lookup and closes the
  // socket, which makes whichever step is under way fail.
  auto lookup = std::make_shared<control::HostLookup>(executor);
  // Shared with the handler because cancelling a timer does not recall a handler already queued;
  // that one may run after this coroutine's frame is gone.
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer watchdog(executor, limit);
  // Weak, so that the pending timer does not keep an abandoned socket alive.
  std::weak_ptr<WebSocket> weak_socket =
      target.tls ? std::shared_ptr<WebSocket>(secure) : std::shared_ptr<WebSocket>(plain);
  watchdog.async_wait([lookup, expired, weak_socket](ErrorCode ec) {
    if (ec) return;
    *expired = true;
    lookup->cancel();
    if (auto s = weak_socket.lock()) s->close();
  });

  // Checks `expired` before the error code: the watchdog makes the running step fail with an error
  // of its own, which would otherwise be reported as a failed connection.
  auto finish = [&](ErrorCode ec) -> Result<std::shared_ptr<WebSocket>> {
    watchdog.cancel();
    if (*expired) return fail(Error("连接记牌节点超时"));
    if (ec) return fail(connect_error(ec));
    if (target.tls) return std::shared_ptr<WebSocket>(secure);
    return std::shared_ptr<WebSocket>(plain);
  };

  auto [resolve_ec, endpoints] =
      co_await lookup->async_resolve(target.host, target.port, asio::as_tuple(asio::use_awaitable));
  // A step can succeed while the timer handler is already queued ahead of this coroutine. Without
  // the second test the connect would reopen the socket that the watchdog has just closed and run
  // on past the limit.
  if (resolve_ec || *expired) co_return finish(resolve_ec);

  auto [connect_ec, endpoint] =
      co_await tcp_layer.async_connect(endpoints, asio::as_tuple(asio::use_awaitable));
  (void)endpoint;
  if (connect_ec || *expired) co_return finish(connect_ec);

  if (target.tls) {
    auto& ssl = secure->stream().next_layer();
    auto [tls_ec] = co_await ssl.async_handshake(asio::ssl::stream_base::client,
                                                 asio::as_tuple(asio::use_awaitable));
    if (tls_ec || *expired) co_return finish(tls_ec);
    auto [ws_ec] = co_await secure->stream().async_handshake(target.host_header(), target.target,
                                                             asio::as_tuple(asio::use_awaitable));
    co_return finish(ws_ec);
  }
  auto [ws_ec] = co_await plain->stream().async_handshake(target.host_header(), target.target,
                                                          asio::as_tuple(asio::use_awaitable));
  co_return finish(ws_ec);
}

}  // namespace vantorel::tracking
