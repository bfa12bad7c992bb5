/*
 * Runs the scripted side of a fake node: it decides how each connection is accepted, acknowledged,
 * advised and ended, and writes the node's events to the log. run_connection registers a Live for
 * its thread, performs the handshake and then serves frames through policy callbacks. Control
 * calls change the shared settings under mutex_ or queue commands on a Live, which its own thread
 * carries out in between_frames. A checkpoint ack records a decision and marks advice as due, and
 * between_frames then sends it. The two kinds of mutex are never held together.
 */
#include "support/fake_services/node_service.h"

#include <charconv>

#include "base/base64.h"
#include "support/fake_services/node_messages.h"
#include "support/fake_services/observation_summary.h"

namespace vantorel::fake_services {

namespace {

using fake_node::AckAction;
using fake_node::LogEntry;
using fake_node::NodeConnection;

json::Value counts_json(const KindCounts& counts) {
  json::Value out = json::Value::array();
  for (std::uint32_t n : counts) out.push_back(n);
  return out;
}

// Describes the Hello for the log. "ai_rules" is null when the client sent none, which keeps that
// apart from rules sent with enabled set to false.
json::Value hello_details(const pb::Hello& hello) {
  const auto& p = hello.runtime_profile();
  json::Value card_counts = json::Value::array();
  for (std::uint32_t n : p.card_counts()) card_counts.push_back(n);
  json::Value out = json::Value::object({
      {"protocol_version", hello.protocol_version()},
      {"observation_encoding_version", hello.observation_encoding_version()},
      {"client_profile_id", hello.client_profile_id()},
      {"runtime_profile_digest", hello.runtime_profile_digest()},
      {"profile", json::Value::object({{"game_code", p.game_code()},
                                       {"variant_code", p.variant_code()},
                                       {"player_count", p.player_count()},
                                       {"hand_count", p.hand_count()},
                                       {"bottom_count", p.bottom_count()},
                                       {"card_counts", std::move(card_counts)}})},
  });
  if (hello.has_ai_rules()) {
    const auto& rules = hello.ai_rules();
    json::Value ai = json::Value::object({{"enabled", rules.enabled()}});
    const google::protobuf::Message* flags = nullptr;
    if (rules.has_dou_dizhu()) {
      ai.set("rules_kind", "dou_dizhu");
      flags = &rules.dou_dizhu();
    }
    if (rules.has_pao_de_kuai()) {
      ai.set("rules_kind", "pao_de_kuai");
      flags = &rules.pao_de_kuai();
    }
    if (flags != nullptr) {
      // Every switch by its field name, in the schema's order.
      json::Value switches = json::Value::object();
      const auto* descriptor = flags->GetDescriptor();
      const auto* reflection = flags->GetReflection();
      // GetBool is a fatal error on a field that is not a singular bool, so this loop relies on
      // the rule messages holding nothing but bool switches.
      for (int i = 0; i < descriptor->field_count(); ++i) {
        const auto* field = descriptor->field(i);
        switches.set(field->name(), reflection->GetBool(*flags, field));
      }
      ai.set("switches", std::move(switches));
    }
    out.set("ai_rules", std::move(ai));
  } else {
    out.set("ai_rules", nullptr);
  }
  return out;
}

// The delay is set for every mode. A mode not named here keeps AckAction's default kind, and the
// code and action are copied only for "error".
AckAction action_of(const AckConfig& ack) {
  using Kind = AckAction::Kind;
  AckAction action;
  action.delay = std::chrono::milliseconds(ack.delay_ms);
  if (ack.mode == "hold") action.kind = Kind::hold;
  if (ack.mode == "never") action.kind = Kind::never;
  if (ack.mode == "drain") action.kind = Kind::drain;
  if (ack.mode == "abort") action.kind = Kind::abort;
  if (ack.mode == "close") action.kind = Kind::close;
  if (ack.mode == "error") {
    action.kind = Kind::error;
    action.error_code = ack.code;
    action.error_action = ack.action;
  }
  return action;
}

}  // namespace

// One connection's state. Its commands are queued by the control thread; everything else is
// touched by the connection's own thread only.
struct NodeService::Live {
  NodeConnection* connection = nullptr;
  std::string server_id;
  int number = 0;

  // Guards commands only; the fields below need no lock because the connection's own thread is
  // their sole user.
  std::mutex mutex;
  std::deque<Command> commands;

  KindCounts deck{};
  // Histogram of the latest observation; empty before the first one and after a new round.
  std::optional<KindCounts> seen;
  // Counts sent with the latest checkpoint ack, kept so that observe can log them.
  std::optional<KindCounts> last_remaining;
  bool ai_enabled = false;
  // The decision the last checkpoint referred to, and whether its advice is still to be sent.
  std::optional<std::string> decision;
  // Compared with the connection's current revision before advice is sent again, so that a
  // decision the game has moved past is not advised.
  std::uint64_t decision_revision = 0;
  bool advice_due = false;
};

namespace {
// The connection whose thread this is, so that log lines of its entries can say more than the
// entry holds (the Hello's profile, the snapshot sent with an Ack).
thread_local NodeService::Live* t_live = nullptr;
}  // namespace

NodeService::NodeService(NodesConfig config, EventLog& log)
    : log_(log), config_(std::move(config)) {}

NodeService::~NodeService() = default;

// Turns one log entry into a flat JSON record. The entry's own data comes first, and for a hello
// or a checkpoint ack more is added from the Live of the calling thread.
void NodeService::observe(const LogEntry& e) {
  using Kind = LogEntry::Kind;
  json::Value f = json::Value::object({{"server_id", e.server_id}, {"connection", e.connection}});
  // t_live is set only while run_connection is active on this thread. Comparing numbers as well
  // keeps one connection's details out of another's entry.
  const bool own = t_live != nullptr && t_live->number == e.connection;
  std::string_view event = "note";
  switch (e.kind) {
    case Kind::connected:
      event = "connected";
      break;
    case Kind::hello: {
      event = "hello";
      f.set("token", e.token);
      if (e.resume_capsule_seq) {
        json::Value seqs = json::Value::array();
        for (auto s : e.resume_seqs) seqs.push_back(s);
        f.set("resume", json::Value::object({{"capsule_seq", *e.resume_capsule_seq},
                                             {"records", std::move(seqs)}}));
      } else {
        f.set("resume", nullptr);
      }
      if (own && t_live->connection != nullptr) {
        json::Value details = hello_details(t_live->connection->hello());
        // The members are moved in one by one so that the details sit at the top level of the
        // record instead of in a nested object.
        for (auto& member : details.members()) f.members().push_back(std::move(member));
      }
      break;
    }
    case Kind::hello_refused:
      event = "hello_refused";
      f.set("token", e.token);
      break;
    case Kind::ready:
      event = "ready";
      f.set("ack_seq", e.seq);
      break;
    case Kind::sequenced:
      f.set("seq", e.seq);
      if (e.new_round) {
        event = "new_round";
      } else {
        event = "observation";
        json::Value summary = to_json(summarize_observation(e.payload));
        for (auto& member : summary.members()) f.members().push_back(std::move(member));
        f.set("payload", base64::encode(e.payload));
      }
      break;
    case Kind::ack:
      event = "ack";
      f.set("seq", e.seq);
      f.set("checkpoint", e.checkpoint);
      // last_remaining outlives the ack it was made for, so the checkpoint test keeps old counts
      // off plain acks.
      if (e.checkpoint && own && t_live->last_remaining) {
        f.set("remaining", counts_json(*t_live->last_remaining));
      }
      break;
    case Kind::keepalive:
      event = "keepalive";
      break;
    case Kind::reauth:
      event = "reauth";
      f.set("token", e.token);
      break;
    case Kind::reauth_ok:
      event = "reauth_ok";
      break;
    case Kind::drain:
      event = "drain";
      f.set("checkpoint_seq", e.seq);
      break;
    case Kind::error_response: {
      event = "error_response";
      std::int64_t code = 0;
      // The detail of an error response carries the code as text. If it does not start with a
      // number, code stays 0.
      std::from_chars(e.detail.data(), e.detail.data() + e.detail.size(), code);
      f.set("code", code);
      break;
    }
    case Kind::latency_report:
      event = "latency_report";
      f.set("seq", e.seq);
      f.set("rtt_ms", e.rtt_ms);
      break;
    case Kind::protocol_error:
      event = "protocol_error";
      f.set("seq", e.seq);
      break;
    case Kind::closed:
      event = "closed";
      break;
    case Kind::note:
      event = "note";
      break;
  }
  // An error response has already had its detail logged as "code", so it is left out here.
  if (!e.detail.empty() && e.kind != Kind::error_response) f.set("detail", e.detail);
  log_.write("node", event, f);
}

// Takes the oldest queued refusal. The output arguments are written only when the result is true.
bool NodeService::take_refusal(std::int32_t& code, std::uint32_t& action) {
  std::lock_guard lock(mutex_);
  if (refusals_.empty()) return false;
  std::tie(code, action) = refusals_.front();
  refusals_.pop_front();
  return true;
}

AckAction NodeService::next_ack_action() {
  std::lock_guard lock(mutex_);
  // A one-time action comes before the standing one. It is read and cleared under the same lock,
  // so with several connections running exactly one of them gets it.
  if (once_) {
    const AckConfig once = *once_;
    once_.reset();
    return action_of(once);
  }
  return action_of(config_.ack);
}

// Lives as long as the connection: register, handshake, set up the policy, then serve. The early
// returns send an error, abort the socket and log the close themselves.
void NodeService::run_connection(NodeConnection& c) {
  // Shared because command() copies these pointers and uses them after releasing mutex_, when this
  // connection may already have left the map.
  auto live = std::make_shared<Live>();
  live->connection = &c;
  live->server_id = c.node().server_id();
  live->number = c.number();
  {
    // Registration comes before the handshake, so a command given meanwhile is queued and runs at
    // the first between_frames.
    std::lock_guard lock(mutex_);
    live_[live->number] = live;
  }
  t_live = live.get();
  // Undoes the registration on every way out. It is declared after live and so destroyed first,
  // which clears t_live before this function lets go of the object it points to.
  struct Leave {
    NodeService& service;
    int number;
    ~Leave() {
      t_live = nullptr;
      std::lock_guard lock(service.mutex_);
      service.live_.erase(number);
    }
  } leave{*this, live->number};

  std::int32_t code = 0;
  std::uint32_t action = 0;
  // A queued refusal is used up by the next connection to get here. The result of accept_hello is
  // ignored because the scripted error is sent either way.
  if (take_refusal(code, action)) {
    c.accept_hello();
    c.send_error(code, action);
    c.socket().abort();
    c.log({.kind = LogEntry::Kind::closed, .detail = "refused"});
    return;
  }
  if (!c.accept_hello()) {
    c.send_error(pb::ERROR_CODE_TOKEN_INVALID, 0);
    c.socket().abort();
    c.log({.kind = LogEntry::Kind::closed, .detail = "hello refused"});
    return;
  }
  live->deck = deck_of(c.hello());
  const json::Value* granted = c.grant().data.find("ai_advice_enabled");
  // Advice needs both sides: the Hello must carry enabled AI rules and the grant must hold a true
  // bool. A missing or differently typed grant value counts as no.
  live->ai_enabled = c.hello().has_ai_rules() && c.hello().ai_rules().enabled() &&
                     granted != nullptr && granted->is_bool() && granted->as_bool();
  c.send_ready();

  fake_node::ServePolicy policy;
  std::uint32_t idle_ms = 0;
  {
    std::lock_guard lock(mutex_);
    idle_ms = config_.idle_limit_ms;
  }
  policy.idle_limit = std::chrono::milliseconds(idle_ms);
  // Asked again for each sequenced message, so a changed ack setting also reaches connections that
  // are already open.
  policy.on_sequenced = [this](std::uint64_t, int) { return next_ack_action(); };
  // The callbacks hold references to this function's locals, so the policy must not be used after
  // it returns.
  policy.on_client_message = [&live](const pb::ClientEnvelope& message) {
    if (message.has_observation()) {
      live->seen = summarize_observation(message.observation().payload()).histogram;
    } else if (message.has_new_round()) {
      // With no histogram, "deck_minus_seen" starts again from the full deck.
      live->seen.reset();
    }
  };
  policy.on_checkpoint_ack = [this, &live, &c](pb::Ack& ack) {
    SnapshotConfig snapshot;
    json::Value advice;
    {
      // Both settings are copied under one lock, so they belong together and the messages can be
      // built without holding it.
      std::lock_guard lock(mutex_);
      snapshot = config_.snapshot;
      advice = config_.advice;
    }
    *ack.mutable_snapshot() = build_snapshot(snapshot, live->deck, live->seen);
    live->last_remaining = remaining_of(ack.snapshot());
    // The old decision is forgotten before the early returns. Otherwise a checkpoint without
    // advice would leave it for a later advise command to pick up.
    live->decision.reset();
    live->advice_due = false;
    if (!live->ai_enabled || advice.is_null()) return;
    auto operation = advice_operation(advice);
    // With an unusable operation the ack goes out without a decision reference. Errors in the
    // other advice fields show up only in send_advice, after the reference has been made.
    if (!operation) return;
    const std::string key = decision_key(c.grant().sid, ack.revision());
    auto* ref = ack.mutable_ai_advice();
    // The key and revision put in the ack are the ones saved below, so the later update can be
    // matched to this reference.
    ref->set_decision_key(key);
    ref->set_source_revision(ack.revision());
    ref->set_operation(*operation);
    live->decision = key;
    live->decision_revision = ack.revision();
    live->advice_due = true;
  };
  policy.between_frames = [this, &live](NodeConnection& connection) {
    return between_frames(*live, connection);
  };
  c.serve(policy);
}

// Runs the queued commands in order, then sends advice that is due. False means that the
// connection has been aborted and serving must end.
bool NodeService::between_frames(Live& live, NodeConnection& c) {
  std::deque<Command> commands;
  {
    std::lock_guard lock(live.mutex);
    // Swapping empties the queue in one step, so the control thread is not blocked while frames
    // are sent.
    commands.swap(live.commands);
  }
  for (Command command : commands) {
    switch (command) {
      case Command::drop:
        c.socket().abort();
        c.log({.kind = LogEntry::Kind::closed, .detail = "dropped"});
        // Commands queued behind a drop or drain are discarded with the local copy.
        return false;
      case Command::drain:
        c.send_drain();
        c.socket().abort();
        c.log({.kind = LogEntry::Kind::closed, .detail = "drain"});
        return false;
      case Command::advise:
        // Advice is repeated only for the current decision: with a decision from revision 7 and
        // the connection at 8, the command does nothing.
        if (live.decision && live.decision_revision == c.revision()) live.advice_due = true;
        break;
    }
  }
  // Checked once after the loop, so several advise commands in one batch lead to a single update
  // with the newest setting.
  if (live.advice_due) send_advice(live, c);
  return true;
}

void NodeService::send_advice(Live& live, NodeConnection& c) {
  // Cleared before anything can fail, so a null or refused setting is not tried again between
  // later frames. The next checkpoint or advise command sets it again.
  live.advice_due = false;
  if (!live.decision) return;
  json::Value advice;
  {
    std::lock_guard lock(mutex_);
    advice = config_.advice;
  }
  json::Value f = json::Value::object({{"server_id", live.server_id},
                                       {"connection", live.number},
                                       {"revision", live.decision_revision}});
  // The setting may have become null since the checkpoint announced the decision; in that case
  // nothing is sent or logged.
  if (advice.is_null()) return;
  auto update =
      build_advice(advice, c.grant().session_generation, live.decision_revision, *live.decision);
  // A bad setting is reported in the log and the connection carries on.
  if (!update) {
    f.set("error", update.error().full_text());
    log_.write("node", "advice_refused", f);
    return;
  }
  pb::ServerEnvelope envelope;
  *envelope.mutable_ai_recommendation_update() = *update;
  f.set("advice", advice);
  log_.write("node", "advice", f);
  c.send(envelope);
}

// An empty server_id selects every live connection. The result counts connections the command was
// queued for, not those that have acted on it.
int NodeService::command(const std::string& server_id, Command command) {
  std::vector<std::shared_ptr<Live>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [number, live] : live_) {
      if (server_id.empty() || live->server_id == server_id) targets.push_back(live);
    }
  }
  for (const auto& live : targets) {
    // mutex_ is already released here, so a thread working on its own queue does not hold up the
    // whole service.
    std::lock_guard lock(live->mutex);
    live->commands.push_back(command);
  }
  return static_cast<int>(targets.size());
}

int NodeService::drop(const std::string& server_id) { return command(server_id, Command::drop); }

int NodeService::drain(const std::string& server_id) { return command(server_id, Command::drain); }

// Queues one entry per connection to refuse, so a count of 3 affects the next three and later ones
// are accepted as usual. Further calls add to the end.
void NodeService::refuse(std::uint32_t count, std::int32_t code, std::uint32_t action) {
  std::lock_guard lock(mutex_);
  for (std::uint32_t i = 0; i < count; ++i) refusals_.emplace_back(code, action);
}

void NodeService::set_ack(AckConfig ack) {
  std::lock_guard lock(mutex_);
  // A one-time action leaves the standing setting alone, and replaces an earlier one-time action
  // that has not been used yet.
  if (ack.once) {
    once_ = ack;
  } else {
    config_.ack = ack;
  }
}

void NodeService::set_snapshot(SnapshotConfig snapshot) {
  // Open connections pick this up at their next checkpoint ack.
  std::lock_guard lock(mutex_);
  config_.snapshot = std::move(snapshot);
}

int NodeService::set_advice(json::Value advice) {
  {
    std::lock_guard lock(mutex_);
    config_.advice = std::move(advice);
  }
  // The lock above has to end first, because command() takes mutex_ again and a std::mutex cannot
  // be locked twice by one thread. Storing the setting before queueing lets woken connections read
  // the new advice. The count includes connections without a current decision, which send nothing.
  return command("", Command::advise);
}

}  // namespace vantorel::fake_services
