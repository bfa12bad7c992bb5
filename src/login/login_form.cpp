// The login view's element tree: the root shared by both modes, the phone-login form with its
// rows, messages, consent line, status line and buttons, and the keyboard's tab order.
#include "login/login_texts.h"
#include "login/login_view.h"
#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/icons.h"
#include "widgets/palette.h"

namespace vantorel::login {

namespace {

using text_input::TextInput;
using widgets::hex_color;

// Both states keep the same 16 px box: ticked it is filled and holds the icon, unticked it is only
// an outline. It has no click handler of its own, so a click on it counts as one on the consent
// line around it.
ui::Element check_box(bool ticked) {
  ui::Element box = ui::div().id("consent-box").size(16).flex_none().rounded(4).flex_row().center();
  if (ticked) {
    return std::move(box)
        .bg(hex_color(widgets::INK))
        .child(widgets::icon("icons/check.svg", 12, hex_color(widgets::SURFACE)));
  }
  return std::move(box).border_1().border_color(hex_color(widgets::BORDER));
}

// Adapts a handler that needs only the view and its context to the listener signature, dropping
// the event. The handler is given the context of the click, not the one of the render that created
// it. The lambda is not mutable, so `f` must be callable as const and cannot change what it
// captured.
template <class F>
auto click(ui::Context<Login>& cx, F&& f) {
  return cx.listener([f = std::forward<F>(f)](Login& l, const ui::ClickEvent&, ui::EventContext&,
                                              ui::Context<Login>& lcx) { f(l, lcx); });
}

}  // namespace

ui::Element status_line_element(const StatusLine& line) {
  return ui::div()
      .id("status")
      .text_size(widgets::FONT_SIZE_CAPTION)
      .text_color(hex_color(line.color))
      .child(line.text);
}

// Colour and width carry separate facts, so a row can show an error and the focus together. The
// field is the last child added here; a caller may append more to its right, as the code row does
// with "resend".
ui::Element login_field_row(std::string id, std::optional<std::string> prefix,
                            const ui::Entity<TextInput>& field, bool focused, bool error_shown) {
  // The error wins over the focus for the colour, while the width below follows the focus alone:
  // an invalid focused row is 2 px DANGER, an invalid unfocused one 1 px DANGER, a valid focused
  // one 2 px ACCENT.
  const std::uint32_t border = error_shown ? widgets::DANGER
                               : focused   ? widgets::ACCENT
                                           : widgets::BORDER;
  ui::Element row = ui::div()
                        .id(std::move(id))
                        .h(44)
                        .px(12)
                        .rounded(widgets::RADIUS_INPUT)
                        .bg(hex_color(widgets::SURFACE))
                        .border(focused ? 2 : 1)
                        .border_color(hex_color(border))
                        .cursor(ui::CursorStyle::ibeam)
                        .flex_row()
                        .items_center()
                        .gap(10)
                        .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
                        .text_size(widgets::FONT_SIZE_LARGE)
                        .text_color(hex_color(widgets::INK));
  if (prefix) {
    row = std::move(row).child(ui::div()
                                   .id("prefix")
                                   .flex_none()
                                   .pr(10)
                                   .border_r(1)
                                   .border_color(hex_color(widgets::HAIRLINE))
                                   .text_size(widgets::FONT_SIZE_ROW_TITLE)
                                   .text_color(hex_color(widgets::TEXT_SECONDARY))
                                   .child(std::move(*prefix)));
  }
  return std::move(row).child(ui::view(field));
}

// The view holds at most one error, so at most one row gets a message. An empty `error` compares
// unequal to every row and returns nothing as well. Any row other than Phone and Consent falls
// through to the code message, so a new LoginField value needs a case here.
std::optional<ui::Element> login_field_error(LoginField row, std::optional<LoginField> error) {
  if (error != row) return std::nullopt;
  const std::string_view message = row == LoginField::Phone     ? texts::kPhoneInvalid
                                   : row == LoginField::Consent ? texts::kConsentMissing
                                                                : texts::kCodeInvalid;
  return ui::div()
      .id("field-error")
      .text_size(widgets::FONT_SIZE_CAPTION)
      .text_color(hex_color(widgets::DANGER))
      .child(std::string(message));
}

// The handler owns its copies of the address and of `open`, because it runs long after this call
// has returned. Opening is left to `open`, which keeps the link free of the view's type.
ui::Element login_link(const widgets::FocusRingFlag& ring, std::string id, std::string label,
                       std::string url, int tab_index, OpenLink open) {
  ui::Element link = ui::div()
                         .id(std::move(id))
                         .text_color(hex_color(widgets::ACCENT))
                         .cursor_pointer()
                         .child(std::move(label))
                         .on_click([url = std::move(url), open = std::move(open)](
                                       const ui::ClickEvent&, ui::EventContext& ecx) {
                           // The links lie inside the consent line, whose own click handler
                           // toggles the consent. Without this stop, reading the terms would also
                           // tick or untick the box.
                           ecx.stop_propagation();
                           open(url, ecx);
                         });
  return widgets::focus_ring(ring, std::move(link), tab_index);
}

// Only a failure changes the view: its message becomes the notice, and notify asks for the redraw
// that shows it in the status line. A successful open leaves an earlier notice standing.
void Login::open_document(const std::string& url, ui::Context<Login>& cx) {
  if (auto opened = options_.url_opener->open(url); !opened) {
    notice_ = opened.error().message();
    cx.notify();
  }
}

// Pending focus is applied before any element is built, since add_form reads which field is
// focused to choose the row borders. The root, with its focus handle and key handler, is the same
// in both modes, so keys reach on_key_down whether the form or the captcha is shown.
ui::Element Login::render(ui::Window& window, ui::Context<Login>& cx) {
  apply_pending_focus(window, cx);
  ui::Element root = ui::div()
                         .id("login-form")
                         .track_focus(focus_handle_)
                         .on_key_down(cx.listener(
                             [](Login& l, const ui::KeyDownEvent& event, ui::EventContext& ecx,
                                ui::Context<Login>& lcx) { l.on_key_down(event, ecx, lcx); }))
                         // The card holding the view sets the width; the column fills it.
                         .w_full()
                         .flex_col()
                         .gap(12)
                         .p(20)
                         .text_color(hex_color(widgets::INK));
  // The presence of a puzzle is the whole mode switch: while one is held the form is not drawn at
  // all, and clearing it brings the form back on the next render.
  if (puzzle_) {
    add_captcha(root, cx);
  } else {
    add_form(root, window, cx);
  }
  return widgets::with_focus_navigation(ring_flag_, std::move(root));
}

// Builds the phone, code and consent groups first, each a column with its error message under the
// row, then appends them to `root` in screen order. The tab stops 3 to 8 are given out here:
// resend, consent, the two links, login and cancel. Keep the numbers in step with the screen order
// when adding a control.
void Login::add_form(ui::Element& root, ui::Window& window, ui::Context<Login>& cx) {
  ui::App& app = cx.app();
  const TextInput& phone = phone_.read(app);
  const TextInput& code = code_.read(app);

  // A press anywhere on a row but on the field itself (which handles its own) focuses the field.
  auto focus_field = [&cx](const ui::Entity<TextInput>& field) {
    // The entity handle is captured by value because the handler outlives this render; the
    // enclosing `cx` must not be used inside it, only the `lcx` passed in.
    return cx.listener(
        [field](Login&, const ui::MouseDownEvent&, ui::EventContext& ecx, ui::Context<Login>& lcx) {
          // It goes no further: the view's root would otherwise take the focus back.
          ecx.stop_propagation();
          field.update(lcx.app(), [&](TextInput& input, ui::Context<TextInput>& fcx) {
            input.focus_at_end(ecx.window, fcx);
            fcx.notify();
          });
        });
  };

  ui::Element phone_group = ui::div().flex_col().gap(4).child(
      login_field_row("phone", std::string(texts::kPhonePrefix), phone_,
                      phone.focus_handle().is_focused(window), error_ == LoginField::Phone)
          .on_mouse_down(ui::MouseButton::left, focus_field(phone_)));
  if (auto message = login_field_error(LoginField::Phone, error_)) {
    phone_group = std::move(phone_group).child(std::move(*message));
  }

  // Whether "resend" takes a click is decided here: a click on what this render drew counts
  // only when it was enabled then.
  const ResendState resend = resend_state(app.now(), app);
  // The control sits inside the code row, whose mouse-down handler focuses the code field.
  // Stopping the press here keeps the focus where it was, while the click handler still runs.
  ui::Element resend_control =
      ui::div()
          .id("resend")
          .flex_none()
          .text_size(widgets::FONT_SIZE_BODY)
          .font_weight(widgets::FONT_WEIGHT_MEDIUM)
          .text_color(hex_color(resend.color))
          .child(resend.label)
          .on_mouse_down(
              ui::MouseButton::left,
              [](const ui::MouseDownEvent&, ui::EventContext& ecx) { ecx.stop_propagation(); })
          .on_click(click(cx, [enabled = resend.enabled](Login& l, ui::Context<Login>& lcx) {
            if (enabled) l.request_code(lcx);
          }));
  // Only an enabled control is wrapped in a focus ring, and with it gets stop 3. While it is
  // counting down, Tab therefore goes from the code field straight to the consent line at 4.
  resend_control = resend.enabled ? widgets::focus_ring(
                                        ring_flag_, std::move(resend_control).cursor_pointer(), 3)
                                  : std::move(resend_control).cursor_default();

  ui::Element code_group = ui::div().flex_col().gap(4).child(
      login_field_row("code", std::nullopt, code_, code.focus_handle().is_focused(window),
                      error_ == LoginField::Code)
          .child(std::move(resend_control))
          .on_mouse_down(ui::MouseButton::left, focus_field(code_)));
  if (auto message = login_field_error(LoginField::Code, error_)) {
    code_group = std::move(code_group).child(std::move(*message));
  }

  // The links keep copies of this callback in the element tree, so it holds the view weakly and
  // those copies do not keep the view alive.
  OpenLink open = [weak = cx.weak_entity()](const std::string& url, ui::EventContext& ecx) {
    weak.update(ecx.app, [&](Login& l, ui::Context<Login>& lcx) { l.open_document(url, lcx); });
  };
  // The whole line is one click target, so the lead text and the box both toggle the consent; only
  // the two links keep their clicks to themselves. It has its own focus handle and tab stop,
  // separate from theirs.
  ui::Element consent =
      ui::div()
          .id("consent")
          .track_focus(consent_focus_)
          .rounded(4)
          .flex_row()
          .items_center()
          .gap(8)
          .cursor_pointer()
          .text_size(widgets::FONT_SIZE_CAPTION)
          .text_color(hex_color(widgets::TEXT_SECONDARY))
          .on_click(click(cx, [](Login& l, ui::Context<Login>& lcx) { l.toggle_consent(lcx); }))
          .child(check_box(consent_))
          .child(ui::div()
                     .flex_row()
                     .child(ui::div().id("consent-lead").child(std::string(texts::kConsentLead)))
                     .child(login_link(ring_flag_, "terms", std::string(texts::kTerms),
                                       links_.terms, 5, open))
                     .child(std::string(texts::kAnd))
                     .child(login_link(ring_flag_, "privacy", std::string(texts::kPrivacy),
                                       links_.privacy, 6, open)));
  ui::Element consent_group = ui::div().flex_col().gap(4).child(
      ui::div().flex_row().child(widgets::focus_ring(ring_flag_, std::move(consent), 4)));
  // The message goes beside the consent line in the column, not inside it, so a click on the
  // message does not toggle the consent.
  if (auto message = login_field_error(LoginField::Consent, error_)) {
    consent_group = std::move(consent_group).child(std::move(*message));
  }

  // The element is moved out, extended and assigned back, so `root` is valid again after each
  // statement and the caller sees the children added through the reference.
  root = std::move(root)
             .child(ui::div()
                        .id("title")
                        .mb(4)
                        .text_size(widgets::FONT_SIZE_LOGIN_TITLE)
                        .font_weight(widgets::FONT_WEIGHT_BOLD)
                        .child(std::string(texts::kFormTitle)))
             .child(std::move(phone_group))
             .child(std::move(code_group))
             .child(std::move(consent_group));
  // With neither a request running nor a notice set there is no line, and the element is left out
  // instead of being drawn empty.
  if (auto line = status_line(busy_, notice_)) {
    root = std::move(root).child(status_line_element(*line));
  }
  // The button looks the same while a request is running; what a press does then is left to
  // submit_login.
  ui::Element login_button =
      widgets::button(std::string(texts::kLogin), std::string(texts::kLogin),
                      widgets::ButtonKind::Primary)
          .h(44)
          .rounded(widgets::RADIUS_SMALL_FRAME)
          .text_size(widgets::FONT_SIZE_LARGE)
          .on_click(click(cx, [](Login& l, ui::Context<Login>& lcx) { l.submit_login(lcx); }));
  ui::Element cancel_control =
      ui::div()
          .id("cancel-login")
          .text_size(widgets::FONT_SIZE_BODY)
          .text_color(hex_color(widgets::TEXT_SECONDARY))
          .cursor_pointer()
          .child(std::string(texts::kCancel))
          .on_click(click(cx, [](Login& l, ui::Context<Login>& lcx) { l.cancel(lcx); }));
  // Login and cancel come last, as stops 7 and 8, below the status line when there is one.
  root = std::move(root)
             .child(widgets::focus_ring(ring_flag_, std::move(login_button), 7))
             .child(ui::div()
                        .id("cancel-row")
                        .flex_row()
                        .justify_center()
                        .child(widgets::focus_ring(ring_flag_, std::move(cancel_control), 8)));
}

}  // namespace vantorel::login
