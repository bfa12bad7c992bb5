#pragma once

// One WebSocket connection of a tracking round to the node a route names: check the route, open
// the socket, introduce the client with `Hello`, wait for `Ready` and check it against the route
// and the journal, then run the connection loop until the connection ends.

#include "base/async_queue.h"
#include "base/error.h"
#include "control/grant.h"
#include "tracking/apply_server_message.h"
#include "tracking/client_messages.h"
#include "tracking/server_messages.h"
#include "tracking/timings.h"
#include "tracking/tracker_state.h"
#include "tracking/websocket_client.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <variant>

namespace vantorel::tracking {

// What every connection of a round is built with.
struct NodeSettings {
  Timings timings;
  WebSocketOptions websocket;
};

// An error that ends the round; `code` is the account API's code when the error is a refusal.
struct Fatal {
  Error error;
  std::optional<std::int64_t> code;
};

// How a connection ended: `Lost` (the round reconnects) or `Fatal` (the round ends).
using ConnectionFailure = std::variant<Lost, Fatal>;
// Success: the console closed the round's observation channel or reset queue.
using ConnectionResult = std::expected<void, ConnectionFailure>;

inline std::unexpected<ConnectionFailure> lost(std::string reason) {
  return std::unexpected<ConnectionFailure>(Lost{std::move(reason)});
}
inline std::unexpected<ConnectionFailure> fatal(Error error,
                                                std::optional<std::int64_t> code = std::nullopt) {
  return std::unexpected<ConnectionFailure>(Fatal{std::move(error), code});
}
inline constexpr const char* kConnectFailed = "connect_failed";

// The socket of one connection and the reader that takes one message at a time off it. The reader
// runs on the connection's strand and waits until the previous message was taken before it reads
// the next, so unread frames stay in the socket. Closing (or dropping) the link closes the socket
// without a closing handshake and lets the reader end.
class NodeLink {
 public:
  // Arrival instants of the messages are read on `clock`.
  NodeLink(std::shared_ptr<WebSocket> socket, std::shared_ptr<RoundClock> clock);
  ~NodeLink();
  NodeLink(const NodeLink&) = delete;
  NodeLink& operator=(const NodeLink&) = delete;

  const std::shared_ptr<WebSocket>& socket() const { return socket_; }
  // The reader's slot: one message (or the failure that ended reading) at a time.
  QueueReceiver<WebSocketMessage>& incoming() { return incoming_; }
  void close();

 private:
  NodeLink(std::shared_ptr<WebSocket> socket, std::shared_ptr<RoundClock> clock,
           Queue<WebSocketMessage> queue);

  std::shared_ptr<WebSocket> socket_;
  QueueReceiver<WebSocketMessage> incoming_;
};

// Sends one message (with an optional latency report) as one binary frame, within the timings'
// send limit. A time out or a send error gives `Lost`("connect_failed") and leaves the socket
// closed.
boost::asio::awaitable<std::expected<void, Lost>> send_client_message(
    const std::shared_ptr<WebSocket>& socket, ClientMessage message,
    std::optional<LatencyReport> report, const Timings& timings);

// The frame rules: a binary frame is decoded into a server message; anything else ends the
// connection (`Lost` for a close, end of stream or read error; fatal otherwise).
std::expected<ServerMessage, ConnectionFailure> server_message_from(const WebSocketMessage& frame);

// The checks of a `Ready` against the route and the journal, in order: identities
// ("节点身份与建局结果不一致"), then progress ("恢复进度不一致").
Result<void> check_ready(const Ready& ready, const control::Route& route,
                         const RecoveryJournal& journal);

// The `Hello` of a connection; moves the connect token out of the route.
Hello build_hello(const TrackerState& state, control::Route& route);

// Runs one connection of the round; `received_at` is on the settings' clock. The caller may drop
// it at any wait (the round's stop).
boost::asio::awaitable<ConnectionResult> run_connection(Instant received_at, TrackerState& state,
                                                        control::Route& route,
                                                        const NodeSettings& settings);

}  // namespace vantorel::tracking
