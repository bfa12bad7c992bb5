#pragma once

// The login view: the phone number with its consent, the slider captcha, the SMS code with its
// resend countdown, and the three account requests that run behind them. It lives on the UI
// thread inside the console window (drawn in the 340 px column of the console's login card) and
// ends with one `LoginEvent`.
//
//   auto login = login::Login::create(api, focus_visible, window, app);
//   auto events = cx.subscribe<login::LoginEvent>(login, on_login_event);
//   ... ui::view(login) in the login card ...

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "control/api_client.h"
#include "login/document_links.h"
#include "login/login_event.h"
#include "login/login_requests.h"
#include "login/puzzle.h"
#include "text_input/text_input.h"
#include "ui/clock.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/url_opener.h"
#include "ui/window.h"
#include "widgets/focus_navigation.h"

namespace vantorel::login {

// The input a validation message belongs to, and the one that takes the focus for it.
enum class LoginField : std::uint8_t { Phone = 0, Consent = 1, Code = 2 };

// The last SMS request that succeeded.
struct LastSend {
  std::string phone;
  ui::Instant sent_at;
};

// The resend control as one render draws it.
struct ResendState {
  std::string label;
  std::uint32_t color = 0;  // 0xRRGGBB
  bool enabled = false;
  friend bool operator==(const ResendState&, const ResendState&) = default;
};

// The status line under the consent: the busy text, else the notice, else nothing.
struct StatusLine {
  std::string text;
  std::uint32_t color = 0;
  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};
std::optional<StatusLine> status_line(bool busy, const std::string& notice);
ui::Element status_line_element(const StatusLine& line);

// What the view uses of the world besides the account client; every member left empty takes the
// program's default.
struct LoginOptions {
  std::shared_ptr<LoginRequests> requests;    // the runtime's
  std::shared_ptr<ui::UrlOpener> url_opener;  // the desktop's
  std::optional<DocumentLinks> links;         // the built-in addresses
  // Called with the id of each captcha picture the view stops showing, so that the windows'
  // picture caches can let go of it at once.
  std::function<void(std::uint64_t image_id)> release_image;
};

class Login {
 public:
  // Makes the view: the two fields with their subscriptions, the phone field focused with the
  // caret at its end, new focus handles, and everything else at its start.
  static ui::Entity<Login> create(control::ApiClient api, widgets::FocusRingFlag ring_flag,
                                  ui::Window& window, ui::App& app, LoginOptions options = {});

  // ---- actions
  // Validates the phone number and consent, then asks for a captcha (unless a code went to this
  // number less than a minute ago). Nothing while a request runs.
  void request_code(ui::Context<Login>& cx);
  // Validates the number, consent and code, then logs in. Nothing while a request runs.
  void submit_login(ui::Context<Login>& cx);
  // Sends the piece's position with the captcha key. Nothing while a request runs or without a
  // puzzle.
  void submit_puzzle(ui::Context<Login>& cx);
  // Drops the puzzle (its pictures are released) and ends any knob drag.
  void clear_puzzle(ui::Context<Login>& cx);
  // "escape" cancels without a puzzle; "left", "right" and "enter" serve the captcha. Nothing
  // while a request runs.
  void on_key_down(const ui::KeyDownEvent& event, ui::EventContext& ecx, ui::Context<Login>& cx);
  void toggle_consent(ui::Context<Login>& cx);
  // Opens a document address; a refusal becomes the notice.
  void open_document(const std::string& url, ui::Context<Login>& cx);
  // Emits `Cancelled` (once: the view emits nothing after its first event).
  void cancel(ui::Context<Login>& cx);

  // ---- knob drag (window x coordinates)
  void press_knob(float pointer_x, ui::Window& window, ui::Context<Login>& cx);
  void move_pointer(float pointer_x, ui::Context<Login>& cx);
  void release_pointer(ui::Context<Login>& cx);

  // ---- state
  const std::string& notice() const { return notice_; }
  const std::optional<Puzzle>& puzzle() const { return puzzle_; }
  const std::optional<LastSend>& last_send() const { return last_send_; }
  bool busy() const { return busy_; }
  bool consent() const { return consent_; }
  std::int32_t knob() const { return knob_; }
  bool dragging() const { return dragging_ == 1; }
  std::optional<LoginField> error() const { return error_; }
  std::optional<LoginField> pending_focus() const { return pending_focus_; }
  bool ended() const { return ended_; }
  const ui::Entity<text_input::TextInput>& phone() const { return phone_; }
  const ui::Entity<text_input::TextInput>& code() const { return code_; }
  const ui::FocusHandle& focus_handle() const { return focus_handle_; }
  const ui::FocusHandle& consent_focus() const { return consent_focus_; }
  const DocumentLinks& links() const { return links_; }
  // The resend control at `now`, for the phone field's current text.
  ResendState resend_state(ui::Instant now, const ui::App& app) const;

  // ---- presentation (login_form.cpp, slider_captcha.cpp)
  ui::Element render(ui::Window& window, ui::Context<Login>& cx);

  // ---- request results, applied on the UI thread by the tasks that waited for them
  void apply_captcha(control::ApiResult<Puzzle> result, const std::string& phone,
                     ui::Context<Login>& cx);
  void apply_sms(control::ApiResult<void> result, const std::string& phone, ui::Context<Login>& cx);
  void apply_login(control::ApiResult<control::LoginOutcome> result, std::string account_label,
                   ui::Context<Login>& cx);
  // One tick of the countdown started at `sent_at`: redraws, and tells whether to go on.
  bool countdown_tick(ui::Instant sent_at, ui::Context<Login>& cx);

  Login(control::ApiClient api, widgets::FocusRingFlag ring_flag, LoginOptions options,
        ui::Entity<text_input::TextInput> phone, ui::Entity<text_input::TextInput> code,
        ui::WindowHandle window);

 private:
  bool validate(bool with_code, ui::Context<Login>& cx);
  void empty_code(ui::Context<Login>& cx);
  void on_phone_event(text_input::TextInputEvent event, ui::Context<Login>& cx);
  void on_code_event(text_input::TextInputEvent event, ui::Context<Login>& cx);
  void apply_pending_focus(ui::Window& window, ui::Context<Login>& cx);
  void emit_once(LoginEvent event, ui::Context<Login>& cx);
  const std::string& phone_text(const ui::App& app) const;
  void add_form(ui::Element& root, ui::Window& window, ui::Context<Login>& cx);
  void add_captcha(ui::Element& root, ui::Context<Login>& cx);

  control::ApiClient api_;
  LoginOptions options_;
  DocumentLinks links_;
  std::string notice_;
  std::optional<Puzzle> puzzle_;
  std::optional<LastSend> last_send_;
  ui::FocusHandle focus_handle_;
  ui::FocusHandle consent_focus_;
  widgets::FocusRingFlag ring_flag_;
  ui::Entity<text_input::TextInput> phone_;
  ui::Entity<text_input::TextInput> code_;
  ui::WindowHandle window_;
  ui::Subscription phone_events_;
  ui::Subscription code_events_;
  std::uint32_t dragging_ = 0;
  float drag_start_x_ = 0;
  float drag_start_px_ = 0;
  std::int32_t knob_ = 0;
  bool consent_ = false;
  bool busy_ = false;
  std::optional<LoginField> pending_focus_;
  std::optional<LoginField> error_;
  // A new captcha takes the keyboard focus at the next render, so that its keys reach the view.
  bool focus_view_ = false;
  bool ended_ = false;
};

// ---- pieces of the form, for the form and its tests
// A phone number is 11 ASCII digits exactly.
bool is_valid_phone(std::string_view text);
// The code with Unicode white space trimmed from both ends.
std::string trimmed_code(std::string_view text);
// 6 to 16 characters (Unicode scalar values).
bool is_valid_code(std::string_view trimmed);
// "138****8000": the first three characters, "****", the last four.
std::string account_label(std::string_view phone);

// The row of a field: the optional prefix, then the field's own view.
ui::Element login_field_row(std::string id, std::optional<std::string> prefix,
                            const ui::Entity<text_input::TextInput>& field, bool focused,
                            bool error_shown);
// The validation message under the row of `row`, when `error` names it.
std::optional<ui::Element> login_field_error(LoginField row, std::optional<LoginField> error);
// A link that asks `open` to show `url`; its click goes no further (the consent line around it
// does not toggle).
using OpenLink = std::function<void(const std::string& url, ui::EventContext& ecx)>;
ui::Element login_link(const widgets::FocusRingFlag& ring, std::string id, std::string label,
                       std::string url, int tab_index, OpenLink open);

}  // namespace vantorel::login
