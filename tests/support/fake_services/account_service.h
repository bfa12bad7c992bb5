#pragma once

// The account side of the standalone fake, installed as handlers on a `testing::FakeApi`:
//
//   GET  /captcha/picture      a new slider challenge ("captcha-<n>"), pictures made for it
//   POST /captcha/sms          the answer must name an unused key, lie within the tolerance of
//                              the gap and keep the tile's y; the phone must be 11 digits.
//                              Refusals: 1000 (phone), 1001 (answer or key)
//   POST /user/login           the configured test code logs any 11-digit phone in with a new
//                              session "sys-session-<n>"; another code: 1002
//   POST /user/info            the account of the Session-Id; an unknown one: 1003
//   GET  /info                 the configured service information
//   tracker endpoints          for a known Session-Id, answered by the fake tracker; else 1003
//   GET  /web/app-releases/v1/channels/windows/production            the offer (plain JSON)
//   GET  /web/app-releases/v1/channels/windows/production/download   the installer bytes
//
// Scripted replies of the configuration come first. Each answer leaves a note (`take_note`) that
// the request log adds to the request's line: the challenge's gap, why an answer was refused.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/json_value.h"
#include "support/fake_api/fake_api.h"
#include "support/fake_services/service_config.h"

namespace vantorel::fake_services {

class AccountService {
 public:
  explicit AccountService(const ServiceConfig& config);

  // Installs the handlers and the configuration's scripted replies.
  Result<void> install(testing::FakeApi& api);

  // Control: a new release offer, captcha settings, or one more scripted reply.
  Result<void> set_release(ReleaseConfig release);
  void set_captcha(CaptchaConfig captcha);
  static void script(testing::FakeApi& api, const ScriptedReply& reply);

  // What the answer just given on this thread noted, or null; cleared by taking it.
  static json::Value take_note();

 private:
  testing::Reply captcha(const testing::LoggedRequest& request);
  testing::Reply sms(const testing::LoggedRequest& request);
  testing::Reply login(const testing::LoggedRequest& request);
  testing::Reply user_info(const testing::LoggedRequest& request);
  testing::Reply release_channel(const testing::LoggedRequest& request);
  testing::Reply release_download(const testing::LoggedRequest& request);
  testing::Reply tracker(testing::FakeApi& api, const testing::LoggedRequest& request);
  bool known_session(const testing::LoggedRequest& request);

  struct Challenge {
    CaptchaConfig config;
    bool used = false;
  };

  std::mutex mutex_;
  LoginConfig login_;
  AccountConfig account_;
  json::Value service_info_;
  CaptchaConfig captcha_;
  ReleaseConfig release_;
  std::string installer_;
  std::map<std::string, Challenge> challenges_;
  std::map<std::string, std::string> sessions_;  // session id -> phone
  std::uint32_t captcha_count_ = 0;
  std::uint32_t login_count_ = 0;
};

}  // namespace vantorel::fake_services
