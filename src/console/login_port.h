#pragma once

// The embedded login view as the controller sees it: created in the console window with a copy
// of the account client and the shared focus-ring flag, drawn by the console page while the
// controller holds it, reporting its end through one `LoginEvent`.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "control/api_client.h"
#include "ui/element.h"

namespace vantorel::ui {
class App;
class Window;
}  // namespace vantorel::ui

namespace vantorel::console {

struct LoginResult {
  // 1..512 bytes, already stored in the credential store when that was possible.
  std::string session_id;
  // The phone number masked as its first three digits, "****" and its last four.
  std::string account_label;
  // Set when the credential store refused the session id.
  std::optional<std::string> notice;
  friend bool operator==(const LoginResult&, const LoginResult&) = default;
};

struct LoginEvent {
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct LoggedIn {
    LoginResult outcome;
    friend bool operator==(const LoggedIn&, const LoggedIn&) = default;
  };
  std::variant<Cancelled, LoggedIn> value;
  friend bool operator==(const LoginEvent&, const LoginEvent&) = default;
};

// One login view; releasing it releases the view (and its event subscription).
class LoginView {
 public:
  virtual ~LoginView() = default;
  // What the console page embeds while the view is shown.
  virtual ui::Element element() = 0;
};

class LoginFactory {
 public:
  virtual ~LoginFactory() = default;
  // Creates the view with empty fields. `on_event` runs on the UI thread, outside any update of
  // the controller, once per event the view emits.
  virtual std::unique_ptr<LoginView> create(ui::App& app, ui::Window& window,
                                            control::ApiClient api,
                                            std::shared_ptr<bool> focus_visible,
                                            std::function<void(LoginEvent)> on_event) = 0;
};

}  // namespace vantorel::console
