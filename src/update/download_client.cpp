/*
 * Runs one GET as a chain of coroutines and hands the reply's body out in pieces. HttpStream::open
 * calls request for each hop, lets redirect_policy judge each usable redirect, and returns a
 * stream once a final head is parsed; next then reads the body, straight from the connection when
 * its length is known and through the parser otherwise. All steps share one State. A cancel or an
 * expired timer sets a flag there and closes the socket, which wakes the waiting step, and
 * interrupted turns flag and error code into a single failure. State::finish ends the transfer and
 * releases the connection.
 */
#include "update/download_client.h"

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

#include "control/host_lookup.h"
#include "update/update_texts.h"

namespace vantorel::update {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// ---- redirects --------------------------------------------------------------------------------

RedirectDecision redirect_policy(const control::Url& target,
                                 std::span<const control::Url> requested, bool allow_plain_http) {
  // The count comes before the scheme. With one or two URLs asked for, the redirect may be
  // followed; with three, even a target that would otherwise stop the chain fails it.
  if (requested.size() >= 3) return RedirectDecision::fail;
  if (target.scheme == "https") return RedirectDecision::follow;
  if (target.scheme == "http" && allow_plain_http) return RedirectDecision::follow;
  return RedirectDecision::stop;
}

Result<control::Url> resolve_reference(const control::Url& base, std::string_view reference) {
  // The views point into their texts: both texts must outlive them.
  const std::string base_text = base.text();
  auto base_view = boost::urls::parse_uri(base_text);
  if (!base_view) return fail("无效的网址：" + base_view.error().message());
  auto parsed = boost::urls::parse_uri_reference(reference);
  if (!parsed) return fail("无效的网址：" + parsed.error().message());
  boost::urls::url resolved;
  // Against a base path of /a/b, the reference ../c?x=1#top resolves to /c?x=1#top, and the next
  // step drops #top.
  if (auto done = boost::urls::resolve(*base_view, *parsed, resolved); !done) {
    return fail("无效的网址：" + done.error().message());
  }
  resolved.remove_fragment();
  // The result goes back through the project's own parser, so a resolved URL meets the same checks
  // as one parsed directly.
  auto url = control::parse_url(resolved.buffer());
  if (!url) return fail(std::move(url.error()));
  if (url->host.empty()) return fail("无效的网址：缺少主机名");
  return std::move(*url);
}

// ---- cancellation -----------------------------------------------------------------------------

void TransferCancel::cancel() {
  std::lock_guard lock(mutex_);
  // A second call does nothing: the abort hook is handed over at most once.
  if (cancelled_) return;
  cancelled_ = true;
  // Posted, not called, because the sockets and the lookup may only be touched on the transfer's
  // executor. Posting also keeps the hook from running while the mutex is held. With nothing
  // attached, only the flag remains.
  if (executor_ && abort_) asio::post(*executor_, std::move(abort_));
  abort_ = nullptr;
}

bool TransferCancel::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

// Does not look at an earlier cancel, so the caller has to check cancelled() after attaching, as
// HttpStream::open does.
void TransferCancel::attach(asio::any_io_executor executor, std::function<void()> abort) {
  std::lock_guard lock(mutex_);
  executor_ = std::move(executor);
  abort_ = std::move(abort);
}

// An abort that was already posted can still run after this, which is why the hook tests
// State::finished itself.
void TransferCancel::detach() {
  std::lock_guard lock(mutex_);
  executor_.reset();
  abort_ = nullptr;
}

// ---- the transfer -----------------------------------------------------------------------------

struct HttpStream::State {
  State(asio::any_io_executor ex, DownloadClientOptions o, std::shared_ptr<TransferCancel> c)
      : executor(ex),
        lookup(ex),
        deadline(ex),
        connect_timer(ex),
        options(std::move(o)),
        cancel(std::move(c)) {}

  // Needs one of the two streams to exist; callers that may run before a connection is made check
  // that first.
  beast::tcp_stream& lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }

  // Every pending operation then completes with an error; the flags say which limit it was.
  void abort() {
    // During the name lookup there is no socket to close yet, so the lookup is cancelled
    // separately.
    lookup.cancel();
    if (plain || tls) {
      beast::error_code ignored;
      // Only the socket is closed. The stream objects have to stay, since the suspended coroutine
      // still uses them when it resumes.
      lowest().socket().close(ignored);
    }
  }

  // Destroys the streams, so it may run only when no operation on them is pending: between hops or
  // at the end.
  void close_connection() {
    if (plain || tls) {
      beast::error_code ignored;
      lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
      lowest().socket().close(ignored);
    }
    parser.reset();
    tls.reset();
    plain.reset();
    // Bytes left over from one hop must not be read as the start of the next hop's reply.
    buffer.clear();
  }

  void finish() {
    // Set first, so that a deadline or cancel handler already queued finds the transfer over and
    // leaves it alone.
    finished = true;
    deadline.cancel();
    close_connection();
    if (cancel) cancel->detach();
  }

  asio::any_io_executor executor;
  control::HostLookup lookup;
  // Armed once for the whole transfer, while connect_timer is armed anew for each hop.
  asio::steady_timer deadline;
  asio::steady_timer connect_timer;
  DownloadClientOptions options;
  std::shared_ptr<TransferCancel> cancel;
  // Keeps the client alive while a stream made from its context exists; being declared before tls,
  // it is destroyed after it.
  std::shared_ptr<const control::TlsClient> tls_client;
  // At most one of plain and tls is set, depending on the scheme of the current hop.
  std::optional<beast::tcp_stream> plain;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls;
  // Can hold the first bytes of the body after the head was read, so body reads have to drain it
  // before the connection.
  beast::flat_buffer buffer;
  std::optional<http::response_parser<http::buffer_body>> parser;
  // The pieces returned by next point into this block, so each call overwrites the piece before
  // it.
  std::vector<std::uint8_t> block;
  // A body of an announced length that is not chunked: the bytes still to come, read straight
  // from the connection in large pieces rather than through the parser's small reads.
  std::optional<std::uint64_t> raw_remaining;
  // The error that ended a raw read after it had taken some bytes: reported by the next call.
  std::optional<beast::error_code> raw_error;
  bool timed_out = false;
  // True from the lookup to the end of the handshake; the connect timer acts only while it is set.
  bool connecting = false;
  bool connect_timed_out = false;
  bool cancelled = false;
  bool finished = false;
};

namespace {

using State = HttpStream::State;
using Headers = std::vector<std::pair<std::string, std::string>>;

std::unexpected<TransferFailure> failure(TransferFailure::Kind kind, std::string text) {
  return std::unexpected(TransferFailure{kind, Error(std::move(text))});
}

// The failure of a step that did not complete, by what ended it. Nothing when it completed.
std::optional<TransferFailure> interrupted(const State& s, TransferFailure::Kind kind,
                                           const beast::error_code& ec, std::string_view what) {
  // The flags come before the error code, since a closed socket reports only a generic abort. They
  // also fail a step that completed just before the limit struck. A cancel outranks the deadline,
  // which outranks the connect limit.
  if (s.cancelled)
    return TransferFailure{TransferFailure::Kind::cancelled,
                           Error(std::string(texts::kDownloadCancelled))};
  if (s.timed_out) {
    return TransferFailure{
        kind, Error(kind == TransferFailure::Kind::body_read ? "读取响应超时" : "请求超时")};
  }
  if (s.connect_timed_out) return TransferFailure{kind, Error("连接超时")};
  if (ec) return TransferFailure{kind, Error(std::string(what) + ec.message())};
  return std::nullopt;
}

// 101 counts as final, because no further HTTP reply follows a protocol switch.
bool is_interim(unsigned status) { return status >= 100 && status <= 199 && status != 101; }

// Other 3xx codes, such as 300 and 304, are treated as final answers.
bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string host_header(const control::Url& url) {
  std::string out = url.host;
  // The port is sent only when the URL names one: 8443 gives "host:8443", no port gives the bare
  // host.
  if (url.port) out += ":" + std::to_string(*url.port);
  return out;
}

template <class Stream>
asio::awaitable<Transfer<void>> send_and_read_head(Stream& stream, State& s,
                                                   const control::Url& url,
                                                   const Headers& headers) {
  // 11 is Beast's notation for HTTP/1.1.
  http::request<http::empty_body> message{http::verb::get, url.target(), 11};
  message.set(http::field::host, host_header(url));
  // insert adds rather than replaces, so a name given twice is sent as two fields.
  for (const auto& [name, value] : headers) message.insert(name, value);
  beast::error_code ec;
  co_await http::async_write(stream, message, asio::redirect_error(asio::use_awaitable, ec));
  if (auto f = interrupted(s, TransferFailure::Kind::no_reply, ec, "发送请求失败：")) {
    co_return std::unexpected(std::move(*f));
  }
  // Interim replies are skipped; their header blocks and the final one share one limit.
  std::size_t header_room = s.options.header_limit;
  for (;;) {
    // A parser handles a single message, so each reply needs a new one. The buffer is kept, as it
    // may already hold the start of the next reply.
    s.parser.emplace();
    s.parser->header_limit(static_cast<std::uint32_t>(header_room));
    // Beast's default body limit would reject a large installer.
    s.parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    const std::size_t head_bytes = co_await http::async_read_header(
        stream, s.buffer, *s.parser, asio::redirect_error(asio::use_awaitable, ec));
    if (auto f = interrupted(s, TransferFailure::Kind::no_reply, ec, "没有收到响应：")) {
      co_return std::unexpected(std::move(*f));
    }
    // Checked before the subtraction, which would wrap around otherwise. With 65536 allowed, an
    // interim head of 1000 bytes leaves 64536 for the next one.
    if (head_bytes > header_room) {
      co_return failure(TransferFailure::Kind::no_reply, "没有收到响应：响应头过大");
    }
    header_room -= head_bytes;
    if (!is_interim(s.parser->get().result_int())) break;
  }
  co_return Transfer<void>();
}

// One hop: a fresh connection to `url`, the request, and the final reply's head.
asio::awaitable<Transfer<void>> request(const std::shared_ptr<State>& state,
                                        const control::Url& url, const Headers& headers) {
  State& s = *state;
  const bool use_tls = url.scheme == "https";
  if (!use_tls && url.scheme != "http") {
    co_return failure(TransferFailure::Kind::no_reply, "不支持的协议 " + url.scheme);
  }
  s.connecting = true;
  s.connect_timer.expires_after(s.options.connect_timeout);
  // The handler holds a weak pointer so that a waiting timer does not keep the transfer alive.
  s.connect_timer.async_wait([weak = std::weak_ptr(state)](beast::error_code ec) {
    if (ec) return;
    // Cancelling the timer cannot recall a handler that is already queued; this flag keeps such a
    // late one from closing an established connection.
    if (auto live = weak.lock(); live && live->connecting) {
      live->connect_timed_out = true;
      live->abort();
    }
  });

  const std::string host = url.host_name();
  beast::error_code ec;
  const control::Endpoints endpoints = co_await s.lookup.async_resolve(
      host, url.effective_port(), asio::redirect_error(asio::use_awaitable, ec));
  if (auto f = interrupted(s, TransferFailure::Kind::no_reply, ec, "无法解析主机名：")) {
    co_return std::unexpected(std::move(*f));
  }
  if (use_tls) {
    s.tls_client = s.options.tls;
    s.tls.emplace(s.executor, s.tls_client->context());
    // Done before connecting, so a failure here costs no connection.
    if (auto prepared = s.tls_client->prepare(s.tls->native_handle(), host); !prepared) {
      co_return std::unexpected(
          TransferFailure{TransferFailure::Kind::no_reply, std::move(prepared.error())});
    }
  } else {
    s.plain.emplace(s.executor);
  }
  co_await s.lowest().async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (auto f = interrupted(s, TransferFailure::Kind::no_reply, ec, "无法建立连接：")) {
    co_return std::unexpected(std::move(*f));
  }
  if (use_tls) {
    co_await s.tls->async_handshake(ssl::stream_base::client,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (auto f = interrupted(s, TransferFailure::Kind::no_reply, ec, "TLS 握手失败：")) {
      co_return std::unexpected(std::move(*f));
    }
  }
  // From here on only the overall deadline limits the hop.
  s.connecting = false;
  s.connect_timer.cancel();

  // Two statements rather than one conditional expression: GCC 12 mishandles co_await inside ?:.
  Transfer<void> head;
  if (use_tls) {
    head = co_await send_and_read_head(*s.tls, s, url, headers);
  } else {
    head = co_await send_and_read_head(*s.plain, s, url, headers);
  }
  co_return head;
}

// A Location that cannot be resolved gives nothing, and open then treats the redirect reply itself
// as the answer.
std::optional<control::Url> redirect_target(const control::Url& current,
                                            std::string_view location) {
  auto target = resolve_reference(current, location);
  if (!target) return std::nullopt;
  return std::move(*target);
}

}  // namespace

asio::awaitable<Transfer<std::unique_ptr<HttpStream>>> HttpStream::open(
    control::Url url, Headers headers, DownloadClientOptions options,
    std::shared_ptr<TransferCancel> cancel) {
  // The default client is made once and serves every hop. Failing here needs no cleanup, as
  // neither State nor the cancel hook exists yet.
  if (!options.tls) {
    auto system = control::TlsClient::system();
    if (!system) {
      co_return std::unexpected(
          TransferFailure{TransferFailure::Kind::no_reply, std::move(system.error())});
    }
    options.tls = std::move(*system);
  }
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto state = std::make_shared<State>(executor, std::move(options), std::move(cancel));
  State& s = *state;
  // A configured size of 0 still gets 4096 bytes; an empty block could never take in any of the
  // body.
  s.block.resize(std::max<std::size_t>(s.options.read_block, 4096));
  if (s.cancel) {
    // State owns the TransferCancel, which stores this hook, so a shared pointer here would make a
    // cycle that keeps both alive.
    s.cancel->attach(executor, [weak = std::weak_ptr(state)] {
      if (auto live = weak.lock(); live && !live->finished) {
        live->cancelled = true;
        live->abort();
      }
    });
    // Catches a cancel made before attach, which left its flag but had no hook to run.
    if (s.cancel->cancelled()) {
      s.cancel->detach();
      co_return failure(TransferFailure::Kind::cancelled, std::string(texts::kDownloadCancelled));
    }
  }
  // Not restarted by redirects: the time keeps running through all hops and the body until finish
  // cancels it.
  s.deadline.expires_after(s.options.total_timeout);
  s.deadline.async_wait([weak = std::weak_ptr(state)](beast::error_code ec) {
    if (ec) return;
    if (auto live = weak.lock(); live && !live->finished) {
      live->timed_out = true;
      live->abort();
    }
  });

  std::vector<control::Url> requested;
  control::Url current = std::move(url);
  for (;;) {
    // Recorded before the request, so redirect_policy counts the current URL too.
    requested.push_back(current);
    Transfer<void> hop = co_await request(state, current, headers);
    if (!hop) {
      s.finish();
      co_return std::unexpected(std::move(hop.error()));
    }
    const unsigned status = s.parser->get().result_int();
    // Each break in this loop keeps the current reply as the answer, with its connection open for
    // next to read the body.
    if (!is_redirect(status)) break;
    const auto location = s.parser->get().find(http::field::location);
    if (location == s.parser->get().end()) break;
    // Relative locations resolve against the hop that sent them, not the first URL. The target is
    // a value of its own, so it survives close_connection, which drops the parser holding the
    // header.
    const auto target = redirect_target(current, location->value());
    if (!target) break;
    const RedirectDecision decision =
        redirect_policy(*target, requested, s.options.allow_plain_http);
    if (decision == RedirectDecision::stop) break;
    if (decision == RedirectDecision::fail) {
      s.finish();
      co_return failure(TransferFailure::Kind::no_reply, std::string(texts::kTooManyRedirects));
    }
    s.close_connection();
    current = *target;
  }
  // Chunked bodies need the parser to strip the chunk framing, and a body without a length ends
  // only with the connection; both stay on the parser's path.
  if (!s.parser->chunked()) {
    if (auto length = s.parser->content_length()) s.raw_remaining = *length;
  }
  co_return std::unique_ptr<HttpStream>(new HttpStream(std::move(state)));
}

HttpStream::~HttpStream() {
  // Dropping the stream before the body's end closes the connection and detaches the cancel hook.
  if (state_ && !state_->finished) state_->finish();
}

// Needs the parser, which finish drops, so ask before next reports the end or a failure. The same
// holds for content_length.
unsigned HttpStream::status() const { return state_->parser->get().result_int(); }

std::optional<std::uint64_t> HttpStream::content_length() const {
  auto length = state_->parser->content_length();
  if (!length) return std::nullopt;
  return *length;
}

namespace {

// The smallest piece a raw read waits for (unless the body ends first): large enough that the
// runtime is woken once per many socket reads, small enough that progress keeps moving.
constexpr std::size_t kRawReadAtLeast = 256 * 1024;

asio::awaitable<Transfer<std::span<const std::uint8_t>>> next_raw(State& s) {
  std::uint64_t& remaining = *s.raw_remaining;
  // A body announced as 0 bytes ends here on the first call, without touching the connection.
  if (remaining == 0) {
    s.finish();
    co_return std::span<const std::uint8_t>();
  }
  // What the head's read already took from the connection comes first.
  if (s.buffer.size() > 0) {
    // Bounded by the block as well as the body, so a large leftover may take several calls.
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({s.buffer.size(), remaining, s.block.size()}));
    std::memcpy(s.block.data(), s.buffer.data().data(), n);
    s.buffer.consume(n);
    remaining -= n;
    co_return std::span<const std::uint8_t>(s.block.data(), n);
  }
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(remaining, s.block.size()));
  // With a 1 MiB block and 5,000,000 bytes left, a read may take 1,048,576 but returns from
  // 262,144 on. With 100,000 left it waits for just those.
  const auto condition = asio::transfer_at_least(std::min(want, kRawReadAtLeast));
  beast::error_code ec;
  std::size_t got = 0;
  if (s.tls) {
    got = co_await asio::async_read(*s.tls, asio::buffer(s.block.data(), want), condition,
                                    asio::redirect_error(asio::use_awaitable, ec));
  } else {
    got = co_await asio::async_read(*s.plain, asio::buffer(s.block.data(), want), condition,
                                    asio::redirect_error(asio::use_awaitable, ec));
  }
  // A piece that arrived whole before the connection ended still counts; the end comes next.
  if (got > 0 && !s.cancelled && !s.timed_out) {
    remaining -= got;
    // If 300,000 bytes are due and the connection ends after 120,000, those are delivered now and
    // the next call fails. An error after the last byte no longer matters.
    if (ec && remaining > 0) s.raw_error = ec;
    co_return std::span<const std::uint8_t>(s.block.data(), got);
  }
  // An empty piece means the end of the body, so a read that brought nothing has to become an
  // error.
  if (!ec && got == 0) ec = asio::error::eof;
  if (auto f = interrupted(s, TransferFailure::Kind::body_read, ec, "读取响应失败：")) {
    s.finish();
    co_return std::unexpected(std::move(*f));
  }
  co_return std::span<const std::uint8_t>(s.block.data(), got);
}

}  // namespace

asio::awaitable<Transfer<std::span<const std::uint8_t>>> HttpStream::next() {
  State& s = *state_;
  // Calls after a failure also land here, so a caller has to stop at the first failure and not
  // take this empty piece for a complete body.
  if (s.finished || !s.parser) co_return std::span<const std::uint8_t>();
  if (s.raw_remaining) {
    if (s.raw_error) {
      const beast::error_code ec = *s.raw_error;
      s.finish();
      co_return std::unexpected(TransferFailure{TransferFailure::Kind::body_read,
                                                Error("读取响应失败：" + ec.message())});
    }
    co_return co_await next_raw(s);
  }
  for (;;) {
    // Tested before reading, since the body may already have been completed by an earlier read.
    if (s.parser->is_done()) {
      s.finish();
      co_return std::span<const std::uint8_t>();
    }
    auto& body = s.parser->get().body();
    // The parser writes into the block and lowers body.size to the room left, so both are set
    // again for each read.
    body.data = s.block.data();
    body.size = s.block.size();
    body.more = true;
    beast::error_code ec;
    if (s.tls) {
      co_await http::async_read_some(*s.tls, s.buffer, *s.parser,
                                     asio::redirect_error(asio::use_awaitable, ec));
    } else {
      co_await http::async_read_some(*s.plain, s.buffer, *s.parser,
                                     asio::redirect_error(asio::use_awaitable, ec));
    }
    // need_buffer only says that the block is full; the rest follows on the next call.
    if (ec == http::error::need_buffer) ec = {};
    if (auto f = interrupted(s, TransferFailure::Kind::body_read, ec, "读取响应失败：")) {
      s.finish();
      co_return std::unexpected(std::move(*f));
    }
    // With a block of 1,048,576 bytes and 1,040,384 left unused, 8,192 arrived. A read that yields
    // no body bytes, such as one that took only chunk framing, goes round again.
    const std::size_t got = s.block.size() - body.size;
    if (got > 0) co_return std::span<const std::uint8_t>(s.block.data(), got);
  }
}

}  // namespace vantorel::update
