#pragma once

// A fake tracking node for tests: the tracking WebSocket on 127.0.0.1 (plain or TLS) speaking the
// real protocol through the protoc-generated classes, so it decodes what the client sends
// independently of the client's own codec.
//
// A `NodeCluster` stands for the service behind the nodes: it shares with the fake account API
// which connect and renewed tokens were handed out (each connect token is good for one
// connection), and keeps one log of everything every node saw and sent. Each `FakeNode` is one
// node instance with its own server id and port; the cluster tells the fake API about all of
// them so that creating, reconnecting and rerouting sessions name real nodes.
//
//   testing::FakeApi api;
//   fake_node::NodeCluster cluster(api.tracker());
//   auto& node = cluster.add_node("node-1");
//   node.script_next([](NodeConnection& c) { c.accept_hello(); c.send_ready(); c.serve({}); });
//
// Without a script a connection runs `NodeConnection::run_default`: Hello, a consistent Ready,
// then every sequenced message acknowledged at once with a checkpoint, reauthorisations answered.

#include "support/fake_api/fake_tracker.h"
#include "support/fake_node/ws_server.h"
#include "vantorel/tracker/v1/client.pb.h"
#include "vantorel/tracker/v1/server.pb.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vantorel::fake_node {

namespace pb = ::vantorel::tracker::v1;

// One thing in the cluster's log.
struct LogEntry {
  enum class Kind {
    connected,       // a WebSocket upgrade was accepted
    hello,           // a Hello arrived (`token`, `resume_capsule_seq`, `resume_seqs`)
    hello_refused,   // a Hello with an unknown, used or foreign token (`detail` says why)
    ready,           // a Ready went out (`seq` = its ack_seq)
    sequenced,       // an Observation or NewRound arrived (`seq`, `new_round`, `payload`)
    ack,             // an Ack went out (`seq`, `checkpoint` when it carried one)
    keepalive,       // a Keepalive arrived
    reauth,          // a Reauth arrived (`token`)
    reauth_ok,       // a ReauthOk went out
    drain,           // a ServerDrain went out (`seq` = its checkpoint_seq)
    error_response,  // an ErrorResponse went out
    latency_report,  // a latency report rode on a message (`seq`, `rtt_ms`)
    protocol_error,  // the client broke a rule the node checks (`detail`)
    closed,          // the connection ended (`detail`: "client", "abort", ...)
    note,            // what a test's script noted (`detail`)
  };
  Kind kind = Kind::connected;
  std::string server_id{};
  int connection = 0;  // counted from 1 over the whole cluster
  std::uint64_t seq = 0;
  bool new_round = false;
  bool checkpoint = false;
  std::string payload{};
  std::string token{};
  std::optional<std::uint64_t> resume_capsule_seq{};  // a Hello's capsule cover, when it resumed
  std::vector<std::uint64_t> resume_seqs{};
  std::uint32_t rtt_ms = 0;
  std::string detail{};
  // When the node logged it, on the cluster's clock (the round's, when the test set one).
  std::chrono::steady_clock::time_point at{};
};

// Holds a node's action until the test opens it, so that a test orders what the client sees
// without waiting for real time to pass.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  bool is_open() const {
    std::lock_guard lock(mutex_);
    return open_;
  }

 private:
  mutable std::mutex mutex_;
  bool open_ = false;
};

// What the node does with one sequenced message.
struct AckAction {
  enum class Kind {
    checkpoint,  // acknowledge, advance the revision, with a full checkpoint and a snapshot
    hold,        // acknowledge without advancing the revision (no checkpoint, no snapshot)
    never,       // do not acknowledge
    drain,       // do not acknowledge; send ServerDrain with a checkpoint of what was acknowledged
    abort,       // drop the TCP connection
    close,       // send a Close frame, then end
    error,       // send ErrorResponse(`code`, `action`)
  };
  Kind kind = Kind::checkpoint;
  std::chrono::milliseconds delay{0};  // of real time, before acting
  int error_code = 0;
  std::uint32_t error_action = 0;
  std::shared_ptr<Gate> gate{};  // when set, the action also waits until it opens

  static AckAction checkpoint_after(std::chrono::milliseconds d) { return {Kind::checkpoint, d}; }
  static AckAction checkpoint_when(std::shared_ptr<Gate> g) {
    return {Kind::checkpoint, {}, 0, 0, std::move(g)};
  }
};

class NodeConnection;

// How the serving loop of a connection behaves after Ready.
struct ServePolicy {
  // Decides per sequenced message; `index` counts the sequenced messages of this connection from 1.
  std::function<AckAction(std::uint64_t seq, int index)> on_sequenced;
  // Answer to a Reauth; empty: a correct ReauthOk at once. Returning nullopt sends nothing.
  std::function<std::optional<pb::ReauthOk>(const pb::ReauthOk& correct)> on_reauth;
  // How long the connection may stay without any frame from the client before the node drops it.
  std::chrono::milliseconds idle_limit{30'000};
  // Sees every client message the loop receives, before it is acted on.
  std::function<void(const pb::ClientEnvelope& message)> on_client_message = nullptr;
  // Changes an Ack that advances the revision (its snapshot, an advice reference) before it goes
  // out.
  std::function<void(pb::Ack& ack)> on_checkpoint_ack = nullptr;
  // Runs on the connection's thread between frames, at least every 50 ms, so that a driver can
  // act on the connection from outside (send, drain, drop). Returning false ends the loop; the
  // hook has then ended the connection itself.
  std::function<bool(NodeConnection& connection)> between_frames = nullptr;
};

class NodeCluster;
class FakeNode;

// One accepted connection, as a test script sees it. Runs on the connection's own thread.
class NodeConnection {
 public:
  NodeConnection(FakeNode& node, NodeSocket& socket, int number);

  NodeSocket& socket() { return socket_; }
  int number() const { return number_; }
  FakeNode& node() { return node_; }

  // The next client message, skipping pongs (and answering pings); nullopt on time-out or when
  // the connection ended, or for a frame that is not one decodable binary ClientEnvelope (logged
  // as a protocol error).
  std::optional<pb::ClientEnvelope> receive(std::chrono::milliseconds timeout);

  // Waits for Hello and checks its token with the cluster (known, unused, for this node). Returns
  // false (after logging) when none came or it was refused.
  bool accept_hello(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  const pb::Hello& hello() const { return hello_; }
  // The token's record from the fake API (valid after `accept_hello`).
  const testing::FakeTracker::Issued& grant() const { return issued_; }

  // A Ready consistent with the Hello: identities from the token's grant, progress rebuilt from
  // the resume block, a fresh checkpoint covering it, and a snapshot.
  pb::Ready make_ready();
  void send_ready(const pb::Ready& ready);
  void send_ready() { send_ready(make_ready()); }

  // The node's progress: the last acknowledged sequence number and the state revision.
  std::uint64_t acked_seq() const { return acked_seq_; }
  std::uint64_t revision() const { return revision_; }

  void send(const pb::ServerEnvelope& envelope);
  // With `advance`, `change` may alter the Ack (its snapshot, an advice reference) before it goes
  // out.
  void send_ack(std::uint64_t seq, bool advance,
                const std::function<void(pb::Ack&)>& change = nullptr);
  void send_drain();
  void send_error(int code, std::uint32_t action);
  pb::ReauthOk correct_reauth_ok(const std::string& lease_token) const;

  // Adds an entry to the cluster's log (scripts note what they saw with it).
  void log(LogEntry entry);

  // The serving loop after Ready, until the client leaves, the idle limit passes or the policy
  // ends the connection.
  void serve(const ServePolicy& policy);

  // Hello, Ready, serve with the default policy.
  void run_default();

 private:
  friend class FakeNode;
  std::string capsule_for(std::uint64_t checkpoint_seq, std::uint64_t revision) const;
  pb::GameSnapshot snapshot() const;

  FakeNode& node_;
  NodeSocket& socket_;
  int number_;
  pb::Hello hello_;
  testing::FakeTracker::Issued issued_;
  std::uint64_t acked_seq_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t pending_seq_ = 0;  // a sequenced message received and not acknowledged yet
};

using ConnectionScript = std::function<void(NodeConnection&)>;

class FakeNode {
 public:
  FakeNode(NodeCluster& cluster, std::string server_id, std::uint64_t instance_generation,
           std::optional<TlsIdentity> tls);
  ~FakeNode();

  const std::string& server_id() const { return server_id_; }
  std::uint64_t instance_generation() const { return instance_generation_; }
  std::uint16_t port() const { return server_->port(); }
  // "wss://127.0.0.1:<port>/tracker/v1" (the client turns it into ws for a loopback http API).
  std::string endpoint() const;
  NodeCluster& cluster() { return cluster_; }

  // Scripts for the next connections, one each, in order; after them `set_default_script`'s.
  void script_next(ConnectionScript script);
  // The script for every connection without a queued one (initially `run_default`).
  void set_default_script(ConnectionScript script);
  // Upgrade requests of every connection, in order.
  std::vector<UpgradeRequest> upgrade_requests() const;
  int connections() const;

  void stop() { server_->stop(); }

 private:
  void on_connection(NodeSocket& socket);

  NodeCluster& cluster_;
  std::string server_id_;
  std::uint64_t instance_generation_;
  mutable std::mutex mutex_;
  std::deque<ConnectionScript> queued_;
  ConnectionScript default_script_;
  std::vector<UpgradeRequest> upgrades_;
  std::unique_ptr<WsServer> server_;
};

class NodeCluster {
 public:
  explicit NodeCluster(testing::FakeTracker& tracker);
  ~NodeCluster();

  // Adds a node and tells the fake API about every node (the first one is where new sessions go).
  FakeNode& add_node(std::string server_id, std::uint64_t instance_generation = 1,
                     std::optional<TlsIdentity> tls = std::nullopt);
  FakeNode& node(std::size_t index) { return *nodes_.at(index); }

  // The clock of the log's instants; the steady clock unless set.
  void set_clock(std::function<std::chrono::steady_clock::time_point()> clock);
  std::chrono::steady_clock::time_point now() const;

  std::vector<LogEntry> log() const;
  // Told of every entry as it is appended, in log order, with the log's lock held (so it must not
  // call back into the cluster).
  void set_observer(std::function<void(const LogEntry&)> observer);
  // Waits until `pred(log)` holds; false after `timeout`.
  bool wait_for(const std::function<bool(const std::vector<LogEntry>&)>& pred,
                std::chrono::milliseconds timeout) const;
  void clear_log();

  // ---- used by the nodes ----
  // Checks a Hello's token: known as a connect token, not used before, naming `server_id`.
  // Returns the issued record, or the reason for refusing it.
  std::variant<testing::FakeTracker::Issued, std::string> take_connect_token(
      const std::string& token, const std::string& server_id);
  std::optional<testing::FakeTracker::Issued> find_lease(const std::string& token) const;
  std::uint64_t next_capsule_generation();
  int next_connection_number();
  void append(LogEntry entry);

 private:
  testing::FakeTracker& tracker_;
  std::vector<std::unique_ptr<FakeNode>> nodes_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<LogEntry> log_;
  std::set<std::string> used_tokens_;
  std::uint64_t capsule_generation_ = 0;
  int connections_ = 0;
  std::function<std::chrono::steady_clock::time_point()> clock_;
  std::function<void(const LogEntry&)> observer_;
};

// Parses a capsule made by the fake node: (checkpoint_seq, revision), or nullopt.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_capsule(const std::string& capsule);

}  // namespace vantorel::fake_node
