/*
 * Reads grants, routes and leases from reply data and checks them before use. Reading only proves
 * that the fields are present and fit; `validate` then compares a grant with the local registry,
 * profile and rules, and checks its times. A route's endpoint is checked separately, against the
 * API origin. Callers therefore need both checks before connecting to a node.
 */
#include "control/grant.h"

#include <cctype>

#include "base/json_reader.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"

namespace vantorel::control {

Result<void> read_json(const json::Value& v, Grant& out) {
  return json::RecordReader("Grant")
      .required("sid", out.sid)
      .required("server_id", out.server_id)
      .required("expires_at", out.expires_at)
      .required("refresh_after", out.refresh_after)
      .required("server_time", out.server_time)
      .required("session_generation", out.session_generation)
      .required("connection_generation", out.connection_generation)
      .required("protocol_version", out.protocol_version)
      .required("observation_encoding_version", out.observation_encoding_version)
      .required("client_profile_id", out.client_profile_id)
      .required("runtime_profile_identity", out.runtime_profile_identity)
      .required("runtime_profile_release_identity", out.runtime_profile_release_identity)
      .required("runtime_profile_digest", out.runtime_profile_digest)
      .required("ai_profile_digest", out.ai_profile_digest)
      .required("ai_advice_enabled", out.ai_advice_enabled)
      .read(v);
}

// The grant's fields lie beside the route's own in the same object, not in a nested one, so
// `flatten` reads them from there.
Result<void> read_json(const json::Value& v, Route& out) {
  return json::RecordReader("Route")
      .required("server_instance_generation", out.server_instance_generation)
      .required("endpoint", out.endpoint)
      .required("connect_token", out.connect_token)
      .required("restore_required", out.restore_required)
      .flatten(out.grant)
      .read(v);
}

Result<void> read_json(const json::Value& v, Lease& out) {
  return json::RecordReader("Lease").required("token", out.token).flatten(out.grant).read(v);
}

Result<Grant> Grant::deserialize(const json::Value& data) { return json::read<Grant>(data); }
Result<Route> Route::deserialize(const json::Value& data) { return json::read<Route>(data); }
Result<Lease> Lease::deserialize(const json::Value& data) { return json::read<Lease>(data); }

namespace {

bool all_hex(std::string_view text) {
  // `isxdigit` is undefined for negative values, so the bytes are taken as unsigned.
  for (unsigned char c : text) {
    if (!std::isxdigit(c)) return false;
  }
  return true;
}

// Matches groups of 8, 4, 4, 4 and 12 hex digits, which puts the hyphens at indexes 8, 13, 18 and
// 23.
bool is_hyphenated(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Accepts 32 bare digits, the 36-character hyphenated form, and that form in braces or after the
// URN prefix. Version and variant digits are not checked.
bool is_uuid_text(std::string_view text) {
  if (text.size() == 32) return all_hex(text);
  // 38 is the hyphenated form plus two braces; checking the size first also keeps `front` and
  // `back` off an empty text.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    return is_hyphenated(text.substr(1, 36));
  }
  // The URN prefix is taken as written in lower case; only the digits may be of either case.
  if (text.starts_with("urn:uuid:")) return is_hyphenated(text.substr(9));
  return is_hyphenated(text);
}

Result<void> Grant::validate(const protocol::Profile& profile,
                             const std::optional<protocol::AiRuleList>& rules) const {
  return validate(protocol::registry(), profile, rules);
}

Result<void> Grant::validate(const protocol::Registry& registry, const protocol::Profile& profile,
                             const std::optional<protocol::AiRuleList>& rules) const {
  // Both generations start above zero in a valid grant, so a 0 is refused along with an empty
  // server id.
  if (!is_uuid_text(sid) || server_id.empty() || session_generation == 0 ||
      connection_generation == 0) {
    return fail("记牌服务返回了无效会话");
  }
  // Checked before the wider comparison so that a differing rule table is reported with both
  // identities instead of the general message below.
  if (runtime_profile_release_identity != registry.release.identity) {
    return fail("桌面版与记牌服务的规则表不兼容（服务端 " + runtime_profile_release_identity +
                "，客户端需要 " + registry.release.identity + "）");
  }
  // Everything here must match exactly. Without local rules, a grant that enables advice is
  // refused; with rules, advice may be on or off. The digest is recomputed from the same registry,
  // rules and profile, so a grant made for other rules fails too.
  const bool compatible =
      protocol_version == registry.protocol.version &&
      observation_encoding_version == registry.protocol.observation_encoding_version &&
      client_profile_id == profile.identity && runtime_profile_identity == profile.identity &&
      runtime_profile_digest == profile.expected_runtime_digest &&
      (rules.has_value() || !ai_advice_enabled) &&
      ai_profile_digest == protocol::ai_profile_digest(registry, rules, profile);
  if (!compatible) return fail("节点玩法或协议与当前客户端不兼容");
  // The ordering checks come first, so the difference below cannot overflow.
  if (!(server_time > 0 && refresh_after >= server_time && expires_at > refresh_after &&
        expires_at - server_time <= 600)) {
    return fail("记牌凭证有效期异常");
  }
  return {};
}

// Returns the address to connect to, which can differ from the given text in scheme and port.
Result<Url> validate_node_endpoint(const Url& api_origin, std::string_view endpoint) {
  auto parsed = parse_url(endpoint);
  if (!parsed) return fail(std::move(parsed.error()));
  Url url = std::move(*parsed);
  // The path must match exactly, so even a trailing slash is refused, as are credentials, a query
  // or a fragment.
  if (url.host.empty() || url.has_user || url.has_password || url.query || url.has_fragment ||
      url.scheme != "wss" || url.path != "/tracker/v1") {
    return fail("节点地址无效");
  }
  // Plain ws needs an http API origin and loopback hosts on both sides; otherwise the endpoint
  // stays wss.
  if (api_origin.scheme == "http" && is_loopback_host(api_origin) && is_loopback_host(url)) {
    url.scheme = "ws";
    if (url.port == 80) url.port.reset();
  }
  return url;
}

}  // namespace vantorel::control
