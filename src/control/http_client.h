#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/verb.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "control/tls_client.h"
#include "control/url.h"

namespace vantorel::control {

struct HttpOptions {
  // Bounds the whole exchange: name resolution, connection, TLS, request, reply headers and body.
  std::chrono::milliseconds total_timeout{8000};
  // TLS for https. Empty: the client trusting the system's certificate store.
  std::shared_ptr<const TlsClient> tls;
  std::size_t body_limit = 2 * 1024 * 1024;
  // All header blocks of one reply together (interim ones included), status lines and blank
  // lines counted. Real servers send far less; proxies and cookies can pass 8 KiB.
  std::size_t header_limit = 64 * 1024;
};

struct HttpRequest {
  boost::beast::http::verb method = boost::beast::http::verb::get;
  Url url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order, after Host
  std::optional<std::string> body;
};

struct HttpResponse {
  unsigned status = 0;
  std::string body;
};

struct HttpFailure {
  enum class Kind {
    no_reply,         // resolution, connection, TLS, sending, the deadline before the headers
    body_read,        // the reply started but its body could not be read in full
    body_too_large,   // the body would pass the limit
    unreadable_head,  // a reply came, but its header blocks pass the limit
  };
  Kind kind;
  Error error;
  // For `unreadable_head`: the status on the status line, 0 when even that could not be read.
  unsigned status = 0;
};

// Makes one exchange per connection, never follows redirects and never keeps cookies. Safe to use
// from any number of coroutines at once; every exchange runs on a strand of the runtime.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  static Result<std::shared_ptr<HttpClient>> create(HttpOptions options);

  // `deadline` shortens the total time-out for this exchange only.
  boost::asio::awaitable<std::expected<HttpResponse, HttpFailure>> exchange(
      HttpRequest request, std::optional<std::chrono::milliseconds> deadline = std::nullopt);

  // Connections opened so far (each exchange opens one).
  std::uint64_t connections_opened() const { return connections_.load(); }

  const HttpOptions& options() const { return options_; }

  // The state of one exchange in flight (defined where it is used).
  struct Exchange;

 private:
  explicit HttpClient(HttpOptions options) : options_(std::move(options)) {}

  HttpOptions options_;
  std::atomic<std::uint64_t> connections_{0};
};

// True when every byte is visible ASCII, space or tab: nothing that could end a header line.
bool is_valid_header_value(std::string_view value);

}  // namespace vantorel::control
