/*
 * Carries out one HTTP/1.1 request and reply over a fresh connection, with a single timer running
 * across all of it. HttpClient::exchange picks the time limit and a strand and spawns run_exchange
 * there, which resolves, connects, shakes hands for https and then passes the stream to talk for
 * sending and reading. The coroutine and the timer handler share an Exchange. On expiry the
 * handler sets timed_out and closes what is pending, so the steps test that flag before their own
 * error code and report a time-out rather than an aborted operation. Failures travel as
 * HttpFailure values whose kind records how far the exchange got.
 */
#include "control/http_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "base/runtime.h"
#include "control/host_lookup.h"

namespace vantorel::control {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Shared by run_exchange and its timer handler. Both run on the strand given as executor, so
// timed_out and the streams need no lock.
struct HttpClient::Exchange {
  explicit Exchange(const asio::any_io_executor& executor) : lookup(executor), timer(executor) {}

  // Needs plain or tls to be engaged: with both empty, *plain would be undefined behaviour. That
  // is why abort tests them first.
  beast::tcp_stream& lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }

  // Called by the deadline: every pending operation of the exchange then completes with an error.
  void abort() {
    // The deadline can fall during name resolution, when there is no socket to close yet, so the
    // lookup is cancelled separately.
    lookup.cancel();
    if (plain || tls) {
      beast::error_code ignored;
      lowest().socket().close(ignored);
    }
  }

  HostLookup lookup;
  asio::steady_timer timer;
  // Declared before tls so that it is destroyed after it: the stream was built from this client's
  // context.
  std::shared_ptr<const TlsClient> tls_client;
  // At most one of plain and tls is engaged; run_exchange chooses by scheme once the name is
  // resolved.
  std::optional<beast::tcp_stream> plain;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls;
  bool timed_out = false;
};

namespace {

using Outcome = std::expected<HttpResponse, HttpFailure>;

// Leaves status at 0. The oversized-header cases build their HttpFailure by hand because they also
// carry a status.
std::unexpected<HttpFailure> failure(HttpFailure::Kind kind, std::string text) {
  return std::unexpected(HttpFailure{kind, Error(std::move(text))});
}

constexpr const char* kTimedOut = "请求超时";

// The status code of the status line at the start of `head` ("HTTP/1.1 200 OK"), or 0.
unsigned status_of_head(std::string_view head) {
  if (!head.starts_with("HTTP/")) return 0;
  const auto space = head.find(' ');
  // Three characters must follow the space: in "HTTP/1.1 200" the space is at 8, so 12 characters
  // is the shortest accepted head.
  if (space == std::string_view::npos || head.size() < space + 4) return 0;
  unsigned status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (head[i] < '0' || head[i] > '9') return 0;
    status = status * 10 + static_cast<unsigned>(head[i] - '0');
  }
  // Refuses a longer number: "HTTP/1.1 2000" gives 0, not 200. A head that ends right after the
  // third digit is accepted.
  if (head.size() > space + 4 && head[space + 4] != ' ' && head[space + 4] != '\r') return 0;
  return status;
}

// RFC 9110: every 1xx but 101 is an interim reply, which a final one follows. This client never
// asks to switch protocols, so a 101 is taken as the final reply (and is unreadable).
bool is_interim(unsigned status) { return status >= 100 && status <= 199 && status != 101; }

// Sends the message and reads replies until a final one is complete. The stream must be connected,
// and for TLS the handshake done; the template lets the same steps serve both stream types.
template <class Stream>
asio::awaitable<Outcome> talk(Stream& stream, HttpClient::Exchange& state,
                              http::request<http::string_body>& message,
                              const HttpOptions& options) {
  beast::error_code ec;
  co_await http::async_write(stream, message, asio::redirect_error(asio::use_awaitable, ec));
  // Tested before ec because the deadline closes the socket, which makes the write fail with an
  // abort error that would hide the real cause.
  if (state.timed_out) co_return failure(HttpFailure::Kind::no_reply, kTimedOut);
  if (ec) co_return failure(HttpFailure::Kind::no_reply, "发送请求失败：" + ec.message());

  // Interim replies are skipped; their header blocks and the final one share one size limit, and
  // the exchange's deadline covers them all.
  beast::flat_buffer buffer;
  // A parser reads only one message, so each round emplaces a new one. The buffer stays outside
  // the loop because it may already hold the first bytes of the next reply.
  std::optional<http::response_parser<http::string_body>> parser;
  std::size_t header_room = options.header_limit;
  for (;;) {
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(header_room));
    // Set before the header is read because a Content-Length above the limit is already refused
    // while the header is parsed, which is why body_limit is tested below as well as after the
    // body.
    parser->body_limit(options.body_limit);
    const std::size_t head_bytes = co_await http::async_read_header(
        stream, buffer, *parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == http::error::header_limit) {
      // The service answered, with more than can be read: repeating the call would not help.
      const auto* data = static_cast<const char*>(buffer.data().data());
      HttpFailure head_too_large{HttpFailure::Kind::unreadable_head, Error("响应头过大")};
      // The status comes from the raw bytes in the buffer, not from the parser, and is 0 if they
      // do not begin with a complete status line.
      head_too_large.status = status_of_head(std::string_view(data, buffer.size()));
      co_return std::unexpected(std::move(head_too_large));
    }
    if (ec == http::error::body_limit) {
      co_return failure(HttpFailure::Kind::body_too_large, "服务响应过大");
    }
    if (state.timed_out) co_return failure(HttpFailure::Kind::no_reply, kTimedOut);
    if (ec) co_return failure(HttpFailure::Kind::no_reply, "没有收到响应：" + ec.message());
    // The parser's own limit leaves the status line out; the block as a whole is counted here.
    if (head_bytes > header_room) {
      HttpFailure head_too_large{HttpFailure::Kind::unreadable_head, Error("响应头过大")};
      head_too_large.status = parser->get().result_int();
      co_return std::unexpected(std::move(head_too_large));
    }
    // Cannot wrap, since a larger block has just returned. With a limit of 65536, an interim block
    // of 32768 bytes leaves 32768 for the blocks after it.
    header_room -= head_bytes;
    if (!is_interim(parser->get().result_int())) break;
  }

  // A reply without a body is complete once its header is parsed, so there is nothing more to wait
  // for.
  if (!parser->is_done()) {
    co_await http::async_read(stream, buffer, *parser,
                              asio::redirect_error(asio::use_awaitable, ec));
    if (ec == http::error::body_limit) {
      co_return failure(HttpFailure::Kind::body_too_large, "服务响应过大");
    }
    // The final header has arrived by now, so a time-out or a broken connection counts as
    // body_read, no longer as no_reply.
    if (state.timed_out) co_return failure(HttpFailure::Kind::body_read, "读取响应超时");
    if (ec) co_return failure(HttpFailure::Kind::body_read, "读取响应失败：" + ec.message());
  }
  auto response = parser->release();
  co_return HttpResponse{response.result_int(), std::move(response.body())};
}

// The port appears only if the URL carries one; a default port is not added.
std::string host_header(const Url& url) {
  std::string out = url.host;
  if (url.port) out += ":" + std::to_string(*url.port);
  return out;
}

}  // namespace

bool is_valid_header_value(std::string_view value) {
  // Read as unsigned so that bytes from 0x80 up compare above 0x7e and are refused, whatever the
  // sign of char. An empty value passes.
  for (unsigned char c : value) {
    if (c == '\t') continue;
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Without a TLS client in the options the system one is loaded here, so a failure to load it shows
// at creation, even if only http URLs are used later.
Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpOptions options) {
  if (!options.tls) {
    auto system = TlsClient::system();
    if (!system) return fail(std::move(system.error()));
    options.tls = std::move(*system);
  }
  // The constructor is private, so make_shared cannot call it. Shared ownership is required
  // because exchange uses shared_from_this.
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(options)));
}

namespace {

// Owning client keeps both the options reference and the raw connections pointer valid while the
// coroutine is suspended, even if the caller drops its own pointer.
asio::awaitable<Outcome> run_exchange(std::shared_ptr<HttpClient> client,
                                      std::shared_ptr<HttpClient::Exchange> state,
                                      std::atomic<std::uint64_t>* connections, HttpRequest request,
                                      std::chrono::milliseconds limit) {
  const HttpOptions& options = client->options();
  // Checked before the timer starts or a socket exists, so a refused value opens no connection.
  // The error gives the header's name but not its value.
  for (const auto& [name, value] : request.headers) {
    if (!is_valid_header_value(value)) {
      co_return failure(HttpFailure::Kind::no_reply, "请求头 " + name + " 的值无效");
    }
  }
  const bool use_tls = request.url.scheme == "https";
  if (!use_tls && request.url.scheme != "http") {
    co_return failure(HttpFailure::Kind::no_reply, "不支持的协议 " + request.url.scheme);
  }

  state->timer.expires_after(limit);
  // The weak pointer keeps a waiting timer from prolonging the exchange. Cancelling or destroying
  // the timer calls the handler with an error, which returns at once.
  state->timer.async_wait([weak = std::weak_ptr(state)](beast::error_code ec) {
    if (ec) return;
    if (auto live = weak.lock()) {
      live->timed_out = true;
      live->abort();
    }
  });

  const std::string host = request.url.host_name();
  beast::error_code ec;
  const Endpoints endpoints = co_await state->lookup.async_resolve(
      host, request.url.effective_port(), asio::redirect_error(asio::use_awaitable, ec));
  // No stream exists before this point, so an expiry during the lookup had no socket to close.
  // Without this test a connection could start with no deadline left to stop it.
  if (state->timed_out) co_return failure(HttpFailure::Kind::no_reply, kTimedOut);
  if (ec) co_return failure(HttpFailure::Kind::no_reply, "无法解析主机名：" + ec.message());

  // This is the strand the coroutine was spawned on; streams made with it complete there too, in
  // turn with the timer handler.
  const auto executor = co_await asio::this_coro::executor;
  if (use_tls) {
    state->tls_client = options.tls;
    state->tls.emplace(executor, state->tls_client->context());
    // Must come before the handshake, since it sets up the native TLS handle for this host.
    if (auto prepared = state->tls_client->prepare(state->tls->native_handle(), host); !prepared) {
      co_return std::unexpected(
          HttpFailure{HttpFailure::Kind::no_reply, std::move(prepared.error())});
    }
  } else {
    state->plain.emplace(executor);
  }
  co_await state->lowest().async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (state->timed_out) co_return failure(HttpFailure::Kind::no_reply, kTimedOut);
  if (ec) co_return failure(HttpFailure::Kind::no_reply, "无法建立连接：" + ec.message());
  // Counted after the TCP connection and before the handshake: a failed handshake counts, a
  // refused connection does not.
  connections->fetch_add(1);
  if (use_tls) {
    co_await state->tls->async_handshake(ssl::stream_base::client,
                                         asio::redirect_error(asio::use_awaitable, ec));
    if (state->timed_out) co_return failure(HttpFailure::Kind::no_reply, kTimedOut);
    if (ec) co_return failure(HttpFailure::Kind::no_reply, "TLS 握手失败：" + ec.message());
  }

  http::request<http::string_body> message{request.method, request.url.target(), 11};
  message.set(http::field::host, host_header(request.url));
  // insert appends, whereas set would replace, so the caller's order and repeated names survive,
  // after the Host field set above.
  for (const auto& [name, value] : request.headers) message.insert(name, value);
  if (request.body) message.body() = std::move(*request.body);
  // Must follow the body assignment, because Content-Length is derived from the body.
  message.prepare_payload();

  // Two statements rather than one conditional expression: GCC 12 mishandles co_await inside ?:.
  Outcome outcome;
  if (use_tls) {
    outcome = co_await talk(*state->tls, *state, message, options);
  } else {
    outcome = co_await talk(*state->plain, *state, message, options);
  }
  // From here the result is settled, so the timer is stopped and errors from closing are ignored.
  // The earlier returns rely on destroying state to release the timer and the socket.
  state->timer.cancel();
  beast::error_code ignored;
  state->lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
  state->lowest().socket().close(ignored);
  co_return outcome;
}

}  // namespace

asio::awaitable<Outcome> HttpClient::exchange(HttpRequest request,
                                              std::optional<std::chrono::milliseconds> deadline) {
  std::chrono::milliseconds limit = options_.total_timeout;
  // A deadline can only shorten the limit: with a total of 8000 ms, 300 gives 300 and 20000 still
  // gives 8000.
  if (deadline && *deadline < limit) limit = *deadline;
  asio::any_io_executor strand = asio::make_strand(tracking_runtime().executor());
  auto state = std::make_shared<Exchange>(strand);
  // Spawning on the strand, rather than awaiting run_exchange directly, keeps the exchange
  // serialized with its timer handler whatever executor the caller uses.
  co_return co_await asio::co_spawn(
      strand,
      run_exchange(shared_from_this(), std::move(state), &connections_, std::move(request), limit),
      asio::use_awaitable);
}

}  // namespace vantorel::control
