/*
 * Turns callback-style requests into coroutines on the shared runtime. Each method of the class at
 * the end builds a coroutine from its moved arguments and passes it to spawn_request, which starts
 * it and turns its end into one call of `done`. Two of the coroutines only forward to the client,
 * while the captcha one also builds a puzzle from the reply. Ordinary failures travel as error
 * values in the result.
 */
#include "login/login_requests.h"

#include <boost/asio/co_spawn.hpp>

#include <exception>
#include <utility>

#include "base/runtime.h"
#include "login/login_texts.h"

namespace vantorel::login {

namespace asio = boost::asio;

asio::awaitable<control::ApiResult<Puzzle>> fetch_captcha(control::ApiClient api) {
  auto challenge = co_await api.captcha_challenge();
  if (!challenge) co_return std::unexpected(std::move(challenge.error()));
  auto puzzle = Puzzle::from_challenge(std::move(*challenge));
  // A puzzle that cannot be built is wrapped as an ApiError, so callers handle it just like a
  // failed request.
  if (!puzzle) co_return std::unexpected(control::ApiError::other(std::move(puzzle.error())));
  co_return std::move(*puzzle);
}

asio::awaitable<control::ApiResult<void>> request_sms_code(control::ApiClient api,
                                                           std::string phone, std::string key,
                                                           std::uint32_t x, std::uint32_t y) {
  co_return co_await api.request_sms_code(std::move(phone), std::move(key), x, y);
}

asio::awaitable<control::ApiResult<control::LoginOutcome>> login_with_code(control::ApiClient api,
                                                                           std::string phone,
                                                                           std::string code) {
  co_return co_await api.login_with_code(std::move(phone), std::move(code));
}

namespace {

template <class T>
void spawn_request(asio::awaitable<control::ApiResult<T>> task, LoginRequests::Done<T> done) {
  asio::co_spawn(
      tracking_runtime().executor(), std::move(task),
      [done = std::move(done)](std::exception_ptr failure, control::ApiResult<T> result) mutable {
        // After an exception `result` holds no real answer, so it must not be passed on.
        if (failure) {
          done(std::unexpected(
              control::ApiError::other(Error(std::string(texts::kRequestInterrupted)))));
          return;
        }
        done(std::move(result));
      });
}

class RuntimeLoginRequests final : public LoginRequests {
 public:
  void fetch_captcha(control::ApiClient api, Done<Puzzle> done) override {
    // The `login::` prefix is needed: inside the class the bare name would find this member
    // instead of the coroutine.
    spawn_request(login::fetch_captcha(std::move(api)), std::move(done));
  }
  void request_sms_code(control::ApiClient api, std::string phone, std::string key, std::uint32_t x,
                        std::uint32_t y, Done<void> done) override {
    spawn_request(login::request_sms_code(std::move(api), std::move(phone), std::move(key), x, y),
                  std::move(done));
  }
  void login_with_code(control::ApiClient api, std::string phone, std::string code,
                       Done<control::LoginOutcome> done) override {
    spawn_request(login::login_with_code(std::move(api), std::move(phone), std::move(code)),
                  std::move(done));
  }
};

}  // namespace

// One instance serves every caller; it holds no state, and the language makes its first creation
// thread-safe.
std::shared_ptr<LoginRequests> runtime_login_requests() {
  static const std::shared_ptr<LoginRequests> requests = std::make_shared<RuntimeLoginRequests>();
  return requests;
}

}  // namespace vantorel::login
