/*
 * Answers tracker requests from memory and records what it handed out. A request's path is split
 * into parts, a repeated request id is answered from a stored reply, and otherwise the session is
 * created or looked up and a new token is minted for it. Connect tokens and lease tokens share one
 * counter with the session ids, and both carry the same grant fields. State sits behind one mutex,
 * which answer holds while it works, so the private helpers rely on their caller's lock.
 */
#include "support/fake_api/fake_tracker.h"

#include <chrono>
#include <cstdio>

#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::testing {
namespace {

// Skips the first character, taken to be the leading slash, so "/tracker/v1/sessions" gives three
// parts. A trailing slash adds an empty last part, which changes the part count that answer tests.
// An empty path gives no parts.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    parts.emplace_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Puts the number in the last twelve hex digits, so 26 ends in "00000000001a". The 36 characters
// and the terminator fit the buffer.
std::string sid_text(std::uint64_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llx",
                static_cast<unsigned long long>(n));
  return text;
}

// Folds a body that is no object, a missing member and a member that is no string into the empty
// string, so callers can't tell these cases apart.
std::string text_member(const json::Value& body, std::string_view key) {
  if (!body.is_object()) return {};
  const json::Value* value = body.find(key);
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

}  // namespace

// One profile identity fills both the client and the runtime field, while the AI digest depends on
// the rules as well as the profile. The refresh and lifetime seconds keep their defaults.
FakeTracker::GrantDefaults FakeTracker::GrantDefaults::matching(
    const protocol::Profile& profile, const std::optional<protocol::AiRuleList>& rules) {
  const protocol::Registry& registry = protocol::registry();
  GrantDefaults defaults;
  defaults.protocol_version = registry.protocol.version;
  defaults.observation_encoding_version = registry.protocol.observation_encoding_version;
  defaults.client_profile_id = profile.identity;
  defaults.runtime_profile_identity = profile.identity;
  defaults.runtime_profile_release_identity = registry.release.identity;
  defaults.runtime_profile_digest = profile.expected_runtime_digest;
  defaults.ai_profile_digest = protocol::ai_profile_digest(registry, rules, profile);
  defaults.ai_advice_enabled = rules.has_value();
  return defaults;
}

FakeTracker::FakeTracker() {
  // Usable before set_nodes is called. With two entries, a reroute that excludes either one still
  // finds the other.
  nodes_ = {Node{"node-1", "wss://127.0.0.1:9/tracker/v1", 1},
            Node{"node-2", "wss://127.0.0.1:10/tracker/v1", 1}};
}

void FakeTracker::set_grant_defaults(GrantDefaults defaults) {
  std::lock_guard lock(mutex_);
  defaults_ = std::move(defaults);
}

void FakeTracker::set_nodes(std::vector<Node> nodes) {
  std::lock_guard lock(mutex_);
  nodes_ = std::move(nodes);
}

void FakeTracker::set_restore_required(bool required) {
  std::lock_guard lock(mutex_);
  restore_required_ = required;
}

void FakeTracker::set_mutator(std::function<void(json::Value&)> mutate) {
  std::lock_guard lock(mutex_);
  mutate_ = std::move(mutate);
}

void FakeTracker::set_grant_source(
    std::function<std::optional<GrantDefaults>(const json::Value&)> source) {
  std::lock_guard lock(mutex_);
  grant_source_ = std::move(source);
}

std::vector<FakeTracker::Session> FakeTracker::sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

std::vector<FakeTracker::Issued> FakeTracker::issued() const {
  std::lock_guard lock(mutex_);
  return issued_;
}

std::vector<std::pair<std::string, std::string>> FakeTracker::outcomes() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

std::vector<std::pair<std::string, std::string>> FakeTracker::reroutes() const {
  std::lock_guard lock(mutex_);
  return reroutes_;
}

// The pointer goes into nodes_, so it holds only while the caller keeps the lock, because
// set_nodes replaces the vector.
const FakeTracker::Node* FakeTracker::node_named(const std::string& server_id) const {
  for (const auto& node : nodes_) {
    if (node.server_id == server_id) return &node;
  }
  return nullptr;
}

// A session's own grant replaces the defaults as a whole; fields are not merged. Without one, the
// defaults are read at each mint, so a later set_grant_defaults also reaches existing sessions.
const FakeTracker::GrantDefaults& FakeTracker::grant_of(const Session& session) const {
  return session.grant ? *session.grant : defaults_;
}

// Times are whole seconds: with the default values and now at 1000, refresh_after is 1300 and
// expires_at is 1600.
json::Value FakeTracker::mint_grant(const Session& session, std::int64_t now) const {
  const GrantDefaults& values = grant_of(session);
  return json::Value::object({
      {"sid", session.sid},
      {"server_id", session.server_id},
      {"expires_at", now + values.lifetime_seconds},
      {"refresh_after", now + values.refresh_after_seconds},
      {"server_time", now},
      {"session_generation", session.session_generation},
      {"connection_generation", session.connection_generation},
      {"protocol_version", values.protocol_version},
      {"observation_encoding_version", values.observation_encoding_version},
      {"client_profile_id", values.client_profile_id},
      {"runtime_profile_identity", values.runtime_profile_identity},
      {"runtime_profile_release_identity", values.runtime_profile_release_identity},
      {"runtime_profile_digest", values.runtime_profile_digest},
      {"ai_profile_digest", values.ai_profile_digest},
      {"ai_advice_enabled", values.ai_advice_enabled},
  });
}

json::Value FakeTracker::route_data(Session& session, const Node& node) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // Must come before mint_grant, which copies the server id from the session into the grant.
  session.server_id = node.server_id;
  // For the first session of a new tracker the sid takes 1 and this token takes 2.
  const std::string token = "connect-token-" + std::to_string(++counter_);
  json::Value data = json::Value::object({
      {"server_instance_generation", node.instance_generation},
      {"endpoint", node.endpoint},
      {"connect_token", token},
      {"restore_required", restore_required_},
  });
  json::Value grant = mint_grant(session, now);
  for (auto& member : grant.members()) data.members().push_back(member);
  // Runs before the record is made, so Issued::data shows the changed reply, while the record's
  // own token, generations and expiry keep the values from before the change.
  if (mutate_) mutate_(data);
  issued_.push_back(Issued{session.sid, session.server_id, token, false, session.session_generation,
                           session.connection_generation, node.instance_generation,
                           now + grant_of(session).lifetime_seconds, data});
  return data;
}

std::optional<Reply> FakeTracker::answer(const LoggedRequest& request) {
  const auto parts = split_path(request.path);
  if (parts.size() < 2 || parts[0] != "tracker" || parts[1] != "v1") return std::nullopt;
  const json::Value body = request.json_body();
  // Held to the end, also while the grant source and the mutator run. The mutex is not recursive,
  // so neither may call a locking method of the tracker.
  std::lock_guard lock(mutex_);

  if (parts.size() == 3 && parts[2] == "connection-outcomes" && request.method == "POST") {
    outcomes_.emplace_back(text_member(body, "phase"), text_member(body, "outcome"));
    return Reply::ok();
  }
  if (parts.size() < 3 || parts[2] != "sessions") return std::nullopt;

  const std::string request_id = text_member(body, "request_id");
  // Comes before the session lookup, so a repeat is answered even after its session was deleted,
  // and it neither mints a token nor raises a generation. The ids of all operations share one map.
  if (!request_id.empty()) {
    if (auto found = by_request_id_.find(request_id); found != by_request_id_.end()) {
      return Reply::ok(found->second);
    }
  }
  // Only successful replies with data pass through here. Error envelopes are not stored, so a
  // retry with the same id is worked out afresh.
  auto remember = [&](json::Value data) {
    if (!request_id.empty()) by_request_id_[request_id] = data;
    return Reply::ok(std::move(data));
  };

  if (parts.size() == 3 && request.method == "POST") {
    if (nodes_.empty()) return Reply::envelope(10007, "没有可用节点");
    Session session;
    session.sid = sid_text(++counter_);
    session.create_body = body;
    if (grant_source_) session.grant = grant_source_(body);
    // Stored first, because route_data writes the chosen server id into the session it is given,
    // and that must be the stored one.
    sessions_.push_back(session);
    return remember(route_data(sessions_.back(), nodes_.front()));
  }

  Session* session = nullptr;
  if (parts.size() >= 4) {
    for (auto& s : sessions_) {
      // Deleted sessions stay in the list for sessions() to show but match no request, so a second
      // DELETE gets the 404 below.
      if (s.sid == parts[3] && !s.deleted) session = &s;
    }
  }
  if (session == nullptr) return Reply::envelope(1006, "会话不存在", {}, 404);

  if (parts.size() == 4 && request.method == "DELETE") {
    session->deleted = true;
    return Reply::ok();
  }
  if (parts.size() != 5 || request.method != "POST") return std::nullopt;
  const std::string& operation = parts[4];
  if (operation == "connect-token") {
    // Looked up before the generation is raised, so a failed request leaves the session as it was.
    const Node* node = node_named(session->server_id);
    if (node == nullptr) return Reply::envelope(10007, "节点不可用");
    // Raised before minting, so the first renewed connect token already carries generation 2.
    ++session->connection_generation;
    return remember(route_data(*session, *node));
  }
  if (operation == "reroute") {
    const std::string exclude = text_member(body, "exclude_server_id");
    // Recorded before a node is chosen, so a reroute that finds no other node is listed too.
    reroutes_.emplace_back(exclude, text_member(body, "reason"));
    const Node* chosen = nullptr;
    for (const auto& node : nodes_) {
      // Compares with the id named in the request, not with the session's present node. The first
      // other node in list order wins.
      if (node.server_id != exclude) {
        chosen = &node;
        break;
      }
    }
    if (chosen == nullptr) return Reply::envelope(10007, "没有其他节点");
    ++session->connection_generation;
    return remember(route_data(*session, *chosen));
  }
  // Renews the lease on the present connection: the connection generation stays, no node is looked
  // up, and the record gets instance generation 0 and the lease flag, which keeps it apart from
  // connect tokens.
  if (operation == "reauth-token") {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::string token = "lease-token-" + std::to_string(++counter_);
    json::Value data = json::Value::object({{"token", token}});
    json::Value grant = mint_grant(*session, now);
    for (auto& member : grant.members()) data.members().push_back(member);
    if (mutate_) mutate_(data);
    issued_.push_back(Issued{session->sid, session->server_id, token, true,
                             session->session_generation, session->connection_generation, 0,
                             now + grant_of(*session).lifetime_seconds, data});
    return remember(std::move(data));
  }
  return std::nullopt;
}

}  // namespace vantorel::testing
