#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/verb.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"
#include "base/json_reader.h"
#include "base/json_value.h"
#include "control/account_records.h"
#include "control/api_error.h"
#include "control/grant.h"
#include "control/http_client.h"
#include "control/payload_cipher.h"
#include "control/url.h"

namespace vantorel::platform {
class CredentialStore;
}
namespace vantorel::protocol {
struct Profile;
struct AiRuleList;
}  // namespace vantorel::protocol

namespace vantorel::control {

// The program's version text, sent as "App-Version" and as the tracker's "client_version".
std::string_view app_version();

// Everything a client is built from. `ApiClient::from_env` fills it from the deployment settings;
// tests build it directly with their own key, CA and time-outs.
struct ApiSettings {
  std::string origin;  // checked by the origin rule
  PayloadKeys keys;
  std::string credential_service;
  HttpOptions http;
  // Empty: the desktop's credential store.
  std::shared_ptr<platform::CredentialStore> credentials;
  // Gap between the two attempts of the tracker calls that try twice.
  std::chrono::milliseconds retry_gap{300};
  // Whole-exchange bound of the connection-outcome report.
  std::chrono::milliseconds outcome_deadline{2000};
};

// Per-call options of the request core.
struct RequestOptions {
  // A shorter bound on this whole exchange than the client's total time-out.
  std::optional<std::chrono::milliseconds> deadline;
};

// A Route with the start instant of the attempt that produced it.
struct TimedRoute {
  Route route;
  std::chrono::steady_clock::time_point received_at;
};
struct TimedLease {
  Lease lease;
  std::chrono::steady_clock::time_point issued_at;
};

// The outcome of a login: the session id, and the notice when it could not be remembered.
struct LoginOutcome {
  std::string session_id;
  std::optional<std::string> notice;
};

// The client of the account and control API. Copies share the HTTP client and the tracker-base
// override and copy the origin. Every call is a coroutine; run it on `tracking_runtime()`. A call
// refers to the client it was started on: keep that client (a clone is cheap) alive until the
// call has finished.
class ApiClient {
 public:
  using Verb = boost::beast::http::verb;

  static Result<ApiClient> from_env();
  static Result<ApiClient> create(ApiSettings settings);

  const Url& origin() const { return origin_; }
  // The override when the origin is https and one is set, else the origin.
  Url tracker_base() const;
  // Replaces the tracker-base override (only create-session does this; ignored for http origins).
  void set_tracker_override(std::optional<Url> base) const;
  const std::shared_ptr<HttpClient>& http() const { return shared_->http; }

  // The request core: fixed headers, optional encryption of both directions, the 2 MiB reply
  // limit, the envelope, and rejections. Returns the envelope's "data".
  boost::asio::awaitable<ApiResult<json::Value>> request_data(Verb method, const Url& url,
                                                              std::optional<json::Value> body,
                                                              std::optional<std::string> session,
                                                              bool encrypted,
                                                              RequestOptions options = {}) const;

  // Like `request_data`, then reads "data" as T (a json::Value is returned as it is). A "data" that
  // does not fit T fails with the reader's error, which is not a rejection.
  template <class T>
  boost::asio::awaitable<ApiResult<T>> request(Verb method, const Url& url,
                                               std::optional<json::Value> body,
                                               std::optional<std::string> session, bool encrypted,
                                               RequestOptions options = {}) const {
    auto data =
        co_await request_data(method, url, std::move(body), std::move(session), encrypted, options);
    if (!data) co_return std::unexpected(std::move(data.error()));
    if constexpr (std::is_same_v<T, json::Value>) {
      co_return std::move(*data);
    } else {
      auto record = json::read<T>(*data);
      if (!record) co_return std::unexpected(ApiError::other(std::move(record.error())));
      co_return std::move(*record);
    }
  }

  // --- account endpoints ----------------------------------------------------------------------

  boost::asio::awaitable<ApiResult<Challenge>> captcha_challenge() const;
  // The captcha with its pictures decoded and its tile checked.
  boost::asio::awaitable<ApiResult<Puzzle>> fetch_captcha() const;
  // The answer (x, y) is in the captcha's coordinates.
  boost::asio::awaitable<ApiResult<void>> request_sms_code(std::string phone, std::string key,
                                                           std::uint32_t x, std::uint32_t y) const;
  boost::asio::awaitable<ApiResult<LoginReply>> login(std::string phone, std::string code) const;
  // Logs in, checks the session id ("登录响应缺少凭证") and remembers it in the credential store.
  boost::asio::awaitable<ApiResult<LoginOutcome>> login_with_code(std::string phone,
                                                                  std::string code) const;
  boost::asio::awaitable<ApiResult<AccountRecord>> account_info(std::string session_id) const;
  boost::asio::awaitable<ApiResult<InfoResp>> service_info(std::string session_id) const;
  boost::asio::awaitable<ApiResult<ReleaseChannel>> release_channel(
      std::int64_t current_version_code) const;

  // --- the stored login (blocking calls into the credential store) ------------------------------

  // The credential entry's user name: the origin's normal text.
  std::string credential_user() const { return origin_.text(); }
  const std::string& credential_service() const { return shared_->credential_service; }
  Result<std::optional<std::string>> load_session() const;
  Result<void> store_session(std::string_view session_id) const;
  Result<void> delete_session() const;

  // --- tracking-session endpoints ---------------------------------------------------------------

  // POSTs `body` plus a fresh "request_id" to `path` under the tracker base, at most twice.
  boost::asio::awaitable<ApiResult<TimedRoute>> post_route(std::string path, json::Value body,
                                                           std::string session_id) const;
  boost::asio::awaitable<ApiResult<TimedRoute>> create_session(
      std::string session_id, const protocol::Profile& profile,
      const std::optional<protocol::AiRuleList>& rules, bool replace_active) const;
  // Without a reason a new connect token for the same session; with one a reroute.
  boost::asio::awaitable<ApiResult<TimedRoute>> connect_token(
      std::string session_id, const Grant& grant, std::optional<std::string> reason) const;
  boost::asio::awaitable<ApiResult<TimedLease>> reauth_token(std::string session_id,
                                                             std::string sid) const;
  boost::asio::awaitable<ApiResult<void>> delete_tracker_session(std::string session_id,
                                                                 std::string sid) const;
  // Never fails and never waits longer than the outcome deadline; every result is dropped.
  boost::asio::awaitable<void> report_connection_outcome(std::string session_id, std::string phase,
                                                         std::string outcome) const;

  // The create-session body without its "request_id", in the wire's key order.
  static json::Value session_request_body(const protocol::Profile& profile,
                                          const std::optional<protocol::AiRuleList>& rules,
                                          bool replace_active);

 private:
  struct Shared {
    std::shared_ptr<HttpClient> http;
    PayloadKeys keys{{}, {}};
    std::string credential_service;
    std::shared_ptr<platform::CredentialStore> credentials;
    std::chrono::milliseconds retry_gap{300};
    std::chrono::milliseconds outcome_deadline{2000};
    mutable std::shared_mutex override_lock;
    std::optional<Url> tracker_override;
  };

  ApiClient(Url origin, std::shared_ptr<Shared> shared)
      : origin_(std::move(origin)), shared_(std::move(shared)) {}

  template <class Record>
  boost::asio::awaitable<ApiResult<std::pair<Record, std::chrono::steady_clock::time_point>>>
  post_twice(std::string path, json::Value body, std::string session_id) const;
  boost::asio::awaitable<void> refresh_tracker_override(const std::string& session_id) const;
  platform::CredentialStore& credentials() const;

  Url origin_;
  std::shared_ptr<Shared> shared_;
};

// Sends a connection-outcome report as a task of its own on `tracking_runtime()` and returns at
// once; the task owns its copy of the client, and every result is dropped.
void spawn_connection_outcome_report(ApiClient client, std::string session_id, std::string phase,
                                     std::string outcome);

// Checks an origin text against the origin rule and returns its normal form.
Result<Url> check_api_origin(std::string_view text);

// {"requested": false} or {"requested": true, <rules_kind>: {<field>: bool, ...}}.
json::Value ai_advice_object(const std::optional<protocol::AiRuleList>& rules);
json::Value rule_flags_object(const protocol::AiRuleList& rules);

// The override that a service-info reply names: an https base with a host and the path "/"
// (after trimming white space and every trailing "/"), else none.
std::optional<Url> tracker_override_from(const std::optional<std::string>& advertised);

}  // namespace vantorel::control
