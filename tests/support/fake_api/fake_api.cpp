/*
 * Runs a small HTTP/1.1 server on a background thread so that tests can drive a real client
 * against chosen replies, delays and broken connections. Each accepted socket gets its own
 * coroutine, which reads a request, decrypts and logs it, picks a reply and writes it in two
 * halves, then reads the next request on the same connection. The test thread and the server
 * thread share the routes, the log and the connection count, and `mutex_` guards all three.
 * Coroutines interleave on one thread, so a wait in one does not hold up the others, but a
 * blocking callback does.
 */
#include "support/fake_api/fake_api.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <thread>

#include "base/base64.h"
#include "base/json_reader.h"
#include "base/json_writer.h"

namespace vantorel::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

control::PayloadKeys test_payload_keys() {
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 16> iv{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<std::uint8_t>(0xf0 + i);
  return control::PayloadKeys(key, iv);
}

// The four-iterator form of std::equal also compares lengths, so "Host" does not match "Hostname".
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  auto same = [&](const std::string& candidate) {
    return std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
  };
  for (const auto& [key, value] : headers) {
    if (same(key)) return value;
  }
  return std::nullopt;
}

// A default value stands for both an absent body and one that does not parse; a caller that must
// tell them apart has to look at `body`.
json::Value LoggedRequest::json_body() const {
  if (!body) return {};
  auto value = json::parse(*body);
  return value ? *value : json::Value();
}

Reply Reply::ok(json::Value data) { return envelope(0, "", std::move(data)); }

// `code` goes into the JSON and `status` into the HTTP status line, and they are independent:
// envelope(1003, "x") is sent as HTTP 200 with code 1003 inside.
Reply Reply::envelope(std::int64_t code, std::string msg, json::Value data, unsigned status) {
  json::Value envelope =
      json::Value::object({{"code", code}, {"msg", std::move(msg)}, {"data", std::move(data)}});
  return envelope_json(json::write_compact(envelope), status);
}

// The text is not parsed here, so malformed JSON reaches the client as written.
Reply Reply::envelope_json(std::string text, unsigned status) {
  Reply reply;
  reply.status = status;
  reply.envelope_text = std::move(text);
  return reply;
}

// Setting `raw_body`, even to an empty string, is what makes `talk` ignore the envelope and skip
// encryption.
Reply Reply::raw(unsigned status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.raw_body = std::move(body);
  return reply;
}

Reply Reply::of_size(std::size_t size, bool chunked) {
  Reply reply = raw(200, std::string(size, 'x'));
  reply.chunked = chunked;
  return reply;
}

Reply Reply::hanging() {
  Reply reply;
  reply.hang = true;
  return reply;
}

Reply Reply::closing() {
  Reply reply;
  reply.close_without_reply = true;
  return reply;
}

// The accept value is the Base64 of the SHA-1 of the client's key joined with the protocol's fixed
// GUID. Only the first `length` bytes of the buffer are encoded: SHA-1 fills 20 of them, which
// gives 28 characters.
Reply Reply::websocket_upgrade(const LoggedRequest& request) {
  const std::string key =
      request.header("Sec-WebSocket-Key").value_or("") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha1(), nullptr);
  Reply reply = raw(101, "");
  reply.extra_headers = {{"Upgrade", "websocket"},
                         {"Connection", "Upgrade"},
                         {"Sec-WebSocket-Accept", base64::encode(std::span(digest, length))}};
  return reply;
}

// The trailing slash is part of the prefix, so "/web/app-releases" alone still counts as
// encrypted. `talk` uses this one answer for both the request body and the reply.
bool FakeApi::is_encrypted_route(std::string_view path) {
  return !path.starts_with("/web/app-releases/");
}

namespace {

const char* reason_phrase(unsigned status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Chunk sizes are written in hexadecimal without a prefix: 65536 becomes "10000".
std::string hex(std::size_t n) {
  std::ostringstream out;
  out << std::hex << n;
  return out.str();
}

// A header block: status line, `fields` (already "Name: value\r\n" lines), and a padding field
// when `size` asks for more bytes than that, ending with the blank line.
std::string head_block(unsigned status, const std::string& fields,
                       std::optional<std::size_t> size) {
  const std::string status_line =
      "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  std::string head = status_line + fields;
  if (size) {
    const std::string name = "X-Padding: ";
    // Everything but the padding itself. For status 100, no fields and a size of 60, the status
    // line takes 23 bytes, so `fixed` is 23 + 11 + 4 = 38 and 22 padding letters follow. A size
    // below `fixed` adds no padding; without the test below, the unsigned subtraction would wrap
    // to a huge length.
    const std::size_t fixed = head.size() + name.size() + 2 + 2;  // field CRLF, blank line
    if (*size >= fixed) head += name + std::string(*size - fixed, 'p') + "\r\n";
  }
  return head + "\r\n";
}

std::string field_lines(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) out += name + ": " + value + "\r\n";
  return out;
}

bool matches(std::string_view pattern, std::string_view path) {
  while (true) {
    const auto p_end = pattern.find('/', 1);
    const auto s_end = path.find('/', 1);
    const std::string_view p_seg = pattern.substr(0, p_end);
    const std::string_view s_seg = path.substr(0, s_end);
    if (p_seg != "/*" && p_seg != s_seg) return false;
    if (p_seg == "/*" && s_seg.size() < 2) return false;
    // When either side runs out, the match holds only if both ended on this segment.
    if (p_end == std::string_view::npos || s_end == std::string_view::npos) {
      return p_end == std::string_view::npos && s_end == std::string_view::npos;
    }
    pattern.remove_prefix(p_end);
    path.remove_prefix(s_end);
  }
}

}  // namespace

// The networking half of `FakeApi`. Its handlers all run on `thread`, so its own members need no
// lock, while the owner's log, routes and counter are also reached from test threads and do.
struct FakeApi::Server {
  explicit Server(FakeApi& owner) : owner(owner), io(), acceptor(io) {}

  // Ends at the first accept error. Connections are detached, so one that hangs or fails does not
  // stop the loop from taking others.
  asio::awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket =
          co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      std::uint64_t number = 0;
      {
        std::lock_guard lock(owner.mutex_);
        number = ++owner.connections_;
      }
      if (tls) {
        asio::co_spawn(io, serve_tls(std::move(socket), number), asio::detached);
      } else {
        asio::co_spawn(io, serve(std::move(socket), number), asio::detached);
      }
    }
  }

  // The socket is taken by value and the stream lives in this coroutine's frame, because `talk`
  // only holds a reference to it across its suspensions.
  asio::awaitable<void> serve_tls(tcp::socket socket, std::uint64_t number) {
    ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    beast::error_code ec;
    co_await stream.async_handshake(ssl::stream_base::server,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;  // the client refused our certificate, or went away
    // A statement of its own: GCC 12 mishandles a conditional expression inside co_await.
    std::optional<std::string> server_name;
    // OpenSSL returns null when the client sent no name. The text belongs to the TLS session, so
    // it is copied into a string.
    const char* sent = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
    if (sent != nullptr) server_name = sent;
    co_await talk(stream, number, std::move(server_name));
  }

  asio::awaitable<void> serve(tcp::socket socket, std::uint64_t number) {
    co_await talk(socket, number, std::nullopt);
  }

  template <class Stream>
  asio::awaitable<void> talk(Stream& stream, std::uint64_t number,
                             std::optional<std::string> server_name) {
    // Kept outside the loop because a read may take in bytes of the next request, which the next
    // pass must still find. The parser is made anew for each message.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      // A body above 16 MiB makes the read fail, which ends the connection before anything is
      // logged.
      parser.body_limit(16 * 1024 * 1024);
      beast::error_code ec;
      co_await http::async_read(stream, buffer, parser,
                                asio::redirect_error(asio::use_awaitable, ec));
      // Also the ordinary way out, when the client closes the connection between requests.
      if (ec) co_return;
      const auto& message = parser.get();
      LoggedRequest logged;
      // Taken once the whole request, body included, has been read.
      logged.arrived_at = std::chrono::steady_clock::now();
      logged.connection = number;
      logged.server_name = server_name;
      logged.method = std::string(message.method_string());
      logged.target = std::string(message.target());
      const auto question = logged.target.find('?');
      // Without a question mark `question` is npos and the path is the whole target. "/info?a=1"
      // splits into "/info" and "a=1".
      logged.path = logged.target.substr(0, question);
      if (question != std::string::npos) logged.query = logged.target.substr(question + 1);
      for (const auto& field : message) {
        logged.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      }
      logged.raw_body = message.body();
      const bool encrypted = is_encrypted_route(logged.path);
      // An empty body leaves `body` unset on both kinds of route, so nullopt can mean "none sent"
      // as well as "did not decrypt".
      if (!logged.raw_body.empty()) {
        if (encrypted) {
          auto plain = control::decrypt_payload(owner.options_.keys, logged.raw_body);
          if (plain) logged.body = std::move(*plain);
        } else {
          logged.body = logged.raw_body;
        }
      }
      {
        // Logged before the reply is chosen or sent, so a test whose call has returned finds its
        // request in the log.
        std::lock_guard lock(owner.mutex_);
        owner.log_.push_back(logged);
      }
      owner.arrived_.notify_all();

      // Both the route handler and `on_reply` run here without `mutex_` held, so they may query
      // the fake, but while they run no other connection makes progress.
      Reply reply = owner.reply_for(logged);
      if (owner.options_.on_reply) owner.options_.on_reply(logged, reply);
      asio::steady_timer timer(io);
      if (reply.delay.count() > 0) {
        timer.expires_after(reply.delay);
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      for (const auto& interim : reply.interim) {
        const std::string block =
            head_block(interim.status, field_lines(interim.headers), interim.head_size);
        co_await asio::async_write(stream, asio::buffer(block),
                                   asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
      }
      // The timer never comes due, so the socket stays open and silent until the I/O context is
      // destroyed and takes this coroutine with it.
      if (reply.hang) {
        timer.expires_at(std::chrono::steady_clock::time_point::max());
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return;
      }
      // Returning destroys the stream in the caller's frame, and that closes the socket.
      if (reply.close_without_reply) co_return;

      std::string body;
      if (reply.raw_body) {
        body = *reply.raw_body;
      } else if (reply.envelope_text) {
        body = encrypted && !reply.plain
                   ? control::encrypt_payload(owner.options_.keys, *reply.envelope_text)
                   : *reply.envelope_text;
      }
      std::string fields = "Content-Type: application/json\r\n" + field_lines(reply.extra_headers);
      const std::uint64_t length = reply.announced_length.value_or(body.size());
      fields += reply.chunked ? std::string("Transfer-Encoding: chunked\r\n")
                              : "Content-Length: " + std::to_string(length) + "\r\n";
      const std::string head = head_block(reply.status, fields, reply.head_size);

      std::string first;
      std::string second;
      // An odd length puts the extra byte in the second half: 5 bytes split into 2 and 3.
      const std::size_t half = body.size() / 2;
      if (reply.chunked) {
        // Cuts a part into chunks of at most 65536 bytes; 100000 bytes give one of "10000" and one
        // of "86a0". An empty part gives no chunk at all, which matters because a chunk of size
        // zero would end the body early.
        auto chunks = [](std::string_view part) {
          std::string out;
          for (std::size_t at = 0; at < part.size(); at += 65536) {
            const auto piece = part.substr(at, 65536);
            out += hex(piece.size()) + "\r\n";
            out.append(piece);
            out += "\r\n";
          }
          return out;
        };
        first = head + chunks(std::string_view(body).substr(0, half));
        // The closing zero chunk is sent only with the second half, so `close_mid_body` leaves a
        // chunked body visibly unfinished.
        second = chunks(std::string_view(body).substr(half)) + "0\r\n\r\n";
      } else {
        first = head + body.substr(0, half);
        second = body.substr(half);
      }
      // The head travels with the first half. `first` and `second` are locals of the coroutine
      // because asio does not copy the bytes, which must outlive the write.
      co_await asio::async_write(stream, asio::buffer(first),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec || reply.close_mid_body) co_return;
      if (reply.body_delay.count() > 0) {
        timer.expires_after(reply.body_delay);
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      co_await asio::async_write(stream, asio::buffer(second),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
    }
  }

  FakeApi& owner;
  // Declared before the context: coroutines still holding TLS streams are destroyed with it.
  std::unique_ptr<ssl::context> tls;
  // Must be declared before the acceptor, which is built from it and has to be destroyed first.
  asio::io_context io;
  tcp::acceptor acceptor;
  // Started last by the `FakeApi` constructor and joined by its destructor; destroying a thread
  // that is still joinable would terminate the program.
  std::thread thread;
};

FakeApi::FakeApi() : FakeApi(Options{}) {}

// The thread starts only as the last step, so a failure to issue the certificate or to bind can
// throw with no thread left to join.
FakeApi::FakeApi(Options options)
    : options_(std::move(options)), tracker_(std::make_unique<FakeTracker>()) {
  server_ = std::make_unique<Server>(*this);
  if (options_.ca) {
    auto issued = options_.ca->issue(options_.tls_names);
    if (!issued) throw std::runtime_error(issued.error().full_text());
    server_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    server_->tls->use_certificate_chain_file(issued->certificate_file);
    server_->tls->use_private_key_file(issued->key_file, ssl::context::pem);
    if (options_.only_tls_1_1) {
      // OpenSSL 3 speaks versions below 1.2 only at security level 0.
      SSL_CTX* native = server_->tls->native_handle();
      SSL_CTX_set_security_level(native, 0);
      SSL_CTX_set_cipher_list(native, "DEFAULT:@SECLEVEL=0");
      // Equal lower and upper bounds leave TLS 1.1 as the sole version.
      SSL_CTX_set_min_proto_version(native, TLS1_1_VERSION);
      SSL_CTX_set_max_proto_version(native, TLS1_1_VERSION);
    }
  }
  // Port 0 lets the system pick a free port, so several fakes can run side by side. The real
  // number can be read back only after the bind.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  server_->acceptor.open(endpoint.protocol());
  server_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  server_->acceptor.bind(endpoint);
  server_->acceptor.listen();
  port_ = server_->acceptor.local_endpoint().port();
  // Spawned before the thread starts, since `run` returns at once when the context has no work.
  // The socket is already listening, so a client may connect as soon as the constructor returns.
  asio::co_spawn(server_->io, server_->accept_loop(), asio::detached);
  server_->thread = std::thread([this] { server_->io.run(); });
}

// Stopping does not wait for open connections: a callback in progress finishes, the join returns,
// and suspended coroutines are destroyed with the server. `server_` is the last member declared,
// so it goes first, while the mutex and log they refer to still exist.
FakeApi::~FakeApi() {
  server_->io.stop();
  server_->thread.join();
}

std::string FakeApi::origin() const { return origin_with_host("127.0.0.1"); }

std::string FakeApi::origin_with_host(std::string_view host) const {
  return std::string(options_.ca ? "https" : "http") + "://" + std::string(host) + ":" +
         std::to_string(port_) + "/";
}

control::ApiSettings FakeApi::client_settings(std::chrono::milliseconds total_timeout) const {
  control::ApiSettings settings{.origin = origin(),
                                .keys = options_.keys,
                                .credential_service = "app.vantorel.test",
                                .http = {},
                                .credentials = nullptr};
  settings.http.total_timeout = total_timeout;
  if (options_.ca) settings.http.tls = options_.ca->tls_client();
  return settings;
}

void FakeApi::script(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(mutex_);
  for (auto& route : routes_) {
    if (route.method == method && route.path == path) {
      route.queue.push_back(std::move(reply));
      return;
    }
  }
  routes_.push_back(Route{std::move(method), std::move(path), {std::move(reply)}, nullptr});
}

// Replaces an earlier handler for the same pattern and leaves queued replies in place; they are
// used up first.
void FakeApi::handle(std::string method, std::string path,
                     std::function<Reply(const LoggedRequest&)> handler) {
  std::lock_guard lock(mutex_);
  for (auto& route : routes_) {
    if (route.method == method && route.path == path) {
      route.handler = std::move(handler);
      return;
    }
  }
  routes_.push_back(Route{std::move(method), std::move(path), {}, std::move(handler)});
}

Reply FakeApi::reply_for(const LoggedRequest& request) {
  std::function<Reply(const LoggedRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    for (auto& route : routes_) {
      if (route.method != request.method || !matches(route.path, request.path)) continue;
      if (!route.queue.empty()) {
        Reply reply = std::move(route.queue.front());
        route.queue.erase(route.queue.begin());
        return reply;
      }
      if (route.handler) {
        // Copied so that it can be called after the lock is released. A handler that calls
        // `script` or `requests` would otherwise deadlock, as the mutex is not recursive.
        handler = route.handler;
        break;
      }
    }
  }
  if (handler) return handler(request);
  // Scripts and handlers come first, so a test can override a tracker endpoint as well as the
  // fixed answers below.
  if (auto answer = tracker_->answer(request)) return *answer;

  const std::string& path = request.path;
  if (request.method == "GET" && path == "/captcha/picture") {
    // 1x1 pictures are enough: the client only decodes the Base64.
    return Reply::ok(json::Value::object({
        {"key", "captcha-key-1"},
        {"image", "data:image/png;base64,iVBORw0KGgo="},
        {"tile",
         json::Value::object(
             {{"image", "iVBORw0KGgo="}, {"width", 40}, {"height", 40}, {"x", 120}, {"y", 80}})},
    }));
  }
  if (request.method == "POST" && path == "/captcha/sms") return Reply::ok();
  if (request.method == "POST" && path == "/user/login") {
    return Reply::ok(json::Value::object({{"session_id", "login-session-1"}}));
  }
  if (request.method == "POST" && path == "/user/info") {
    return Reply::ok(json::Value::object({{"user_id", 12345}, {"phone", "13800000000"}}));
  }
  if (request.method == "GET" && path == "/info") {
    return Reply::ok(json::Value::object({{"realtime_authority_base_url", nullptr}}));
  }
  if (request.method == "GET" && path == "/web/app-releases/v1/channels/windows/production") {
    Reply reply = Reply::ok(json::Value::object({{"available", false}}));
    reply.plain = true;
    return reply;
  }
  // Code and HTTP status are both 404, and on an encrypted route this envelope is encrypted like
  // any other.
  return Reply::envelope(404, "not found", {}, 404);
}

std::vector<LoggedRequest> FakeApi::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// Compares the path exactly, without the query; "*" is not a wildcard here.
std::vector<LoggedRequest> FakeApi::requests_to(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> out;
  for (const auto& request : log_) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

// The condition is tested before waiting, so requests that came earlier count. It looks at the
// current size of the log, which means the count starts over after `clear_log`.
bool FakeApi::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

// Routes, queued replies and the connection count are kept.
void FakeApi::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

std::uint64_t FakeApi::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

}  // namespace vantorel::testing
