#pragma once

// The client side of the tracking WebSocket, over Boost.Beast, plain ("ws") or TLS ("wss").
//
// Every connection is set up the same way: the opening handshake carries only the standard headers
// (no User-Agent, no subprotocol, no extension), outgoing messages are never fragmented (one
// binary message = one frame), incoming messages and frames above 524,288 bytes are refused, the
// read and write buffers hold 131,072 bytes, and Nagle's algorithm stays on. Pings are answered by
// the WebSocket layer while a read is under way. The client ends a connection by closing the
// socket; it never starts a closing handshake (Beast still answers a peer's Close frame, and sends
// one itself on an oversize or malformed frame, before the read fails).
//
// A connection must be used from one strand: at most one read and one write may be under way at
// a time, and `close` must be called from that strand too.

#include "base/error.h"
#include "control/tls_client.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::tracking {

inline constexpr std::size_t kWebSocketMessageLimit = 524'288;
inline constexpr std::size_t kWebSocketBufferBytes = 131'072;

// Where a WebSocket connection goes, taken apart from a "ws://" or "wss://" URL.
struct WebSocketTarget {
  bool tls = false;
  std::string host;  // without brackets for an IPv6 literal
  std::uint16_t port = 0;
  std::string target;  // path and query, at least "/"

  // The Host header value: host, bracketed when it is IPv6, with ":port" unless it is the scheme's
  // default port.
  std::string host_header() const;
};

// Parses an absolute ws/wss URL (already checked by the endpoint rule; this only splits it).
Result<WebSocketTarget> parse_websocket_url(std::string_view url);

// One received message, or why reading stopped.
struct WebSocketMessage {
  enum class Kind {
    binary,         // `bytes` holds the message
    text,           // a text message arrived (its bytes are kept, unused)
    closed,         // the peer sent a Close frame
    end_of_stream,  // the peer closed the TCP connection
    failed,         // any other read error, an oversize message included
  };
  Kind kind = Kind::failed;
  std::vector<std::uint8_t> bytes;
  std::chrono::steady_clock::time_point arrived{};  // when the read completed
  boost::system::error_code error;
};

class WebSocket {
 public:
  virtual ~WebSocket() = default;

  // Reads the next message; pings are answered and pongs skipped meanwhile.
  virtual boost::asio::awaitable<WebSocketMessage> read() = 0;

  // Writes one binary message as a single frame and waits until it has been handed to the socket.
  virtual boost::asio::awaitable<boost::system::error_code> write(
      std::span<const std::uint8_t> bytes) = 0;

  // Closes the socket without a closing handshake; an operation under way fails soon after.
  virtual void close() = 0;

  virtual boost::asio::any_io_executor get_executor() = 0;
};

struct WebSocketOptions {
  // TLS for "wss". Empty: the client trusting the system's certificate store.
  std::shared_ptr<const control::TlsClient> tls;
};

// Opens a WebSocket connection: resolve, TCP connect, TLS for "wss" and the upgrade, all within
// `limit`. The connection uses the calling coroutine's executor, which should be a strand.
boost::asio::awaitable<Result<std::shared_ptr<WebSocket>>> connect_websocket(
    WebSocketTarget target, WebSocketOptions options, std::chrono::steady_clock::duration limit);

}  // namespace vantorel::tracking
