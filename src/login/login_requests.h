#pragma once

// The login view's three account requests. Each is one coroutine for the process-wide runtime
// that owns its copy of the client and its inputs, makes one attempt through the request core
// (encrypted, without a session) and touches no UI state. `LoginRequests` is how the view starts
// them: the runtime's by default, another one in tests that must hold a result back.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "control/api_client.h"
#include "login/puzzle.h"

namespace vantorel::login {

// GET /captcha/picture, then the tile check and both pictures decoded on the runtime's thread.
boost::asio::awaitable<control::ApiResult<Puzzle>> fetch_captcha(control::ApiClient api);

// POST /captcha/sms with the phone number, the captcha key and the answer as the JSON text
// {"x":..,"y":..}. Whatever data the reply carries is ignored.
boost::asio::awaitable<control::ApiResult<void>> request_sms_code(control::ApiClient api,
                                                                  std::string phone,
                                                                  std::string key, std::uint32_t x,
                                                                  std::uint32_t y);

// POST /user/login with the phone number and the code; a session id that is no 1 to 512 bytes
// of visible ASCII fails with "登录响应缺少凭证". The id is then written into the credential store
// on the runtime's pool for blocking calls; a refused write only adds the notice.
boost::asio::awaitable<control::ApiResult<control::LoginOutcome>> login_with_code(
    control::ApiClient api, std::string phone, std::string code);

// Starts the requests; `done` is called once with the result, from any thread. A request whose
// task ends without a result gets an error reading "请求未能完成，请重试".
class LoginRequests {
 public:
  template <class T>
  using Done = std::function<void(control::ApiResult<T>)>;

  virtual ~LoginRequests() = default;
  virtual void fetch_captcha(control::ApiClient api, Done<Puzzle> done) = 0;
  virtual void request_sms_code(control::ApiClient api, std::string phone, std::string key,
                                std::uint32_t x, std::uint32_t y, Done<void> done) = 0;
  virtual void login_with_code(control::ApiClient api, std::string phone, std::string code,
                               Done<control::LoginOutcome> done) = 0;
};

// Runs each request as a task on `tracking_runtime()`.
std::shared_ptr<LoginRequests> runtime_login_requests();

}  // namespace vantorel::login
