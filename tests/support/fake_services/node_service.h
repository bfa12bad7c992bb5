#pragma once

// The tracking nodes of the standalone fake: the script every connection runs, the log lines of
// everything the nodes see and send, and the control commands that act on live connections.
//
// A connection: Hello (token checked with the fake tracker), a consistent Ready, then every
// sequenced message handled as the ack setting says. Checkpoints carry the snapshot setting's game
// state ("deck_minus_seen" by default: the profile's card counts less the cards of the latest
// observation), and, for a round with AI rules whose grant enables advice while an advice is set,
// a reference to a decision followed at once by the advice itself.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/fake_node/fake_node.h"
#include "support/fake_services/event_log.h"
#include "support/fake_services/service_config.h"

namespace vantorel::fake_services {

class NodeService {
 public:
  NodeService(NodesConfig config, EventLog& log);
  ~NodeService();
  NodeService(const NodeService&) = delete;
  NodeService& operator=(const NodeService&) = delete;

  // The script of every connection of every node.
  void run_connection(fake_node::NodeConnection& connection);
  // The cluster's log observer: writes each entry as a log line.
  void observe(const fake_node::LogEntry& entry);

  // Control. `server_id` empty means every node; the result is the number of live connections
  // the command reached.
  int drop(const std::string& server_id);
  int drain(const std::string& server_id);
  // The next `count` connections get Hello, then ErrorResponse(code, action), then the end.
  void refuse(std::uint32_t count, std::int32_t code, std::uint32_t action);
  void set_ack(AckConfig ack);
  void set_snapshot(SnapshotConfig snapshot);
  // A new advice (null: none) for the next checkpoints; live connections whose last checkpoint
  // referred to a decision get it at once.
  int set_advice(json::Value advice);

  struct Live;

 private:
  enum class Command { drop, drain, advise };
  int command(const std::string& server_id, Command command);
  fake_node::AckAction next_ack_action();
  bool take_refusal(std::int32_t& code, std::uint32_t& action);
  bool between_frames(Live& live, fake_node::NodeConnection& connection);
  void send_advice(Live& live, fake_node::NodeConnection& connection);

  EventLog& log_;
  std::mutex mutex_;
  NodesConfig config_;
  std::optional<AckConfig> once_;
  std::deque<std::pair<std::int32_t, std::uint32_t>> refusals_;
  std::map<int, std::shared_ptr<Live>> live_;
};

}  // namespace vantorel::fake_services
