#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_value.h"

namespace vantorel::protocol {
struct Profile;
struct AiRuleList;
}  // namespace vantorel::protocol

namespace vantorel::testing {

struct LoggedRequest;
struct Reply;

// The tracker endpoints of the fake API, with state: sessions with their generations, the nodes a
// route can name, every token handed out (for a fake node to check a Hello), outcome reports and
// reroutes. Requests repeated with the same "request_id" get the same answer. Thread-safe.
class FakeTracker {
 public:
  // Grant values that are the same for every session; tests set them from the registry and the
  // round's profile so that the client's grant check passes.
  struct GrantDefaults {
    std::uint32_t protocol_version = 1;
    std::uint32_t observation_encoding_version = 1;
    std::string client_profile_id;
    std::string runtime_profile_identity;
    std::string runtime_profile_release_identity;
    std::string runtime_profile_digest;
    std::string ai_profile_digest;
    bool ai_advice_enabled = false;
    std::int64_t refresh_after_seconds = 300;  // after server_time
    std::int64_t lifetime_seconds = 600;       // expires_at - server_time

    // Values that pass the client's grant check for this round (registry release and versions,
    // the profile's identity and digests, the AI flag set when rules are given).
    static GrantDefaults matching(const protocol::Profile& profile,
                                  const std::optional<protocol::AiRuleList>& rules);
  };

  struct Node {
    std::string server_id;
    std::string endpoint;  // e.g. "wss://127.0.0.1:<port>/tracker/v1"
    std::uint64_t instance_generation = 1;
  };

  struct Session {
    std::string sid;
    std::string server_id;
    std::uint64_t session_generation = 1;
    std::uint64_t connection_generation = 1;
    bool deleted = false;
    json::Value create_body;  // the decrypted create request
    // The grant values of this session, when the grant source gave them; else the defaults.
    std::optional<GrantDefaults> grant;
  };

  // A connect token (route) or renewed token (lease) as handed out.
  struct Issued {
    std::string sid;
    std::string server_id;
    std::string token;
    bool lease = false;
    std::uint64_t session_generation = 0;
    std::uint64_t connection_generation = 0;
    std::uint64_t server_instance_generation = 0;
    std::int64_t expires_at = 0;
    json::Value data;  // the whole reply data
  };

  FakeTracker();

  void set_grant_defaults(GrantDefaults defaults);
  void set_nodes(std::vector<Node> nodes);
  void set_restore_required(bool required);
  // Changes every minted reply's data before it is sent (to break one grant field, say).
  void set_mutator(std::function<void(json::Value& data)> mutate);
  // Grant values per session, from the decrypted create request (the game it names, the AI rules
  // it asks for), as a service that serves every game would mint them. Nothing: the defaults.
  // Called with the tracker's lock held: it must not call back into the tracker.
  void set_grant_source(
      std::function<std::optional<GrantDefaults>(const json::Value& create_body)> source);

  std::vector<Session> sessions() const;
  std::vector<Issued> issued() const;
  std::vector<std::pair<std::string, std::string>> outcomes() const;  // (phase, outcome)
  std::vector<std::pair<std::string, std::string>> reroutes() const;  // (exclude_server_id, reason)

  // Answers a tracker request, or nullopt when the path is not a tracker endpoint.
  std::optional<Reply> answer(const LoggedRequest& request);

 private:
  const GrantDefaults& grant_of(const Session& session) const;
  json::Value mint_grant(const Session& session, std::int64_t now) const;
  json::Value route_data(Session& session, const Node& node);
  const Node* node_named(const std::string& server_id) const;

  mutable std::mutex mutex_;
  GrantDefaults defaults_;
  std::vector<Node> nodes_;
  bool restore_required_ = false;
  std::function<void(json::Value&)> mutate_;
  std::function<std::optional<GrantDefaults>(const json::Value&)> grant_source_;
  std::vector<Session> sessions_;
  std::vector<Issued> issued_;
  std::vector<std::pair<std::string, std::string>> outcomes_;
  std::vector<std::pair<std::string, std::string>> reroutes_;
  std::map<std::string, json::Value> by_request_id_;
  std::uint64_t counter_ = 0;
};

}  // namespace vantorel::testing
