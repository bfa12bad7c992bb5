/*
 * Talks to the account service over HTTP and keeps the login in a credential store. A client comes
 * from create, directly or through from_env, and only with an origin that passed the HTTPS rule.
 * Endpoint methods build a URL and an optional body; request_data then adds headers, encrypts when
 * asked, exchanges, decrypts and unwraps the envelope. Copies of a client share one state object
 * holding the HTTP client, keys, store and tracker override, so even const methods can change what
 * other copies see.
 */
#include "control/api_client.h"

#include <boost/asio/use_awaitable.hpp>

#include "base/json_writer.h"
#include "base/runtime.h"
#include "control/deployment_settings.h"
#include "control/envelope.h"
#include "platform/credential_store.h"

namespace vantorel::control {

namespace asio = boost::asio;

namespace {

constexpr const char* kOriginRefused = "服务地址须使用 HTTPS，本机联调可使用回环 HTTP";
constexpr const char* kNoService = "未配置账号服务";

}  // namespace

std::string_view app_version() { return VANTOREL_VERSION_TEXT; }

// Accepts a bare origin only. A path such as "/api", a query, a fragment or user details are
// refused, since the endpoint paths are joined onto this URL later. Plain HTTP passes for loopback
// hosts alone; other schemes fail at the end.
Result<Url> check_api_origin(std::string_view text) {
  auto parsed = parse_url(text);
  if (!parsed) return fail(std::move(parsed.error()));
  const Url& url = *parsed;
  if (url.host.empty() || url.has_user || url.has_password || url.query || url.has_fragment ||
      url.path != "/") {
    return fail(kOriginRefused);
  }
  if (url.scheme == "https") return url;
  if (url.scheme == "http" && is_loopback_host(url)) return url;
  return fail(kOriginRefused);
}

Result<ApiClient> ApiClient::from_env() {
  std::optional<std::string> origin = deployment_setting("VANTOREL_API_ORIGIN");
  // The built-in default counts only when it is not empty, and a deployment setting wins over it.
  if (!origin && std::string_view(VANTOREL_DEFAULT_API_ORIGIN).size() > 0) {
    origin = VANTOREL_DEFAULT_API_ORIGIN;
  }
  if (!origin)
    return fail(Error("没有设置账号服务地址（VANTOREL_API_ORIGIN）").context(kNoService));
  // The origin rule speaks first, so a refused origin reads the same with or without keys.
  if (auto checked = check_api_origin(*origin); !checked) return fail(std::move(checked.error()));

  auto key = deployment_setting("VANTOREL_PAYLOAD_KEY");
  auto iv = deployment_setting("VANTOREL_PAYLOAD_IV");
  // Both halves are needed; one without the other is treated like having neither.
  if (!key || !iv) {
    return fail(Error("没有设置载荷密钥（VANTOREL_PAYLOAD_KEY 与 VANTOREL_PAYLOAD_IV）")
                    .context(kNoService));
  }
  auto keys = PayloadKeys::from_text(*key, *iv, "VANTOREL_PAYLOAD_KEY", "VANTOREL_PAYLOAD_IV");
  if (!keys) return fail(keys.error().context(kNoService));

  // A null credentials pointer makes the client fall back to the system store. The fields not
  // named here keep the defaults of ApiSettings.
  ApiSettings settings{.origin = std::move(*origin),
                       .keys = *keys,
                       .credential_service = deployment_setting("VANTOREL_CREDENTIAL_SERVICE")
                                                 .value_or(VANTOREL_DEFAULT_CREDENTIAL_SERVICE),
                       .http = {},
                       .credentials = nullptr};
  return create(std::move(settings));
}

Result<ApiClient> ApiClient::create(ApiSettings settings) {
  // Checked again even after from_env, because callers can also pass their own settings straight
  // to create.
  auto origin = check_api_origin(settings.origin);
  if (!origin) return fail(std::move(origin.error()));
  auto http = HttpClient::create(std::move(settings.http));
  if (!http) return fail(std::move(http.error()));
  // Filled completely before the client exists, so no copy can see a half-built state.
  auto shared = std::make_shared<Shared>();
  shared->http = std::move(*http);
  shared->keys = settings.keys;
  shared->credential_service = std::move(settings.credential_service);
  shared->credentials = std::move(settings.credentials);
  shared->retry_gap = settings.retry_gap;
  shared->outcome_deadline = settings.outcome_deadline;
  return ApiClient(std::move(*origin), std::move(shared));
}

// The override applies to HTTPS origins only; a loopback HTTP client always gets its own origin.
// The URL is returned by value and copied while the lock is held, so a later change cannot touch
// what the caller received.
Url ApiClient::tracker_base() const {
  if (origin_.scheme == "https") {
    std::shared_lock lock(shared_->override_lock);
    if (shared_->tracker_override) return *shared_->tracker_override;
  }
  return origin_;
}

// Passing nullopt clears the override. It changes the shared state, so all copies of this client
// are affected, and on an HTTP origin the call does nothing.
void ApiClient::set_tracker_override(std::optional<Url> base) const {
  if (origin_.scheme != "https") return;
  std::unique_lock lock(shared_->override_lock);
  shared_->tracker_override = std::move(base);
}

// Common path for the endpoints. A missing session or body also leaves out its header. The
// encrypted flag covers both directions, so a call cannot send plain text and expect an encrypted
// reply.
asio::awaitable<ApiResult<json::Value>> ApiClient::request_data(Verb method, const Url& url,
                                                                std::optional<json::Value> body,
                                                                std::optional<std::string> session,
                                                                bool encrypted,
                                                                RequestOptions options) const {
  HttpRequest request;
  request.method = method;
  // Copied before the first suspension. The parameter is a reference, so the caller must keep its
  // URL alive until the coroutine has started.
  request.url = url;
  request.headers = {
      {"App-Version", std::string(app_version())},
      {"Device-Model", "Vantorel Desktop"},
      {"OS-Version", "windows"},
      {"Accept", "application/json"},
  };
  if (session) request.headers.emplace_back("Session-Id", std::move(*session));
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    std::string text = json::write_compact(*body);
    request.body = encrypted ? encrypt_payload(shared_->keys, text) : std::move(text);
  }

  auto reply = co_await shared_->http->exchange(std::move(request), options.deadline);
  if (!reply) {
    HttpFailure& failure = reply.error();
    // Sorts failures by what they say about the service. No reply and a broken body are transport
    // errors, an oversized body is neither transport nor rejection, and each case leaves the
    // coroutine, so the code below always has a reply.
    switch (failure.kind) {
      case HttpFailure::Kind::no_reply:
        co_return std::unexpected(
            ApiError::transport(failure.error.context("无法连接账号或记牌服务")));
      case HttpFailure::Kind::body_read:
        co_return std::unexpected(ApiError::transport(std::move(failure.error)));
      case HttpFailure::Kind::body_too_large:
        co_return std::unexpected(ApiError::other(Error("服务响应过大")));
      case HttpFailure::Kind::unreadable_head:
        // Unreadable like a body that is no envelope, but final whatever the status: the
        // service did answer, and would answer the same again.
        co_return std::unexpected(
            ApiError::rejection(Rejection{0, false, unreadable_reply_message(failure.status)}));
    }
  }
  // A decryption failure is not returned here. It travels on inside the Result, so that
  // unwrap_reply can weigh it together with the HTTP status.
  Result<std::string> plain = encrypted ? decrypt_payload(shared_->keys, reply->body)
                                        : Result<std::string>(std::move(reply->body));
  co_return unwrap_reply(reply->status, std::move(plain));
}

// --- account endpoints ----------------------------------------------------------------------

asio::awaitable<ApiResult<Challenge>> ApiClient::captcha_challenge() const {
  co_return co_await request<Challenge>(Verb::get, join_path(origin_, "/captcha/picture"),
                                        std::nullopt, std::nullopt, true);
}

// A challenge that arrived intact can still be unusable, for example when its tile lies outside
// the picture. That is found locally, so it becomes an "other" error and not a rejection by the
// service.
asio::awaitable<ApiResult<Puzzle>> ApiClient::fetch_captcha() const {
  auto challenge = co_await captcha_challenge();
  if (!challenge) co_return std::unexpected(std::move(challenge.error()));
  auto puzzle = Puzzle::from_challenge(*challenge);
  if (!puzzle) co_return std::unexpected(ApiError::other(std::move(puzzle.error())));
  co_return std::move(*puzzle);
}

asio::awaitable<ApiResult<void>> ApiClient::request_sms_code(std::string phone, std::string key,
                                                             std::uint32_t x,
                                                             std::uint32_t y) const {
  // Serialised on its own first, because the payload field takes text and not an object: x 120 and
  // y 80 become the string {"x":120,"y":80}.
  const std::string answer = json::write_compact(json::Value::object({{"x", x}, {"y", y}}));
  json::Value body = json::Value::object(
      {{"phone", std::move(phone)}, {"key", std::move(key)}, {"payload", answer}});
  // Read as a raw JSON value, since only success or failure matters and the data is dropped.
  auto reply = co_await request<json::Value>(Verb::post, join_path(origin_, "/captcha/sms"),
                                             std::move(body), std::nullopt, true);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return ApiResult<void>();
}

// Returns the reply as it came. The session id is neither checked nor stored here; login_with_code
// does both.
asio::awaitable<ApiResult<LoginReply>> ApiClient::login(std::string phone, std::string code) const {
  json::Value body =
      json::Value::object({{"phone", std::move(phone)}, {"payload", std::move(code)}});
  co_return co_await request<LoginReply>(Verb::post, join_path(origin_, "/user/login"),
                                         std::move(body), std::nullopt, true);
}

asio::awaitable<ApiResult<LoginOutcome>> ApiClient::login_with_code(std::string phone,
                                                                    std::string code) const {
  auto reply = co_await login(std::move(phone), std::move(code));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  // The id becomes a request header and a stored secret: nothing but visible ASCII is taken.
  if (!is_acceptable_session_id(reply->session_id)) {
    co_return std::unexpected(ApiError::other(Error("登录响应缺少凭证")));
  }
  LoginOutcome outcome{reply->session_id, std::nullopt};
  // The lambda owns a copy of the client and of the id. The copy holds the shared state, so the
  // store and service name stay alive for as long as the job does, whatever becomes of the
  // original client.
  ApiClient self = *this;
  const std::string id = outcome.session_id;
  // Named, not written inside the co_await: GCC 12 destroys a capturing lambda temporary in a
  // co_await expression twice.
  auto store = [self, id] { return self.store_session(id); };
  // The store call is synchronous, so it is handed to run_blocking and not made directly in the
  // coroutine.
  Result<void> stored = co_await run_blocking(std::move(store));
  // Failing to save does not undo the login: the caller still gets the session id and can use it,
  // with a notice that it will not be remembered.
  if (!stored) outcome.notice = "已登录，但没能记住登录状态，下次打开需要重新登录";
  co_return outcome;
}

asio::awaitable<ApiResult<AccountRecord>> ApiClient::account_info(std::string session_id) const {
  // Sends an empty object and not an absent body, so the request still carries a Content-Type and
  // an encrypted "{}".
  auto info = co_await request<Info>(Verb::post, join_path(origin_, "/user/info"),
                                     json::Value::object(), std::move(session_id), true);
  if (!info) co_return std::unexpected(std::move(info.error()));
  co_return AccountRecord::from_info(*info);
}

asio::awaitable<ApiResult<InfoResp>> ApiClient::service_info(std::string session_id) const {
  co_return co_await request<InfoResp>(Verb::get, join_path(origin_, "/info"), std::nullopt,
                                       std::move(session_id), true);
}

// The one endpoint here that runs unencrypted, and it needs no session either. Version 18 gives
// the query "current_version_code=18".
asio::awaitable<ApiResult<ReleaseChannel>> ApiClient::release_channel(
    std::int64_t current_version_code) const {
  const Url url = join_path(origin_, "/web/app-releases/v1/channels/windows/production",
                            "current_version_code=" + std::to_string(current_version_code));
  co_return co_await request<ReleaseChannel>(Verb::get, url, std::nullopt, std::nullopt, false);
}

// --- the stored login -----------------------------------------------------------------------

platform::CredentialStore& ApiClient::credentials() const {
  if (shared_->credentials) return *shared_->credentials;
  return *platform::system_credential_store();
}

// Loading, storing and deleting must use the same service name and user, or they would address
// different entries.
Result<std::optional<std::string>> ApiClient::load_session() const {
  return credentials().load(shared_->credential_service, credential_user());
}

Result<void> ApiClient::store_session(std::string_view session_id) const {
  return credentials().store(shared_->credential_service, credential_user(), session_id);
}

Result<void> ApiClient::delete_session() const {
  return credentials().remove(shared_->credential_service, credential_user());
}

}  // namespace vantorel::control
