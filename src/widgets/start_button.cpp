/*
 * Turns what the page knows into the start button in two steps: `start_button_state` reduces the
 * facts to one state, and the label and kind are looked up from that state alone. `start_button`
 * draws the state it is given and does not consult the facts, so the caller runs the first step
 * itself.
 */
#include "widgets/start_button.h"

#include "widgets/palette.h"

#include <string>

namespace vantorel::widgets {

std::string_view start_button_label(StartButtonState state) {
  switch (state) {
    case StartButtonState::ChooseTable:
      return "选择牌桌窗口";
    case StartButtonState::PickingOnScreen:
      return "正在选择牌桌窗口…";
    case StartButtonState::WaitingFirstFrame:
      return "正在获取牌桌画面…";
    case StartButtonState::RestoringLogin:
      return "正在恢复登录…";
    case StartButtonState::LogInAndStart:
      return "登录并开始";
    case StartButtonState::StartHere:
      return "结束那边，在这里开始";
    // These share the text after the switch, which a value outside the enumeration reaches too.
    // The kind is what tells `NoProfile` and `NoAccountService` from `Start`.
    case StartButtonState::Start:
    case StartButtonState::NoProfile:
    case StartButtonState::NoAccountService:
      break;
  }
  return "开始记牌";
}

ButtonKind start_button_kind(StartButtonState state) {
  switch (state) {
    case StartButtonState::ChooseTable:
    case StartButtonState::LogInAndStart:
    case StartButtonState::Start:
    case StartButtonState::StartHere:
      return ButtonKind::Primary;
    default:
      return ButtonKind::Disabled;
  }
}

StartButtonState start_button_state(const StartButtonFacts& f) {
  using Capture = StartButtonFacts::Capture;
  if (f.picking_on_screen) return StartButtonState::PickingOnScreen;
  if (f.capture == Capture::waiting_first_frame) return StartButtonState::WaitingFirstFrame;
  // A kept frame counts only while frames arrive: with no capture, one left from before still
  // leads back to choosing a table.
  if (f.capture == Capture::none || !f.frame_kept) return StartButtonState::ChooseTable;
  if (!f.has_runtime_profile) return StartButtonState::NoProfile;
  if (!f.has_account_service) return StartButtonState::NoAccountService;
  if (f.restoring_login) return StartButtonState::RestoringLogin;
  if (!f.logged_in) return StartButtonState::LogInAndStart;
  return f.resume_next ? StartButtonState::StartHere : StartButtonState::Start;
}

ui::Element start_button(StartButtonState state) {
  return button("start", std::string(start_button_label(state)), start_button_kind(state))
      .w(220)
      .h(40)
      .flex_none()
      .text_size(FONT_SIZE_LARGE);
}

}  // namespace vantorel::widgets
