/*
 * Makes the tracking node's HTTP calls: create a session, get or renew its tokens, reroute it,
 * delete it and report how a connection went. Calls that return a route or a lease go through
 * post_twice, which may retry once and pairs the record with the time its attempt began; deletion
 * and the outcome report are sent once. Paths are joined to tracker_base(), which depends on an
 * override taken from the service info, so create_session refreshes that override before posting.
 * Session ids are checked as UUIDs before they become part of a path.
 */
#include <openssl/rand.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>

#include "base/runtime.h"
#include "control/api_client.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"

namespace vantorel::control {

namespace asio = boost::asio;

namespace {

// A random (version 4) UUID, lower-case and hyphenated.
std::string new_request_id() {
  std::array<unsigned char, 16> bytes{};
  // Aborts rather than go on with the zeroed bytes, which would give different requests the same
  // id.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) std::abort();
  // The high nibble of byte 6 holds the version and the top two bits of byte 8 the variant: 0xab
  // becomes 0x4b here, and 0xff becomes 0xbf on the next line.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}

// Decodes one UTF-8 code point at `at`; returns its length, 0 when malformed.
std::size_t code_point_at(std::string_view text, std::size_t at, std::uint32_t& point) {
  // Precondition: `at` lies inside the text. The trimming loops ensure it by running only while
  // their text is not empty.
  const auto c = static_cast<unsigned char>(text[at]);
  std::size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : 4;
  if (at + length > text.size()) return 0;
  point = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    // Each further byte adds its low six bits: E3 80 80 starts as 0x3, becomes 0xc0 and then
    // 0x3000, the ideographic space.
    point = (point << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3f);
  }
  return length;
}

bool is_unicode_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    std::uint32_t point = 0;
    const std::size_t length = code_point_at(text, 0, point);
    if (length == 0 || !is_unicode_space(point)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Step back to the start of the last code point.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    std::uint32_t point = 0;
    const std::size_t length = code_point_at(text, start, point);
    // The code point has to end exactly where the text ends. For "a" followed by E3 80 80, start
    // is 1 and length 3, which meets the size of 4, so the space goes and "a" stays.
    if (length == 0 || start + length != text.size() || !is_unicode_space(point)) break;
    text.remove_suffix(length);
  }
  return text;
}

ApiError invalid_session() { return ApiError::other(Error("无效会话")); }

// Takes everything by value, so the coroutine frame owns the client and the strings until the
// detached report ends.
asio::awaitable<void> report_with_own_client(ApiClient client, std::string session_id,
                                             std::string phase, std::string outcome) {
  co_await client.report_connection_outcome(std::move(session_id), std::move(phase),
                                            std::move(outcome));
}

}  // namespace

json::Value rule_flags_object(const protocol::AiRuleList& rules) {
  json::Value flags = json::Value::object();
  for (const auto& [field, enabled] : rules.rules) flags.members().emplace_back(field, enabled);
  return flags;
}

// Without rules the object is {"requested": false}; with rules it is true, and the flags follow
// under the key named by rules_kind.
json::Value ai_advice_object(const std::optional<protocol::AiRuleList>& rules) {
  json::Value advice = json::Value::object({{"requested", rules.has_value()}});
  if (rules) advice.members().emplace_back(rules->rules_kind, rule_flags_object(*rules));
  return advice;
}

// Accepts a bare https origin and nothing more; nullopt stands for both absent and unusable.
// Trailing slashes go first, so "///" is already empty before parsing, while a URL with a path
// such as /v1/ loses its last slash and is still refused for the path.
std::optional<Url> tracker_override_from(const std::optional<std::string>& advertised) {
  if (!advertised) return std::nullopt;
  std::string_view text = trim_unicode_space(*advertised);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  if (url->scheme != "https" || url->host.empty() || url->has_user || url->has_password ||
      url->query || url->has_fragment || url->path != "/") {
    return std::nullopt;
  }
  return std::move(*url);
}

json::Value ApiClient::session_request_body(const protocol::Profile& profile,
                                            const std::optional<protocol::AiRuleList>& rules,
                                            bool replace_active) {
  const protocol::Registry& registry = protocol::registry();
  return json::Value::object({
      {"game_code", profile.game_code},
      {"variant_code", profile.variant_code},
      {"client_platform", "windows"},
      {"client_version", std::string(app_version())},
      {"protocol_version", registry.protocol.version},
      {"observation_encoding_version", registry.protocol.observation_encoding_version},
      {"detector_manifest_digest", profile.runtime_rules().detector_manifest_digest},
      {"replace_active", replace_active},
      {"ai_advice", ai_advice_object(rules)},
  });
}

template <class Record>
asio::awaitable<ApiResult<std::pair<Record, std::chrono::steady_clock::time_point>>>
ApiClient::post_twice(std::string path, json::Value body, std::string session_id) const {
  // Set once, before the loop, so a retry repeats the id of the first attempt instead of looking
  // like a new request.
  body.set("request_id", new_request_id());
  for (int attempt = 1;; ++attempt) {
    // Taken before sending and anew for each attempt, so the time returned is no later than the
    // service's reply and leaves out a failed first try.
    const auto started = std::chrono::steady_clock::now();
    // Recomputed per attempt, so a base learned in between is honoured.
    const Url url = join_path(tracker_base(), path);
    auto result = co_await request<Record>(Verb::post, url, body, session_id, true);
    if (result) co_return std::pair{std::move(*result), started};
    // The second failure is returned whatever its kind, the first only if it is not retryable.
    if (attempt == 2 || !result.error().is_retryable()) {
      co_return std::unexpected(std::move(result.error()));
    }
    asio::steady_timer gap(co_await asio::this_coro::executor);
    gap.expires_after(shared_->retry_gap);
    co_await gap.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<ApiResult<TimedRoute>> ApiClient::post_route(std::string path, json::Value body,
                                                             std::string session_id) const {
  auto result = co_await post_twice<Route>(std::move(path), std::move(body), std::move(session_id));
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return TimedRoute{std::move(result->first), result->second};
}

// `session_id` is a reference, so the caller must keep it alive and unmoved until this completes.
asio::awaitable<void> ApiClient::refresh_tracker_override(const std::string& session_id) const {
  auto info = co_await service_info(session_id);
  // A failed service-info request leaves the override as it was.
  if (!info) co_return;
  // An absent or unusable address arrives here as nullopt and is passed on too, unlike a failed
  // request.
  set_tracker_override(tracker_override_from(info->realtime_authority_base_url));
}

asio::awaitable<ApiResult<TimedRoute>> ApiClient::create_session(
    std::string session_id, const protocol::Profile& profile,
    const std::optional<protocol::AiRuleList>& rules, bool replace_active) const {
  // `profile` and `rules` are references last used here; they must live until the coroutine
  // starts, not through the requests.
  json::Value body = session_request_body(profile, rules, replace_active);
  // Must finish before the post, which reads tracker_base(), and before session_id is moved from.
  // An http origin skips it and keeps the override it has.
  if (origin_.scheme == "https") co_await refresh_tracker_override(session_id);
  co_return co_await post_route("/tracker/v1/sessions", std::move(body), std::move(session_id));
}

asio::awaitable<ApiResult<TimedRoute>> ApiClient::connect_token(
    std::string session_id, const Grant& grant, std::optional<std::string> reason) const {
  // The sid goes into the path: only a UUID is ever put there.
  if (!is_uuid_text(grant.sid)) co_return std::unexpected(invalid_session());
  const std::string base = "/tracker/v1/sessions/" + encode_path_segment(grant.sid);
  // Without a reason the session just asks for a connect token; with one it asks for a reroute
  // that excludes the server of `grant`.
  if (!reason) {
    co_return co_await post_route(base + "/connect-token", json::Value::object(),
                                  std::move(session_id));
  }
  json::Value body =
      json::Value::object({{"exclude_server_id", grant.server_id}, {"reason", std::move(*reason)}});
  co_return co_await post_route(base + "/reroute", std::move(body), std::move(session_id));
}

asio::awaitable<ApiResult<TimedLease>> ApiClient::reauth_token(std::string session_id,
                                                               std::string sid) const {
  if (!is_uuid_text(sid)) co_return std::unexpected(invalid_session());
  auto result = co_await post_twice<Lease>(
      "/tracker/v1/sessions/" + encode_path_segment(sid) + "/reauth-token", json::Value::object(),
      std::move(session_id));
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return TimedLease{std::move(result->first), result->second};
}

asio::awaitable<ApiResult<void>> ApiClient::delete_tracker_session(std::string session_id,
                                                                   std::string sid) const {
  constexpr const char* kFailed = "结束服务端会话失败";
  if (!is_uuid_text(sid)) co_return std::unexpected(invalid_session().context(kFailed));
  const Url url = join_path(tracker_base(), "/tracker/v1/sessions/" + encode_path_segment(sid));
  // Sent once, with no request id and no retry. The reply's content is ignored, and a failure
  // carries kFailed as context just as a bad sid does.
  auto reply =
      co_await request<json::Value>(Verb::delete_, url, std::nullopt, std::move(session_id), true);
  if (!reply) co_return std::unexpected(reply.error().context(kFailed));
  co_return ApiResult<void>();
}

asio::awaitable<void> ApiClient::report_connection_outcome(std::string session_id,
                                                           std::string phase,
                                                           std::string outcome) const {
  json::Value body =
      json::Value::object({{"phase", std::move(phase)}, {"outcome", std::move(outcome)}});
  // Only one attempt follows, and outcome_deadline bounds it, name lookup included.
  const Url url = join_path(tracker_base(), "/tracker/v1/connection-outcomes");
  // Whatever happens is dropped: the report must never hold up or fail its caller.
  (void)co_await request<json::Value>(Verb::post, url, std::move(body), std::move(session_id), true,
                                      RequestOptions{shared_->outcome_deadline});
}

void spawn_connection_outcome_report(ApiClient client, std::string session_id, std::string phase,
                                     std::string outcome) {
  asio::co_spawn(tracking_runtime().executor(),
                 report_with_own_client(std::move(client), std::move(session_id), std::move(phase),
                                        std::move(outcome)),
                 asio::detached);
}

}  // namespace vantorel::control
