// The login view's state and flow: validation, the three requests and their results, the resend
// countdown, the fields' events, deferred focus and the view's one event.
#include "login/login_view.h"

#include <chrono>
#include <utility>

#include "login/login_texts.h"
#include "text_input/utf8.h"
#include "widgets/palette.h"

namespace vantorel::login {

namespace {

using text_input::TextInput;
using text_input::TextInputEvent;
using WeakLogin = ui::WeakEntity<Login>;

// Carries the login from the phone number to its single closing event. An action checks its input,
// sets `busy_` and starts a task; the task waits for the request and hands the result to the
// matching apply method, which clears `busy_` again. A captcha result stores the puzzle, its
// answer leads to the SMS result, and that starts the countdown. Each task gets the phone number
// it was started for, so a result can be compared with what the field holds by then. Focus changes
// that arise without a window at hand are noted in members and carried out later by
// `apply_pending_focus`.
constexpr std::int64_t kResendSeconds = 60;

// Rounds down, so 59.9 seconds count as 59. A `now` that is not after `then` gives 0, never a
// negative number.
std::int64_t whole_seconds_since(ui::Instant then, ui::Instant now) {
  if (now <= then) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
}

// The code points with the Unicode White_Space property, among them the no-break space 0xA0 and
// the ideographic space 0x3000. The zero width space 0x200B is not one of them, so it is kept as
// part of a code.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The display text of a failed request: its outermost message.
std::string display_text(const control::ApiError& error) { return error.error().message(); }

// ---- the tasks that wait for the requests. Each holds the view weakly: a result that arrives
// after the view is gone is dropped without a word.

ui::Task captcha_task(WeakLogin weak, ui::App& app, std::shared_ptr<LoginRequests> requests,
                      control::ApiClient api, std::string phone) {
  using R = control::ApiResult<Puzzle>;
  // The phone number is not part of this request. The task only carries it along so that
  // `apply_captcha` can tell whether the field has changed since.
  std::function<void(std::function<void(R)>)> start = [requests, api](std::function<void(R)> done) {
    requests->fetch_captcha(api, std::move(done));
  };
  auto answer = app.wait_for<R>(start);
  R result = co_await answer;
  weak.update(app, [&](Login& l, ui::Context<Login>& cx) {
    l.apply_captcha(std::move(result), phone, cx);
  });
}

ui::Task sms_task(WeakLogin weak, ui::App& app, std::shared_ptr<LoginRequests> requests,
                  control::ApiClient api, std::string phone, std::string key, PuzzleAnswer at) {
  using R = control::ApiResult<void>;
  std::function<void(std::function<void(R)>)> start = [requests, api, phone, key,
                                                       at](std::function<void(R)> done) {
    requests->request_sms_code(api, phone, key, at.x, at.y, std::move(done));
  };
  auto answer = app.wait_for<R>(start);
  R result = co_await answer;
  weak.update(app,
              [&](Login& l, ui::Context<Login>& cx) { l.apply_sms(std::move(result), phone, cx); });
}

ui::Task login_task(WeakLogin weak, ui::App& app, std::shared_ptr<LoginRequests> requests,
                    control::ApiClient api, std::string phone, std::string code,
                    std::string label) {
  using R = control::ApiResult<control::LoginOutcome>;
  std::function<void(std::function<void(R)>)> start = [requests, api, phone,
                                                       code](std::function<void(R)> done) {
    requests->login_with_code(api, phone, code, std::move(done));
  };
  auto answer = app.wait_for<R>(start);
  R result = co_await answer;
  // `label` was made from the number that was sent, so editing the field during the request
  // doesn't change the account shown.
  weak.update(app, [&](Login& l, ui::Context<Login>& cx) {
    l.apply_login(std::move(result), std::move(label), cx);
  });
}

ui::Task countdown_task(WeakLogin weak, ui::App& app, ui::Instant sent_at) {
  while (true) {
    // The wait comes first: the redraw in `apply_sms` shows the full 60 seconds, and the first
    // tick follows a second later.
    auto tick = app.timer(std::chrono::seconds(1));
    co_await tick;
    bool go_on = false;
    // `update` gives false once the view is gone. That ends the loop just as `go_on` does, so the
    // timer doesn't outlive its view for more than one tick.
    if (!weak.update(app, [&](Login& l, ui::Context<Login>& cx) {
          go_on = l.countdown_tick(sent_at, cx);
        })) {
      co_return;
    }
    if (!go_on) co_return;
  }
}

}  // namespace

// ---- pieces shared with the form

bool is_valid_phone(std::string_view text) {
  if (text.size() != 11) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string trimmed_code(std::string_view text) {
  // The positions of the first and the last character that is not white space.
  std::size_t begin = text.size(), end = 0;
  // `decode_utf8` moves `pos` past what it read, and `at` keeps where that began. Bytes that don't
  // decode count as text, not as white space. For " 12 34 " the loop ends with begin 1 and end 6,
  // which gives "12 34": white space inside the code stays.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const std::optional<char32_t> c = text_input::decode_utf8(text, pos);
    if (c && is_unicode_white_space(*c)) continue;
    if (begin == text.size()) begin = at;
    end = pos;
  }
  // Nothing but white space leaves begin at the size and end at 0.
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

bool is_valid_code(std::string_view trimmed) {
  // Counts characters and not bytes, and asks nothing about digits, so letters pass as well.
  const std::size_t n = text_input::char_count(trimmed);
  return n >= 6 && n <= 16;
}

std::string account_label(std::string_view phone) {
  // Callers pass a valid phone number (11 ASCII digits); anything shorter is masked whole.
  if (phone.size() < 7) return "****";
  // From seven bytes on, the head of three and the tail of four can't overlap, and the start of
  // the tail can't fall below 0.
  return std::string(phone.substr(0, 3)) + "****" + std::string(phone.substr(phone.size() - 4));
}

std::optional<StatusLine> status_line(bool busy, const std::string& notice) {
  if (busy) return StatusLine{std::string(texts::kBusy), widgets::TEXT_SECONDARY};
  if (notice.empty()) return std::nullopt;
  // The whole text is compared, so only the plain "code sent" notice gets the success colour.
  // `kCodeSentWait` begins with the same words but is drawn as a problem.
  return StatusLine{notice, notice == texts::kCodeSent ? widgets::SUCCESS : widgets::DANGER};
}

// ---- construction

Login::Login(control::ApiClient api, widgets::FocusRingFlag ring_flag, LoginOptions options,
             ui::Entity<TextInput> phone, ui::Entity<TextInput> code, ui::WindowHandle window)
    : api_(std::move(api)),
      options_(std::move(options)),
      links_(options_.links ? *options_.links : default_document_links()),
      consent_focus_(ui::FocusHandle().tab_index(4).tab_stop(true)),
      ring_flag_(std::move(ring_flag)),
      phone_(std::move(phone)),
      code_(std::move(code)),
      window_(window) {
  // Filled in once here, so the actions can pass `options_.requests` on without checking it for
  // null.
  if (!options_.requests) options_.requests = runtime_login_requests();
  if (!options_.url_opener) options_.url_opener = ui::desktop_url_opener();
}

ui::Entity<Login> Login::create(control::ApiClient api, widgets::FocusRingFlag ring_flag,
                                ui::Window& window, ui::App& app, LoginOptions options) {
  ui::Entity<TextInput> phone = text_input::new_phone_input(app);
  ui::Entity<TextInput> code = text_input::new_code_input(app);
  // The builder moves `api`, `ring_flag` and `options` into the view, so it can run only once.
  // `phone` and `code` are passed as copies, because the subscriptions and the focus call below
  // still use them.
  ui::Entity<Login> login = app.new_entity<Login>([&](ui::Context<Login>& cx) {
    Login view(std::move(api), std::move(ring_flag), std::move(options), phone, code,
               window.handle());
    view.phone_events_ = cx.subscribe<TextInputEvent>(
        phone, [](Login& l, const ui::Entity<TextInput>&, const TextInputEvent& event,
                  ui::Context<Login>& lcx) { l.on_phone_event(event, lcx); });
    view.code_events_ = cx.subscribe<TextInputEvent>(
        code, [](Login& l, const ui::Entity<TextInput>&, const TextInputEvent& event,
                 ui::Context<Login>& lcx) { l.on_code_event(event, lcx); });
    return view;
  });
  phone.update(
      app, [&](TextInput& field, ui::Context<TextInput>& fcx) { field.focus_at_end(window, fcx); });
  return login;
}

const std::string& Login::phone_text(const ui::App& app) const { return phone_.read(app).text(); }

// ---- validation and the three actions

bool Login::validate(bool with_code, ui::Context<Login>& cx) {
  std::optional<LoginField> failed;
  if (!is_valid_phone(phone_text(cx.app()))) {
    failed = LoginField::Phone;
  } else if (!consent_) {
    failed = LoginField::Consent;
  } else if (with_code && !is_valid_code(trimmed_code(code_.read(cx.app()).text()))) {
    failed = LoginField::Code;
  }
  if (!failed) return true;
  notice_.clear();
  error_ = failed;
  pending_focus_ = failed;
  cx.notify();
  return false;
}

void Login::request_code(ui::Context<Login>& cx) {
  if (busy_ || ended_) return;
  if (!validate(false, cx)) return;
  const std::string phone = phone_text(cx.app());
  // Blocks the same number up to and including whole second 59 and lets it through at 60, the
  // moment at which `resend_state` stops counting. Another number is not held up.
  if (last_send_ && last_send_->phone == phone &&
      whole_seconds_since(last_send_->sent_at, cx.app().now()) <= kResendSeconds - 1) {
    notice_ = texts::kCodeSentWait;
    cx.notify();
    return;
  }
  // Set before the task starts, so that a result can only find `busy_` set and clear it, whenever
  // it arrives.
  busy_ = true;
  error_.reset();
  notice_.clear();
  // When this is called with a captcha showing, its pictures are released now and the form returns
  // while the next one loads.
  clear_puzzle(cx);
  captcha_task(cx.weak_entity(), cx.app(), options_.requests, api_, phone);
  cx.notify();
}

void Login::submit_puzzle(ui::Context<Login>& cx) {
  if (busy_ || ended_ || !puzzle_) return;
  // The position is fixed here, so moving the knob while the request runs doesn't change what was
  // sent. The puzzle itself stays until `apply_sms` drops it.
  const PuzzleAnswer at = puzzle_answer(knob_, puzzle_->tile());
  busy_ = true;
  sms_task(cx.weak_entity(), cx.app(), options_.requests, api_, phone_text(cx.app()),
           puzzle_->challenge.key, at);
  cx.notify();
}

void Login::submit_login(ui::Context<Login>& cx) {
  if (busy_ || ended_) return;
  const std::string code = trimmed_code(code_.read(cx.app()).text());
  if (!validate(true, cx)) return;
  // A copy, since `phone_text` returns a reference into the field and the request needs the number
  // as it is now.
  const std::string phone = phone_text(cx.app());
  busy_ = true;
  error_.reset();
  notice_.clear();
  login_task(cx.weak_entity(), cx.app(), options_.requests, api_, phone, code,
             account_label(phone));
  cx.notify();
}

void Login::clear_puzzle(ui::Context<Login>&) {
  if (puzzle_) {
    if (options_.release_image) {
      // The ids are read before the reset below lets go of the pictures. A picture that is null is
      // skipped.
      if (puzzle_->background) options_.release_image(puzzle_->background->id());
      if (puzzle_->piece) options_.release_image(puzzle_->piece->id());
    }
    puzzle_.reset();
  }
  // Outside the check, so a drag ends even when there was no puzzle to drop.
  dragging_ = 0;
}

// ---- results

void Login::apply_captcha(control::ApiResult<Puzzle> result, const std::string& phone,
                          ui::Context<Login>& cx) {
  busy_ = false;
  // A captcha asked for another number, or with the consent since withdrawn, is not shown.
  if (phone_text(cx.app()) != phone || !consent_) {
    cx.notify();
    return;
  }
  if (!result) {
    notice_ = display_text(result.error());
  } else {
    // A puzzle still held has its pictures released before it is overwritten, otherwise
    // `release_image` would never hear of them.
    clear_puzzle(cx);
    knob_ = 0;
    puzzle_ = std::move(*result);
    focus_view_ = true;
  }
  cx.notify();
}

void Login::apply_sms(control::ApiResult<void> result, const std::string& phone,
                      ui::Context<Login>& cx) {
  busy_ = false;
  clear_puzzle(cx);
  if (!result) {
    const control::Rejection* rejection = result.error().find_rejection();
    // On this code a new captcha is asked for at once. `busy_` must already be false, or
    // `request_code` would return at its first line. The notice is set afterwards because
    // `request_code` clears it; in this order the reason for the refusal stays while the new
    // captcha loads.
    if (rejection && rejection->code == 1001) request_code(cx);
    notice_ = display_text(result.error());
    cx.notify();
    return;
  }
  const ui::Instant sent_at = cx.app().now();
  // Recorded even if the field holds another number by now, so going back to the first number
  // within the minute still meets the wait.
  last_send_ = LastSend{phone, sent_at};
  if (phone_text(cx.app()) == phone) {
    pending_focus_ = LoginField::Code;
    empty_code(cx);
    notice_ = texts::kCodeSent;
    // The task gets the same instant that `last_send_` holds, which is how `countdown_tick` knows
    // its own countdown from a later one.
    countdown_task(cx.weak_entity(), cx.app(), sent_at);
  }
  cx.notify();
}

void Login::apply_login(control::ApiResult<control::LoginOutcome> result, std::string account_label,
                        ui::Context<Login>& cx) {
  busy_ = false;
  if (!result) {
    notice_ = display_text(result.error());
  } else {
    // If the view was cancelled while the request ran, `emit_once` drops this event and the owner
    // hears only of the cancellation.
    emit_once(
        LoginEvent::logged_in(LoginOutcome{std::move(result->session_id), std::move(account_label),
                                           std::move(result->notice)}),
        cx);
  }
  cx.notify();
}

// ---- countdown

ResendState Login::resend_state(ui::Instant now, const ui::App& app) const {
  const std::string& phone = phone_text(app);
  if (last_send_ && last_send_->phone == phone) {
    const std::int64_t left =
        std::max<std::int64_t>(kResendSeconds - whole_seconds_since(last_send_->sent_at, now), 0);
    if (left > 0) {
      return ResendState{std::to_string(left) + std::string(texts::kSecondsToResend),
                         widgets::TEXT_MUTED, false};
    }
    return ResendState{std::string(texts::kResend), widgets::ACCENT, true};
  }
  // Readiness changes only the colour. The control stays enabled, and `request_code` checks the
  // input and names what is missing.
  const bool ready = is_valid_phone(phone) && consent_;
  return ResendState{std::string(texts::kGetCode), ready ? widgets::ACCENT : widgets::TEXT_MUTED,
                     true};
}

bool Login::countdown_tick(ui::Instant sent_at, ui::Context<Login>& cx) {
  // Redraws before deciding, so the last tick, at 60 seconds, still turns the countdown into the
  // resend label.
  cx.notify();
  return last_send_ && last_send_->phone == phone_text(cx.app()) &&
         last_send_->sent_at == sent_at &&
         whole_seconds_since(sent_at, cx.app().now()) < kResendSeconds;
}

// ---- fields, consent, keys and the end

void Login::empty_code(ui::Context<Login>& cx) {
  code_.update(cx.app(),
               [](TextInput& field, ui::Context<TextInput>& fcx) { field.set_text("", fcx); });
}

void Login::on_phone_event(TextInputEvent event, ui::Context<Login>& cx) {
  if (event == TextInputEvent::Changed) {
    // A code belongs to the number it was sent to, so changing the number discards it.
    if (!code_.read(cx.app()).text().empty()) empty_code(cx);
    error_.reset();
    notice_.clear();
    cx.notify();
    return;
  }
  // Submitting a number that already received a code moves on to the code field, however long ago
  // the code was sent, instead of asking for another captcha.
  if (last_send_ && last_send_->phone == phone_text(cx.app())) {
    // The event brings no window, so it is looked up by its handle; if that finds none, the focus
    // stays as it is.
    if (ui::Window* window = cx.app().window(window_)) {
      code_.update(cx.app(), [&](TextInput& field, ui::Context<TextInput>& fcx) {
        field.focus_at_end(*window, fcx);
        fcx.notify();
      });
    }
    return;
  }
  request_code(cx);
}

void Login::on_code_event(TextInputEvent event, ui::Context<Login>& cx) {
  if (event == TextInputEvent::Submitted) {
    submit_login(cx);
    return;
  }
  // Leaves the notice alone, so typing the code, or emptying it in `apply_sms`, doesn't wipe the
  // message that it was sent.
  if (error_ == LoginField::Code) error_.reset();
  cx.notify();
}

void Login::toggle_consent(ui::Context<Login>& cx) {
  consent_ = !consent_;
  // Only the consent error is settled by ticking the box; an error about the phone number or the
  // code stays.
  if (consent_ && error_ == LoginField::Consent) error_.reset();
  cx.notify();
}

void Login::cancel(ui::Context<Login>& cx) { emit_once(LoginEvent::cancelled(), cx); }

void Login::emit_once(LoginEvent event, ui::Context<Login>& cx) {
  if (ended_) return;
  // Set before the event goes out, so a subscriber that calls `cancel` from its handler causes no
  // second event.
  ended_ = true;
  cx.emit(std::move(event));
}

void Login::on_key_down(const ui::KeyDownEvent& event, ui::EventContext& ecx,
                        ui::Context<Login>& cx) {
  if (busy_) return;
  const std::string& key = event.keystroke.key;
  if (puzzle_) {
    const KnobRange range = knob_range(puzzle_->tile());
    if (key == "left" || key == "right") {
      // Widened to 64 bits before the step, so it can't overflow before the clamp. A tile at x 0
      // has 0 as its lower end, so "left" gives -1, which is clamped back to 0.
      knob_ = range.clamp(std::int64_t{knob_} + (key == "left" ? -1 : 1));
      cx.notify();
    } else if (key == "enter") {
      submit_puzzle(cx);
      cx.notify();
    }
    // With a captcha showing, other keys end here: "escape" doesn't cancel the login and keeps
    // propagating.
    return;
  }
  if (key == "escape") {
    cancel(cx);
    ecx.stop_propagation();
  }
}

void Login::apply_pending_focus(ui::Window& window, ui::Context<Login>& cx) {
  // The fields are not drawn while the captcha is: without this the focus would stay with a
  // hidden field and the captcha's keys would reach nothing.
  if (std::exchange(focus_view_, false) && puzzle_) focus_handle_.focus(window);
  // Taken and cleared in one step, so a later render doesn't pull the focus back from where the
  // user has moved it. When both requests are pending, the field is focused last and wins.
  const std::optional<LoginField> field = std::exchange(pending_focus_, std::nullopt);
  if (!field) return;
  if (*field == LoginField::Consent) {
    consent_focus_.focus(window);
    return;
  }
  const ui::Entity<TextInput>& target = *field == LoginField::Phone ? phone_ : code_;
  target.update(cx.app(), [&](TextInput& input, ui::Context<TextInput>& fcx) {
    input.focus_at_end(window, fcx);
  });
}

// ---- knob drag

void Login::press_knob(float pointer_x, ui::Window& window, ui::Context<Login>& cx) {
  focus_handle_.focus(window);
  dragging_ = 1;
  // The drag is measured from these two values at every move and not from one move to the next, so
  // rounding to whole knob steps doesn't add up.
  drag_start_x_ = pointer_x;
  drag_start_px_ = puzzle_ ? knob_position(knob_, puzzle_->tile()) : 0.0f;
  cx.notify();
}

void Login::move_pointer(float pointer_x, ui::Context<Login>& cx) {
  // Pointer moves without a press on the knob change nothing. `busy_` is not looked at, so the
  // knob can still be dragged while an answer is on its way.
  if (dragging_ != 1) return;
  if (puzzle_) knob_ = knob_for_drag(pointer_x, drag_start_x_, drag_start_px_, puzzle_->tile());
  cx.notify();
}

void Login::release_pointer(ui::Context<Login>& cx) {
  const bool was_dragging = dragging_ == 1;
  // Cleared before submitting, so the drag is over even if `submit_puzzle` turns the answer down.
  dragging_ = 0;
  if (was_dragging) submit_puzzle(cx);
}

}  // namespace vantorel::login
