/*
 * Serves the captcha, login, account, release and tracker routes of a fake API from state kept in
 * memory. A picture request registers a challenge, the sms request spends it, a login with the
 * configured code opens a session, and the account and tracker routes check that session. One
 * mutex guards this state, so set_release and set_captcha can change settings between requests.
 * Handlers leave details for the request log in a thread-local note, so take_note must run on the
 * thread that ran the handler.
 */
#include "support/fake_services/account_service.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "base/base64.h"
#include "base/json_reader.h"
#include "base/sha256.h"
#include "support/fake_services/captcha_pictures.h"

namespace vantorel::fake_services {

namespace {

using testing::LoggedRequest;
using testing::Reply;

constexpr const char* kReleasePath = "/web/app-releases/v1/channels/windows/production";
constexpr const char* kDownloadPath = "/web/app-releases/v1/channels/windows/production/download";

// Handlers run on the fake API's one server thread, which reports the exchange right after the
// handler returns: the note travels between the two on that thread.
thread_local json::Value t_note;

void note(json::Value value) { t_note = std::move(value); }

// A body that is not an object, a missing member and a member that is not a string all give an
// empty string, so callers need no separate checks.
std::string text_member(const json::Value& body, std::string_view key) {
  if (!body.is_object()) return {};
  const json::Value* value = body.find(key);
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

bool is_phone(std::string_view phone) {
  return phone.size() == 11 &&
         std::all_of(phone.begin(), phone.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

AccountService::AccountService(const ServiceConfig& config)
    : login_(config.login),
      account_(config.account),
      service_info_(config.service_info),
      captcha_(config.captcha),
      release_(config.release) {
  // Configured sessions are known from the start, without a login, and all belong to the
  // configured phone.
  for (const auto& id : account_.sessions) sessions_[id] = account_.phone;
}

// Leaves null behind, so an answer that notes nothing does not report the note of an earlier one.
json::Value AccountService::take_note() { return std::exchange(t_note, json::Value()); }

void AccountService::script(testing::FakeApi& api, const ScriptedReply& scripted) {
  for (std::uint32_t i = 0; i < scripted.times; ++i) {
    Reply reply = Reply::envelope(scripted.code, scripted.msg, scripted.data, scripted.status);
    reply.delay = std::chrono::milliseconds(scripted.delay_ms);
    reply.hang = scripted.hang;
    reply.close_without_reply = scripted.close;
    api.script(scripted.method, scripted.path, std::move(reply));
  }
}

Result<void> AccountService::install(testing::FakeApi& api) {
  // Goes first and works on a copy of the configured offer: it loads the installer and fills in
  // digest and size. If it fails, no handler has been registered.
  if (auto release = set_release(release_); !release) return release;
  // The handlers keep this pointer, so the service must outlive their use by the api.
  auto bind = [this](Reply (AccountService::*handler)(const LoggedRequest&)) {
    return [this, handler](const LoggedRequest& request) { return (this->*handler)(request); };
  };
  api.handle("GET", "/captcha/picture", bind(&AccountService::captcha));
  api.handle("POST", "/captcha/sms", bind(&AccountService::sms));
  api.handle("POST", "/user/login", bind(&AccountService::login));
  api.handle("POST", "/user/info", bind(&AccountService::user_info));
  api.handle("GET", "/info", [this](const LoggedRequest&) {
    std::lock_guard lock(mutex_);
    return Reply::ok(service_info_);
  });
  api.handle("GET", kReleasePath, bind(&AccountService::release_channel));
  api.handle("GET", kDownloadPath, bind(&AccountService::release_download));
  auto tracker = [this, &api](const LoggedRequest& request) { return this->tracker(api, request); };
  for (const char* path : {"/tracker/v1/sessions", "/tracker/v1/sessions/*/connect-token",
                           "/tracker/v1/sessions/*/reroute", "/tracker/v1/sessions/*/reauth-token",
                           "/tracker/v1/connection-outcomes"}) {
    api.handle("POST", path, tracker);
  }
  api.handle("DELETE", "/tracker/v1/sessions/*", tracker);
  return {};
}

Result<void> AccountService::set_release(ReleaseConfig release) {
  std::string installer;
  if (release.installer_file) {
    std::ifstream in(*release.installer_file, std::ios::binary);
    if (!in) return fail("cannot read the installer " + *release.installer_file);
    installer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else if (release.installer_text) {
    installer = *release.installer_text;
  }
  if (release.production && release.production->is_object()) {
    json::Value& production = *release.production;
    // Only absent members are filled in, so a configured offer can announce a digest or size that
    // differs from the bytes served.
    if (production.find("asset_sha256") == nullptr) {
      production.set("asset_sha256", sha256_hex(installer));
    }
    if (production.find("asset_byte_size") == nullptr) {
      production.set("asset_byte_size", installer.size());
    }
  }
  // The slow reading and hashing is done before the lock. Offer and installer are replaced
  // together, and a failed read returns earlier, leaving the previous pair in place.
  std::lock_guard lock(mutex_);
  release_ = std::move(release);
  installer_ = std::move(installer);
  return {};
}

void AccountService::set_captcha(CaptchaConfig captcha) {
  std::lock_guard lock(mutex_);
  captcha_ = captcha;
}

Reply AccountService::captcha(const LoggedRequest&) {
  CaptchaConfig config;
  std::string key;
  {
    std::lock_guard lock(mutex_);
    config = captcha_;
    key = "captcha-" + std::to_string(++captcha_count_);
    // The challenge keeps its own copy of the settings, so a later set_captcha does not change how
    // this key is judged.
    challenges_[key] = Challenge{config, false};
  }
  auto pictures = make_captcha_pictures(config, captcha_count_);
  if (!pictures) {
    note(json::Value::object({{"error", pictures.error().full_text()}}));
    return Reply::envelope(500, "验证码生成失败", {}, 500);
  }
  // The gap and tolerance go only into the note; the reply gives the client just the key, the
  // pictures and the tile's size and start.
  note(json::Value::object({{"key", key},
                            {"tile", json::Value::object({{"width", config.width},
                                                          {"height", config.height},
                                                          {"x", config.x},
                                                          {"y", config.y}})},
                            {"gap_x", config.gap_x},
                            {"tolerance", config.tolerance}}));
  return Reply::ok(json::Value::object({
      {"key", key},
      {"image", "data:image/png;base64," + base64::encode(pictures->background_png)},
      {"tile", json::Value::object({{"image", base64::encode(pictures->piece_png)},
                                    {"width", config.width},
                                    {"height", config.height},
                                    {"x", config.x},
                                    {"y", config.y}})},
  }));
}

Reply AccountService::sms(const LoggedRequest& request) {
  const json::Value body = request.json_body();
  const std::string phone = text_member(body, "phone");
  const std::string key = text_member(body, "key");
  // Checked before the challenge is looked up, so a malformed phone does not use up the key.
  if (!is_phone(phone)) {
    note(json::Value::object({{"refused", "phone"}}));
    return Reply::envelope(1000, "手机号格式错误");
  }
  // The payload is JSON inside a JSON string, such as {"x":120,"y":80}, and needs a parse of its
  // own. A coordinate that is missing or not an integer stays empty, which leads to a refusal
  // below.
  auto answer = json::parse(text_member(body, "payload"));
  std::optional<std::int64_t> x;
  std::optional<std::int64_t> y;
  if (answer && answer->is_object()) {
    const json::Value* ax = answer->find("x");
    const json::Value* ay = answer->find("y");
    if (ax != nullptr && ax->is_integer()) {
      x = ax->kind() == json::Value::Kind::signed_integer
              ? ax->as_signed()
              : static_cast<std::int64_t>(ax->as_unsigned());
    }
    if (ay != nullptr && ay->is_integer()) {
      y = ay->kind() == json::Value::Kind::signed_integer
              ? ay->as_signed()
              : static_cast<std::int64_t>(ay->as_unsigned());
    }
  }
  std::lock_guard lock(mutex_);
  const auto found = challenges_.find(key);
  std::string refused;
  // accept_any waives only the position; the key must still be known and unused and both
  // coordinates present. With gap_x 150, tolerance 4 and y 80, x from 146 to 154 passes when y is
  // exactly 80, while x 155 or y 81 is refused.
  if (found == challenges_.end()) {
    refused = "unknown key";
  } else if (found->second.used) {
    refused = "key used before";
  } else if (!x || !y) {
    refused = "answer is not {\"x\":n,\"y\":n}";
  } else if (!found->second.config.accept_any &&
             (std::abs(*x - static_cast<std::int64_t>(found->second.config.gap_x)) >
                  static_cast<std::int64_t>(found->second.config.tolerance) ||
              *y != static_cast<std::int64_t>(found->second.config.y))) {
    refused = "answer off the gap";
  }
  // Any attempt that gets this far with a known key spends it, right or wrong, so a retry needs a
  // new picture.
  if (found != challenges_.end()) found->second.used = true;
  json::Value detail = json::Value::object({{"accepted", refused.empty()}});
  if (x) detail.set("x", *x);
  if (y) detail.set("y", *y);
  if (!refused.empty()) detail.set("refused", refused);
  // What the text message would carry, for a scenario to type.
  if (refused.empty()) detail.set("code", login_.code);
  note(std::move(detail));
  if (!refused.empty()) return Reply::envelope(1001, "拼图验证未通过，请重试");
  return Reply::ok();
}

Reply AccountService::login(const LoggedRequest& request) {
  const json::Value body = request.json_body();
  const std::string phone = text_member(body, "phone");
  const std::string code = text_member(body, "payload");
  std::lock_guard lock(mutex_);
  if (!is_phone(phone) || code != login_.code) {
    note(json::Value::object({{"accepted", false}}));
    return Reply::envelope(1002, "验证码错误");
  }
  const std::string session = "sys-session-" + std::to_string(++login_count_);
  // Each login adds a session, even for a phone that has one already, and older sessions stay
  // valid.
  sessions_[session] = phone;
  note(json::Value::object({{"accepted", true}, {"session_id", session}}));
  return Reply::ok(json::Value::object({{"session_id", session}}));
}

// Takes the mutex itself and releases it on return; std::mutex is not recursive, so callers must
// not hold it.
bool AccountService::known_session(const LoggedRequest& request) {
  const auto session = request.header("Session-Id");
  std::lock_guard lock(mutex_);
  return session && sessions_.contains(*session);
}

Reply AccountService::user_info(const LoggedRequest& request) {
  const auto session = request.header("Session-Id");
  std::lock_guard lock(mutex_);
  const auto found = session ? sessions_.find(*session) : sessions_.end();
  if (found == sessions_.end()) {
    note(json::Value::object({{"known_session", false}}));
    return Reply::envelope(1003, "登录已失效，请重新登录");
  }
  // The phone is the one stored for this session, while user_id is the configured one for every
  // session.
  return Reply::ok(json::Value::object({{"user_id", account_.user_id}, {"phone", found->second}}));
}

Reply AccountService::tracker(testing::FakeApi& api, const LoggedRequest& request) {
  if (!known_session(request)) {
    note(json::Value::object({{"known_session", false}}));
    return Reply::envelope(1003, "登录已失效，请重新登录");
  }
  // Runs without mutex_, which known_session has already released. An empty answer becomes a 404.
  if (auto answer = api.tracker().answer(request)) return *answer;
  return Reply::envelope(404, "not found", {}, 404);
}

Reply AccountService::release_channel(const LoggedRequest&) {
  std::lock_guard lock(mutex_);
  // A copy, so moving it into the reply leaves the stored offer intact; without a production entry
  // the client gets null.
  json::Value production = release_.production ? *release_.production : json::Value();
  return Reply::ok(json::Value::object({
      {"available", release_.available},
      {"update_required", release_.update_required},
      {"min_supported_version_code", release_.min_supported_version_code},
      {"production", std::move(production)},
  }));
}

Reply AccountService::release_download(const LoggedRequest&) {
  std::lock_guard lock(mutex_);
  // Computed from the bytes served, so the note shows their real size and digest even when the
  // offer announces others.
  note(json::Value::object({{"bytes", installer_.size()}, {"sha256", sha256_hex(installer_)}}));
  return Reply::raw(release_.download_status, installer_);
}

}  // namespace vantorel::fake_services
