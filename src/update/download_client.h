#pragma once

// The installer's HTTP client: one GET, redirects followed by the updater's own rule, a connect
// time-out separate from a deadline over the whole transfer, and the body handed over piece by
// piece as it arrives so that no installer is ever held in memory. It never asks for a compressed
// body: the digest covers the bytes exactly as the server sends them.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "control/tls_client.h"
#include "control/url.h"

namespace vantorel::update {

struct DownloadClientOptions {
  // Each connection's name lookup, TCP connection and TLS handshake.
  std::chrono::milliseconds connect_timeout{10'000};
  // The whole transfer: every hop, the reply's headers and the entire body.
  std::chrono::milliseconds total_timeout{1'800'000};
  // Empty: the client trusting the system's certificate store.
  std::shared_ptr<const control::TlsClient> tls;
  // Whether a redirect to a plain-http address is followed (only for a plain-http API origin).
  bool allow_plain_http = false;
  // All header blocks of one reply together.
  std::size_t header_limit = 64 * 1024;
  // The largest piece of the body read at once.
  std::size_t read_block = 1024 * 1024;
};

enum class RedirectDecision {
  follow,
  stop,  // the redirect reply itself is the answer
  fail,  // "too many redirects"
};

// The decision for a redirect to `target` after the URLs of `requested` (the first request
// included) were asked for: at most two redirects are followed, https always, plain http only
// when allowed.
RedirectDecision redirect_policy(const control::Url& target,
                                 std::span<const control::Url> requested, bool allow_plain_http);

// Resolves a URL reference (absolute, or relative such as a path with a query) against `base` by
// RFC 3986, dot segments removed and any fragment dropped. Fails with the URL parser's text, also
// for a result without a host.
Result<control::Url> resolve_reference(const control::Url& base, std::string_view reference);

// Stops a transfer from any thread: what it waits for ends at once and it fails as cancelled.
class TransferCancel {
 public:
  void cancel();
  bool cancelled() const;

  // Used by the transfer: `abort` runs on the transfer's executor when cancel is called.
  void attach(boost::asio::any_io_executor executor, std::function<void()> abort);
  void detach();

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::optional<boost::asio::any_io_executor> executor_;
  std::function<void()> abort_;
};

struct TransferFailure {
  enum class Kind {
    no_reply,   // lookup, connection, TLS, sending, a refused redirect, a deadline before the head
    body_read,  // the body stopped before its end
    cancelled,
  };
  Kind kind;
  Error error;
};

template <class T>
using Transfer = std::expected<T, TransferFailure>;

// One GET in flight. Every call must come from the executor the stream was opened on (run the
// caller on a strand).
class HttpStream {
 public:
  // Sends the GET, follows redirects and reads the final reply's head.
  static boost::asio::awaitable<Transfer<std::unique_ptr<HttpStream>>> open(
      control::Url url, std::vector<std::pair<std::string, std::string>> headers,
      DownloadClientOptions options, std::shared_ptr<TransferCancel> cancel);

  ~HttpStream();

  unsigned status() const;
  // The announced length of the body, when the reply announces one.
  std::optional<std::uint64_t> content_length() const;
  // The next piece of the body; an empty piece once the body is complete. The piece stays valid
  // until the next call.
  boost::asio::awaitable<Transfer<std::span<const std::uint8_t>>> next();

  struct State;

 private:
  explicit HttpStream(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace vantorel::update
