#pragma once

// What the login view tells the console when it ends.

#include <optional>
#include <string>
#include <variant>

namespace vantorel::login {

struct LoginOutcome {
  // 1 to 512 bytes of visible ASCII; already in the credential store unless `notice` is set.
  std::string session_id;
  // The phone number masked as its first three digits, "****" and its last four.
  std::string account_label;
  // "已登录，但没能记住登录状态，下次打开需要重新登录" when the store refused the session id.
  std::optional<std::string> notice;
  friend bool operator==(const LoginOutcome&, const LoginOutcome&) = default;
};

// Emitted once; the console drops the view after either kind.
struct LoginEvent {
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct LoggedIn {
    LoginOutcome outcome;
    friend bool operator==(const LoggedIn&, const LoggedIn&) = default;
  };
  std::variant<Cancelled, LoggedIn> value;

  static LoginEvent cancelled() { return LoginEvent{Cancelled{}}; }
  static LoginEvent logged_in(LoginOutcome outcome) {
    return LoginEvent{LoggedIn{std::move(outcome)}};
  }
  friend bool operator==(const LoginEvent&, const LoginEvent&) = default;
};

}  // namespace vantorel::login
