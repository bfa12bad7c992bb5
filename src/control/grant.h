#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_value.h"
#include "control/url.h"

namespace vantorel::protocol {
struct Profile;
struct Registry;
struct AiRuleList;
}  // namespace vantorel::protocol

namespace vantorel::control {

// What the tracking service grants for one connection to a node.
struct Grant {
  std::string sid;
  std::string server_id;
  std::int64_t expires_at = 0;
  std::int64_t refresh_after = 0;
  std::int64_t server_time = 0;
  std::uint64_t session_generation = 0;
  std::uint64_t connection_generation = 0;
  std::uint32_t protocol_version = 0;
  std::uint32_t observation_encoding_version = 0;
  std::string client_profile_id;
  std::string runtime_profile_identity;
  std::string runtime_profile_release_identity;
  std::string runtime_profile_digest;
  std::string ai_profile_digest;
  bool ai_advice_enabled = false;

  // The grant's fifteen keys, read from the members an enclosing record left over.
  static Result<Grant> deserialize(const json::Value& data);

  // Checks identity, registry release, compatibility with the round, and times, in this order.
  [[nodiscard]] Result<void> validate(const protocol::Profile& profile,
                                      const std::optional<protocol::AiRuleList>& rules) const;
  [[nodiscard]] Result<void> validate(const protocol::Registry& registry,
                                      const protocol::Profile& profile,
                                      const std::optional<protocol::AiRuleList>& rules) const;

  friend bool operator==(const Grant&, const Grant&) = default;
};

// The reply to creating a session, to a connect-token request and to a reroute.
struct Route {
  std::uint64_t server_instance_generation = 0;
  std::string endpoint;
  std::string connect_token;
  bool restore_required = false;
  Grant grant;

  static Result<Route> deserialize(const json::Value& data);
  friend bool operator==(const Route&, const Route&) = default;
};

// The reply to a reauth-token request.
struct Lease {
  std::string token;
  Grant grant;

  static Result<Lease> deserialize(const json::Value& data);
  friend bool operator==(const Lease&, const Lease&) = default;
};

Result<void> read_json(const json::Value& v, Grant& out);
Result<void> read_json(const json::Value& v, Route& out);
Result<void> read_json(const json::Value& v, Lease& out);

// 32 hexadecimal digits, the hyphenated 8-4-4-4-12 form, that form in braces, or behind
// "urn:uuid:" (that prefix in lower case); hexadecimal digits of either case.
bool is_uuid_text(std::string_view text);

// Checks the node's WebSocket address (wss, path /tracker/v1, nothing else) and turns it into ws
// when the API itself is a loopback http origin and the node is on loopback too.
Result<Url> validate_node_endpoint(const Url& api_origin, std::string_view endpoint);

}  // namespace vantorel::control
