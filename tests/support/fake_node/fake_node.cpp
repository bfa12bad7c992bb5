/*
 * Plays the server side of the tracker protocol over WebSocket and logs what happens. A node takes
 * a script for each incoming connection and runs it on a NodeConnection, which checks the Hello,
 * answers with Ready and then serves messages until the connection ends. The cluster joins the
 * nodes: it holds the common log, clock, counters and used tokens, and checks tokens against those
 * the fake tracker issued. A script has to accept the Hello before it sends Ready or
 * acknowledgements, since these copy the generations of the accepted token.
 */
#include "support/fake_node/fake_node.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace vantorel::fake_node {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Written by capsule_for and required by parse_capsule, so the two must change together.
constexpr std::string_view kCapsulePrefix = "fake-capsule:";

}  // namespace

// Reads back the two numbers that capsule_for wrote: "fake-capsule:7:3:" and a session id give 7
// and 3. The session id is not looked at. A missing prefix, first colon or number, or one too
// large for 64 bits, gives nullopt.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_capsule(const std::string& capsule) {
  if (!capsule.starts_with(kCapsulePrefix)) return std::nullopt;
  std::string_view rest = std::string_view(capsule).substr(kCapsulePrefix.size());
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::uint64_t seq = 0, revision = 0;
  auto a = std::from_chars(rest.data(), rest.data() + colon, seq);
  const auto tail = rest.substr(colon + 1);
  const auto end = tail.find(':');
  auto b = std::from_chars(
      tail.data(), tail.data() + (end == std::string_view::npos ? tail.size() : end), revision);
  if (a.ec != std::errc() || b.ec != std::errc()) return std::nullopt;
  return std::pair{seq, revision};
}

// ---- NodeConnection -------------------------------------------------------------------------

NodeConnection::NodeConnection(FakeNode& node, NodeSocket& socket, int number)
    : node_(node), socket_(socket), number_(number) {}

// Fills in node, connection number and time itself, so callers set only the kind and its details.
void NodeConnection::log(LogEntry entry) {
  entry.server_id = node_.server_id();
  entry.connection = number_;
  entry.at = node_.cluster().now();
  node_.cluster().append(std::move(entry));
}

// Returns nullopt on timeout, on a closed connection and on a bad frame alike. A caller that must
// know whether the connection is gone asks the socket, as serve does.
std::optional<pb::ClientEnvelope> NodeConnection::receive(milliseconds timeout) {
  // Fixed once, so pings and pongs that are handled inside the loop don't extend the wait.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    Frame frame;
    // When the time has run out this still makes one read with a zero wait.
    const auto status = socket_.read_frame(frame, std::max(left, milliseconds(0)));
    if (status != NodeSocket::ReadStatus::frame) return std::nullopt;
    if (frame.opcode == kPong) continue;
    if (frame.opcode == kPing) {
      // RFC 6455 wants a Pong to carry the Ping's payload.
      socket_.send_frame(kPong, frame.payload);
      continue;
    }
    if (frame.opcode == kClose) {
      log({.kind = LogEntry::Kind::protocol_error, .detail = "client sent a Close frame"});
      socket_.abort();
      return std::nullopt;
    }
    // WebSocket clients have to mask their frames, and this node expects each envelope in one
    // binary frame. A breach is logged, but the socket is not closed here.
    if (frame.opcode != kBinary || !frame.fin || !frame.masked) {
      log({.kind = LogEntry::Kind::protocol_error,
           .detail = "unexpected frame: opcode " + std::to_string(frame.opcode) +
                     (frame.fin ? "" : ", fragmented") + (frame.masked ? "" : ", unmasked")});
      return std::nullopt;
    }
    pb::ClientEnvelope envelope;
    if (!envelope.ParseFromArray(frame.payload.data(), static_cast<int>(frame.payload.size()))) {
      log({.kind = LogEntry::Kind::protocol_error, .detail = "undecodable ClientEnvelope"});
      return std::nullopt;
    }
    // Only logged; the envelope still goes to the caller.
    if (envelope.has_latency_report()) {
      log({.kind = LogEntry::Kind::latency_report,
           .seq = envelope.latency_report().seq(),
           .rtt_ms = envelope.latency_report().rtt_ms()});
    }
    return envelope;
  }
}

// Has to succeed before Ready is built, as it stores both the Hello, with its resume data, and the
// issued token record.
bool NodeConnection::accept_hello(milliseconds timeout) {
  auto envelope = receive(timeout);
  if (!envelope) return false;
  if (!envelope->has_hello()) {
    log({.kind = LogEntry::Kind::protocol_error, .detail = "first message is not Hello"});
    return false;
  }
  hello_ = envelope->hello();
  LogEntry entry{.kind = LogEntry::Kind::hello, .token = hello_.connect_token()};
  if (hello_.has_resume()) {
    if (auto cover = parse_capsule(hello_.resume().capsule())) {
      entry.resume_capsule_seq = cover->first;
    } else {
      // Zero marks a resume whose capsule could not be parsed, while a Hello without resume data
      // leaves the field untouched.
      entry.resume_capsule_seq = 0;
      entry.detail = "capsule not made by this service";
    }
    for (const auto& record : hello_.resume().records()) {
      entry.resume_seqs.push_back(record.has_observation() ? record.observation().seq()
                                                           : record.new_round().seq());
    }
  }
  // Logged before the token is checked, so a refused Hello leaves its own entry followed by the
  // refusal.
  log(entry);
  // This uses the token up: a second Hello with it is refused, on this connection or another.
  auto taken = node_.cluster().take_connect_token(hello_.connect_token(), node_.server_id());
  if (auto* reason = std::get_if<std::string>(&taken)) {
    log({.kind = LogEntry::Kind::hello_refused,
         .token = hello_.connect_token(),
         .detail = *reason});
    return false;
  }
  issued_ = std::get<testing::FakeTracker::Issued>(taken);
  return true;
}

// Keeps the whole resume state in the text, so any node of the cluster can take over a session
// without having seen it before.
std::string NodeConnection::capsule_for(std::uint64_t checkpoint_seq,
                                        std::uint64_t revision) const {
  return std::string(kCapsulePrefix) + std::to_string(checkpoint_seq) + ":" +
         std::to_string(revision) + ":" + issued_.sid;
}

// The content is fixed, with 15 kinds of 4 each, 60 in all, and doesn't depend on what the client
// sent.
pb::GameSnapshot NodeConnection::snapshot() const {
  pb::GameSnapshot s;
  s.set_game_count(1);
  for (int kind = 0; kind < 15; ++kind) {
    auto* count = s.add_remaining_cards();
    count->set_card_type(kind);
    count->set_count(4);
  }
  return s;
}

// Starts from the capsule and replays the resume records on top, each adding one to the revision.
// A capsule with sequence 7 and revision 3 plus records 8 and 9 gives ack 9 and revision 5.
// Without resume data both are 0.
pb::Ready NodeConnection::make_ready() {
  std::uint64_t ack = 0;
  std::uint64_t revision = 0;
  if (hello_.has_resume()) {
    const auto cover = parse_capsule(hello_.resume().capsule());
    if (cover) {
      ack = cover->first;
      revision = cover->second;
    }
    for (const auto& record : hello_.resume().records()) {
      const std::uint64_t seq =
          record.has_observation() ? record.observation().seq() : record.new_round().seq();
      // A gap or repeat is logged but doesn't stop the replay: after 8, a record 10 is reported
      // and the ack still becomes 10.
      if (seq != ack + 1) {
        log({.kind = LogEntry::Kind::protocol_error,
             .seq = seq,
             .detail = "resume record out of order after " + std::to_string(ack)});
      }
      ack = seq;
      ++revision;
    }
  }
  // serve continues from these: the next sequenced message it expects is ack + 1.
  acked_seq_ = ack;
  revision_ = revision;
  pb::Ready ready;
  ready.set_server_id(node_.server_id());
  ready.set_server_instance_generation(node_.instance_generation());
  ready.set_session_generation(issued_.session_generation);
  ready.set_connection_generation(issued_.connection_generation);
  // The tracker counts expiry in seconds, this field in milliseconds.
  ready.set_token_expires_at_ms(static_cast<std::uint64_t>(issued_.expires_at) * 1000u);
  ready.set_ack_seq(ack);
  ready.set_revision(revision);
  *ready.mutable_snapshot() = snapshot();
  // The new capsule covers the replayed records too, so the checkpoint equals the ack.
  ready.set_capsule(capsule_for(ack, revision));
  ready.set_checkpoint_seq(ack);
  ready.set_capsule_generation(node_.cluster().next_capsule_generation());
  return ready;
}

void NodeConnection::send(const pb::ServerEnvelope& envelope) {
  const std::string bytes = envelope.SerializeAsString();
  socket_.send_binary({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void NodeConnection::send_ready(const pb::Ready& ready) {
  pb::ServerEnvelope envelope;
  *envelope.mutable_ready() = ready;
  // Logged first, so that whoever sees the client act on it also finds it in the log.
  log({.kind = LogEntry::Kind::ready, .seq = ready.ack_seq()});
  send(envelope);
}

// Every ack moves the acknowledged sequence. Only with advance does it also raise the revision and
// carry a snapshot, capsule and checkpoint; otherwise the client gets the old revision and no new
// capsule.
void NodeConnection::send_ack(std::uint64_t seq, bool advance,
                              const std::function<void(pb::Ack&)>& change) {
  pb::ServerEnvelope envelope;
  auto* ack = envelope.mutable_ack();
  ack->set_session_generation(issued_.session_generation);
  ack->set_ack_seq(seq);
  acked_seq_ = seq;
  // Opens the turn for the next sequenced message; serve reports one that arrives while this is
  // set.
  pending_seq_ = 0;
  if (advance) {
    ++revision_;
    *ack->mutable_snapshot() = snapshot();
    ack->set_capsule(capsule_for(seq, revision_));
    ack->set_checkpoint_seq(seq);
    ack->set_capsule_generation(node_.cluster().next_capsule_generation());
  }
  ack->set_revision(revision_);
  // Runs after the fields are filled, so it can overwrite any of them. The node's own counters
  // keep the true values, and acks without a checkpoint skip it.
  if (advance && change) change(*ack);
  log({.kind = LogEntry::Kind::ack, .seq = seq, .checkpoint = advance});
  send(envelope);
}

void NodeConnection::send_drain() {
  pb::ServerEnvelope envelope;
  auto* drain = envelope.mutable_server_drain();
  drain->set_region_hint("test");
  // Covers messages up to the last acknowledged one, including those acknowledged without a
  // checkpoint. A message still pending is not in it.
  drain->set_capsule(capsule_for(acked_seq_, revision_));
  drain->set_checkpoint_seq(acked_seq_);
  drain->set_session_generation(issued_.session_generation);
  drain->set_capsule_generation(node_.cluster().next_capsule_generation());
  drain->set_revision(revision_);
  log({.kind = LogEntry::Kind::drain, .seq = acked_seq_});
  send(envelope);
}

void NodeConnection::send_error(int code, std::uint32_t action) {
  pb::ServerEnvelope envelope;
  envelope.mutable_error_response()->set_code(static_cast<pb::ErrorCode>(code));
  envelope.mutable_error_response()->set_action(action);
  log({.kind = LogEntry::Kind::error_response, .detail = std::to_string(code)});
  send(envelope);
}

// An unknown token gives an empty message and no refusal. The AI flag is read from the reply data,
// so it follows a change made by the tracker's mutator, while the expiry comes from the record
// itself.
pb::ReauthOk NodeConnection::correct_reauth_ok(const std::string& lease_token) const {
  pb::ReauthOk ok;
  if (auto lease = node_.cluster().find_lease(lease_token)) {
    ok.set_token_expires_at_ms(static_cast<std::uint64_t>(lease->expires_at) * 1000u);
    if (const auto* enabled = lease->data.find("ai_advice_enabled");
        enabled != nullptr && enabled->is_bool()) {
      ok.set_ai_advice_enabled(enabled->as_bool());
    }
  }
  return ok;
}

// Each pass first runs the hook and any action that is due, then waits briefly for one message.
// Delays and gates therefore never block reading, and pings are still answered while an ack is
// held back.
void NodeConnection::serve(const ServePolicy& policy) {
  struct Scheduled {
    AckAction action;
    std::uint64_t seq;
    Clock::time_point due;
  };
  // There is one slot: a sequenced message that arrives before the action has run replaces it, and
  // the earlier action is lost.
  std::optional<Scheduled> scheduled;
  int index = 0;
  auto last_frame = Clock::now();
  for (;;) {
    if (policy.between_frames && !policy.between_frames(*this)) return;
    // Needs both the delay to be over and the gate, if there is one, to be open.
    if (scheduled && Clock::now() >= scheduled->due &&
        (!scheduled->action.gate || scheduled->action.gate->is_open())) {
      // Copied out and cleared first, so that the action runs once.
      const Scheduled s = *scheduled;
      scheduled.reset();
      switch (s.action.kind) {
        case AckAction::Kind::checkpoint:
          send_ack(s.seq, true, policy.on_checkpoint_ack);
          break;
        case AckAction::Kind::hold:
          send_ack(s.seq, false);
          break;
        // The message stays pending, so the next sequenced message is logged as out of turn.
        case AckAction::Kind::never:
          break;
        case AckAction::Kind::drain:
          // The drain goes out before the connection is cut, so the client can learn its resume
          // point.
          send_drain();
          socket_.abort();
          log({.kind = LogEntry::Kind::closed, .detail = "drain"});
          return;
        case AckAction::Kind::abort:
          socket_.abort();
          log({.kind = LogEntry::Kind::closed, .detail = "abort"});
          return;
        case AckAction::Kind::close:
          socket_.send_close();
          socket_.abort();
          log({.kind = LogEntry::Kind::closed, .detail = "close frame"});
          return;
        case AckAction::Kind::error:
          send_error(s.action.error_code, s.action.error_action);
          socket_.abort();
          log({.kind = LogEntry::Kind::closed, .detail = "error response"});
          return;
      }
    }
    // The longest wait, which bounds how late the hook and the idle check get their turn.
    auto wait = milliseconds(50);
    if (scheduled && scheduled->action.gate && !scheduled->action.gate->is_open()) {
      wait = milliseconds(2);  // looks at the gate again soon
    } else if (scheduled) {
      // An action due in 20 ms waits 20, one due in 300 ms waits 50 and looks again, and one
      // overdue waits 0.
      wait = std::clamp(std::chrono::duration_cast<milliseconds>(scheduled->due - Clock::now()),
                        milliseconds(0), milliseconds(50));
    }
    auto envelope = receive(wait);
    if (!envelope) {
      // Tells a lost connection from a mere timeout, since receive returns nullopt for both.
      if (!socket_.is_open()) {
        log({.kind = LogEntry::Kind::closed, .detail = "client"});
        return;
      }
      // Counts from the last decoded envelope. Pings don't reset it, because receive handles them
      // itself.
      if (Clock::now() - last_frame > policy.idle_limit) {
        socket_.abort();
        log({.kind = LogEntry::Kind::closed, .detail = "idle"});
        return;
      }
      continue;
    }
    last_frame = Clock::now();
    if (policy.on_client_message) policy.on_client_message(*envelope);
    if (envelope->has_observation() || envelope->has_new_round()) {
      const bool is_new_round = envelope->has_new_round();
      const std::uint64_t seq =
          is_new_round ? envelope->new_round().seq() : envelope->observation().seq();
      log({.kind = LogEntry::Kind::sequenced,
           .seq = seq,
           .new_round = is_new_round,
           .payload = is_new_round ? std::string() : envelope->observation().payload()});
      // After an ack of 4 only 5 is in turn, and only when nothing is pending. A breach is logged
      // for the test to find, and the message is then handled as usual.
      if (seq != acked_seq_ + 1 || pending_seq_ != 0) {
        log({.kind = LogEntry::Kind::protocol_error,
             .seq = seq,
             .detail = "sequenced message out of turn after " + std::to_string(acked_seq_)});
      }
      pending_seq_ = seq;
      ++index;
      // The index counts the sequenced messages of this serve call from 1, whatever their sequence
      // numbers are.
      const AckAction action = policy.on_sequenced ? policy.on_sequenced(seq, index) : AckAction{};
      scheduled = Scheduled{action, seq, Clock::now() + action.delay};
    } else if (envelope->has_keepalive()) {
      log({.kind = LogEntry::Kind::keepalive});
    } else if (envelope->has_reauth()) {
      log({.kind = LogEntry::Kind::reauth, .token = envelope->reauth().token()});
      // The policy gets the correct answer to pass on or alter. When it returns nullopt the client
      // gets no reply at all.
      const pb::ReauthOk correct = correct_reauth_ok(envelope->reauth().token());
      std::optional<pb::ReauthOk> answer =
          policy.on_reauth ? policy.on_reauth(correct) : std::optional<pb::ReauthOk>(correct);
      if (answer) {
        pb::ServerEnvelope out;
        *out.mutable_reauth_ok() = *answer;
        log({.kind = LogEntry::Kind::reauth_ok});
        send(out);
      }
    } else if (envelope->has_hello()) {
      log({.kind = LogEntry::Kind::protocol_error, .detail = "second Hello"});
    }
  }
}

// A Hello that is missing, late, malformed or refused gets the same token error.
void NodeConnection::run_default() {
  if (!accept_hello()) {
    send_error(pb::ERROR_CODE_TOKEN_INVALID, 0);
    return;
  }
  send_ready();
  serve({});
}

// ---- FakeNode ---------------------------------------------------------------------------------

FakeNode::FakeNode(NodeCluster& cluster, std::string server_id, std::uint64_t instance_generation,
                   std::optional<TlsIdentity> tls)
    : cluster_(cluster),
      server_id_(std::move(server_id)),
      instance_generation_(instance_generation),
      default_script_([](NodeConnection& c) { c.run_default(); }) {
  // Started last, because the handler uses the other members and may be called from then on.
  server_ = std::make_unique<WsServer>([this](NodeSocket& s) { on_connection(s); }, std::move(tls));
}

// Stops the server while the members its handler uses still exist.
FakeNode::~FakeNode() { server_->stop(); }

std::string FakeNode::endpoint() const {
  return "wss://127.0.0.1:" + std::to_string(port()) + "/tracker/v1";
}

// Queued scripts serve one connection each, in the order given; after them the default script
// takes over again.
void FakeNode::script_next(ConnectionScript script) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(script));
}

void FakeNode::set_default_script(ConnectionScript script) {
  std::lock_guard lock(mutex_);
  default_script_ = std::move(script);
}

std::vector<UpgradeRequest> FakeNode::upgrade_requests() const {
  std::lock_guard lock(mutex_);
  return upgrades_;
}

// Counts the connections accepted so far, including those already closed.
int FakeNode::connections() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(upgrades_.size());
}

void FakeNode::on_connection(NodeSocket& socket) {
  ConnectionScript script;
  {
    // Held only while the script is picked. A script can run for long, and the other methods must
    // stay usable meanwhile.
    std::lock_guard lock(mutex_);
    upgrades_.push_back(socket.request());
    if (!queued_.empty()) {
      script = std::move(queued_.front());
      queued_.pop_front();
    } else {
      // Copied, so set_default_script can replace the stored one while this connection runs.
      script = default_script_;
    }
  }
  // Numbers run across the whole cluster, so log entries from different nodes can't share one.
  NodeConnection connection(*this, socket, cluster_.next_connection_number());
  connection.log({.kind = LogEntry::Kind::connected});
  script(connection);
}

// ---- NodeCluster ------------------------------------------------------------------------------

NodeCluster::NodeCluster(testing::FakeTracker& tracker) : tracker_(tracker) {}

NodeCluster::~NodeCluster() {
  // Stops all nodes before any member goes, because running scripts still use the log, the mutex
  // and the counters.
  for (auto& node : nodes_) node->stop();
}

FakeNode& NodeCluster::add_node(std::string server_id, std::uint64_t instance_generation,
                                std::optional<TlsIdentity> tls) {
  nodes_.push_back(
      std::make_unique<FakeNode>(*this, std::move(server_id), instance_generation, std::move(tls)));
  std::vector<testing::FakeTracker::Node> listed;
  for (const auto& node : nodes_) {
    listed.push_back({node->server_id(), node->endpoint(), node->instance_generation()});
  }
  // Replaces the tracker's whole list, also its built-in entries. The order is kept, so new
  // sessions are routed to the node added first.
  tracker_.set_nodes(std::move(listed));
  return *nodes_.back();
}

void NodeCluster::set_clock(std::function<Clock::time_point()> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

Clock::time_point NodeCluster::now() const {
  std::function<Clock::time_point()> clock;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the clock is called without the lock and may take locks of its own.
    clock = clock_;
  }
  return clock ? clock() : Clock::now();
}

std::vector<LogEntry> NodeCluster::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

bool NodeCluster::wait_for(const std::function<bool(const std::vector<LogEntry>&)>& pred,
                           milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with the lock held, so it must use the log it is given and not call the
  // cluster. On timeout the result is its last answer.
  return changed_.wait_for(lock, timeout, [&] { return pred(log_); });
}

void NodeCluster::set_observer(std::function<void(const LogEntry&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void NodeCluster::clear_log() {
  std::lock_guard lock(mutex_);
  // Clears the entries only: counters go on and used tokens stay used.
  log_.clear();
}

// Returns the issued record, or the reason for refusal as text. A lease token is passed over and
// so ends as unknown.
std::variant<testing::FakeTracker::Issued, std::string> NodeCluster::take_connect_token(
    const std::string& token, const std::string& server_id) {
  // Fetched before this object's lock is taken, so the two locks are not held together.
  const auto issued = tracker_.issued();
  std::lock_guard lock(mutex_);
  for (const auto& i : issued) {
    if (i.token != token || i.lease) continue;
    // Checked before the token is marked as used, so showing it to the wrong node doesn't spend
    // it.
    if (i.server_id != server_id) return std::string("token for another node");
    if (!used_tokens_.insert(token).second) return std::string("token used before");
    return i;
  }
  return std::string("unknown token");
}

// Unlike a connect token, a lease is not used up by the lookup and can be found again.
std::optional<testing::FakeTracker::Issued> NodeCluster::find_lease(
    const std::string& token) const {
  for (const auto& i : tracker_.issued()) {
    if (i.lease && i.token == token) return i;
  }
  return std::nullopt;
}

std::uint64_t NodeCluster::next_capsule_generation() {
  std::lock_guard lock(mutex_);
  return ++capsule_generation_;
}

int NodeCluster::next_connection_number() {
  std::lock_guard lock(mutex_);
  return ++connections_;
}

void NodeCluster::append(LogEntry entry) {
  std::lock_guard lock(mutex_);
  // Runs under the lock and before the entry is in the log. It must not call back into the
  // cluster, whose mutex is not recursive.
  if (observer_) observer_(entry);
  log_.push_back(std::move(entry));
  changed_.notify_all();
}

}  // namespace vantorel::fake_node
