#pragma once

// A fake of the account and control API for tests, listening on 127.0.0.1 (plain HTTP, or HTTPS
// with a certificate from a `TestCertificateAuthority`). It speaks the real wire forms: request
// bodies are decrypted with the test payload key, replies are enveloped and encrypted except on
// the release channel. Every route can be scripted; every request is logged.
//
//   FakeApi api;                                         // http://127.0.0.1:<port>/
//   api.script("POST", "/user/info", Reply::envelope(1003, "登录已失效"));
//   auto client = control::ApiClient::create(api.client_settings());
//   ... run the call ...
//   auto logged = api.requests();                        // target, headers, decrypted body, time
//
// Replies for a route come from, in this order: the route's script queue (one reply per request,
// first in first out), a handler set with `handle`, the built-in behaviour (account endpoints
// with fixed answers; tracker endpoints backed by `tracker()`); anything else is a 404 envelope.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_value.h"
#include "control/api_client.h"
#include "control/payload_cipher.h"
#include "support/fake_api/fake_tracker.h"
#include "support/fake_api/test_certificates.h"

namespace vantorel::testing {

// The obviously fake key and IV the tests and the fakes use: bytes 0x00..0x1f and 0xf0..0xff.
control::PayloadKeys test_payload_keys();

struct LoggedRequest {
  std::string method;
  std::string target;  // as sent, percent-encoding and query included
  std::string path;    // target without the query
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string raw_body;
  // The body as text: decrypted on encrypted routes; nullopt when it did not decrypt.
  std::optional<std::string> body;
  std::chrono::steady_clock::time_point arrived_at;
  std::uint64_t connection = 0;  // which connection carried it (counted from 1)
  // Over HTTPS: the server name the client sent in its TLS hello (SNI), nullopt for none.
  std::optional<std::string> server_name;

  // The first header of that name (case-insensitive), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
  // The body parsed as JSON (null when it is absent or does not parse).
  json::Value json_body() const;
};

// An interim (1xx) reply sent ahead of the final one: status line, headers, blank line.
struct InterimReply {
  unsigned status = 100;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, a padding header makes the whole block exactly this many bytes.
  std::optional<std::size_t> head_size;
};

struct Reply {
  unsigned status = 200;
  // The envelope's JSON text; encrypted on encrypted routes unless `plain` is set.
  std::optional<std::string> envelope_text;
  // Bytes sent exactly as given (never encrypted). Takes precedence over `envelope_text`.
  std::optional<std::string> raw_body;
  bool plain = false;
  bool chunked = false;                     // Transfer-Encoding: chunked instead of Content-Length
  std::chrono::milliseconds delay{0};       // before the status line
  std::chrono::milliseconds body_delay{0};  // between the first and the second half of the body
  bool hang = false;                        // read the request, then never answer
  bool close_without_reply = false;         // read the request, then close
  bool close_mid_body = false;              // headers and half the body, then close
  std::vector<std::pair<std::string, std::string>> extra_headers;
  // Sent as Content-Length in place of the body's real length (without `chunked`): a body longer
  // or shorter than the reply announces.
  std::optional<std::uint64_t> announced_length;
  // When set, a padding header makes the final header block (status line to the blank line
  // included) exactly this many bytes.
  std::optional<std::size_t> head_size;
  // Sent after `delay`, before everything else (also before hanging or closing).
  std::vector<InterimReply> interim;

  // {"code":0,"msg":"","data":<data>}
  static Reply ok(json::Value data = {});
  static Reply envelope(std::int64_t code, std::string msg = {}, json::Value data = {},
                        unsigned status = 200);
  // An envelope written by hand (repeated keys, wrong types).
  static Reply envelope_json(std::string text, unsigned status = 200);
  static Reply raw(unsigned status, std::string body);
  // A raw body of exactly `size` bytes.
  static Reply of_size(std::size_t size, bool chunked = false);
  static Reply hanging();
  static Reply closing();
  // Accepts a WebSocket opening handshake (101 with the key's answer); the fake then reads the
  // connection as HTTP again, so it ends at the client's first frame. For TLS tests of a
  // WebSocket client: `api.handle("GET", "/tracker/v1", Reply::websocket_upgrade)`.
  static Reply websocket_upgrade(const LoggedRequest& request);
};

class FakeApi {
 public:
  struct Options {
    // With a CA: HTTPS with a certificate issued for `tls_names`.
    std::shared_ptr<TestCertificateAuthority> ca;
    std::vector<std::string> tls_names = {"localhost", "127.0.0.1"};
    // A server too old for the client: it speaks TLS 1.1 and nothing else.
    bool only_tls_1_1 = false;
    control::PayloadKeys keys = test_payload_keys();
    // Told of every request with the reply chosen for it, on the server's thread, before the
    // reply goes out (a standalone fake writes its log from here).
    std::function<void(const LoggedRequest&, const Reply&)> on_reply = nullptr;
  };

  FakeApi();
  explicit FakeApi(Options options);
  ~FakeApi();
  FakeApi(const FakeApi&) = delete;
  FakeApi& operator=(const FakeApi&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>/" or "https://127.0.0.1:<port>/"
  std::string origin() const;
  // The same with another host name for the loopback address (e.g. "localhost").
  std::string origin_with_host(std::string_view host) const;

  // Settings for a client of this fake: its origin, the test key, a trust store holding only the
  // test CA (https), a short time-out when given, a credential store left empty (the system's).
  control::ApiSettings client_settings(
      std::chrono::milliseconds total_timeout = std::chrono::milliseconds(8000)) const;

  // Queues a reply for the next request to `method` `path`. In `path`, "*" matches one segment.
  void script(std::string method, std::string path, Reply reply);
  // A handler for every request to the route while no script is queued.
  void handle(std::string method, std::string path,
              std::function<Reply(const LoggedRequest&)> handler);

  std::vector<LoggedRequest> requests() const;
  std::vector<LoggedRequest> requests_to(std::string_view path) const;
  // Waits until at least `count` requests have arrived; false after `timeout`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
  void clear_log();
  // Connections accepted so far.
  std::uint64_t connections() const;

  // The stateful tracker endpoints.
  FakeTracker& tracker() { return *tracker_; }

  // Whether a request to `path` has encrypted bodies (every route but the release channel).
  static bool is_encrypted_route(std::string_view path);

  struct Server;

 private:
  friend struct Server;
  Reply reply_for(const LoggedRequest& request);

  struct Route {
    std::string method;
    std::string path;
    std::vector<Reply> queue;
    std::function<Reply(const LoggedRequest&)> handler;
  };

  Options options_;
  std::unique_ptr<FakeTracker> tracker_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Route> routes_;
  std::vector<LoggedRequest> log_;
  std::uint64_t connections_ = 0;
  std::uint16_t port_ = 0;
  std::unique_ptr<Server> server_;
};

}  // namespace vantorel::testing
