// The main page's footer (the start button with what it will do, or reset and end while a round
// is tracked) and the status card's hotkey reminder.

#include <string>

#include "console_view/shell_parts.h"
#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/containers.h"
#include "widgets/focus_navigation.h"
#include "widgets/key_caps.h"
#include "widgets/labels.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

// Hint colour for the two states that start_hint() marks as neither plain guidance nor an error:
// StartHere and NoProfile.
constexpr std::uint32_t kWarning = 0xB25E00;

// Ctrl and Alt are fixed here, so a caller passes only the last key: "H" gives the chips Ctrl,
// Alt, H. justify_between pushes the label and the chips to opposite ends of the row.
ui::Element shortcut_row(std::string label, std::string key) {
  return ui::div()
      .h(30)
      .flex_row()
      .items_center()
      .justify_between()
      .text_size(13)
      .child(ui::div().child(std::move(label)))
      .child(ui::div()
                 .flex_row()
                 .items_center()
                 .gap(4)
                 .child(widgets::key_chip("Ctrl"))
                 .child(widgets::key_chip("Alt"))
                 .child(widgets::key_chip(std::move(key))));
}

// Takes the width the buttons leave over. min_w_0 lets the column become narrower than its text;
// without it a long line would keep its full width and press on the buttons beside it.
ui::Element footer_text(ui::Element line1, ui::Element line2) {
  return ui::div()
      .flex_1()
      .min_w_0()
      .flex_col()
      .gap(2)
      .child(std::move(line1))
      .child(std::move(line2));
}

// Sets one height, padding and text size over what icon_button() returns, so the reset and end
// buttons match and differ only in icon, label and kind.
ui::Element footer_button(std::string id, std::string icon, std::string label,
                          widgets::ButtonKind kind) {
  return widgets::icon_button(std::move(id), std::move(icon), std::move(label), kind)
      .h(40)
      .px(16)
      .text_size(15);
}

}  // namespace

// Only collects facts from the console; the choice between the states is made in
// widgets::start_button_state(). A new condition for the button therefore needs a fact here and a
// rule there.
widgets::StartButtonState start_state(const Console& c) {
  using console::CaptureStatus;
  using Capture = widgets::StartButtonFacts::Capture;
  widgets::StartButtonFacts f;
  f.picking_on_screen = c.picking_on_screen;
  // Three outcomes are enough for the button: picture and window frames count alike, and waiting
  // for the first frame stays separate because it has its own hint.
  switch (c.capture_status) {
    case CaptureStatus::PictureFrames:
    case CaptureStatus::WindowFrames:
      f.capture = Capture::frames;
      break;
    case CaptureStatus::WaitingFirstFrame:
      f.capture = Capture::waiting_first_frame;
      break;
    // Every other status, Failed included, counts as no capture at all.
    default:
      f.capture = Capture::none;
      break;
  }
  // Optional members are reduced to whether they hold a value, so the button's rules never see the
  // frame, the profile or the session itself.
  f.frame_kept = c.frame.has_value();
  f.has_runtime_profile = c.prefs.selection.runtime_profile().has_value();
  f.has_account_service = c.api.has_value();
  f.restoring_login = c.restoring_login;
  f.logged_in = c.session_id.has_value();
  f.resume_next = c.resume_next;
  return widgets::start_button_state(f);
}

// An error held by the console replaces the hint of whatever state the button is in, while the
// button itself still follows the state. Callers pass the state in so that button and hint come
// from the same evaluation.
HintLine start_hint(const Console& c, widgets::StartButtonState state) {
  using S = widgets::StartButtonState;
  // A capture error is told by the table section; the footer keeps its hint then.
  if (c.error && c.capture_status != console::CaptureStatus::Failed)
    return {*c.error, widgets::DANGER};
  switch (state) {
    case S::ChooseTable:
      return {"选好牌桌后就能开始记牌", widgets::TEXT_SECONDARY};
    case S::PickingOnScreen:
      return {"正在等你选择牌桌窗口", widgets::TEXT_SECONDARY};
    case S::WaitingFirstFrame:
      return {"正在等待第一帧画面", widgets::TEXT_SECONDARY};
    case S::RestoringLogin:
      return {"正在恢复登录", widgets::TEXT_SECONDARY};
    case S::LogInAndStart:
      return {"登录后自动开始记牌", widgets::TEXT_SECONDARY};
    case S::Start:
      return {console::Console::table_status_text(), widgets::TEXT_SECONDARY};
    case S::StartHere:
      return {"账号正在其他设备记牌", kWarning};
    case S::NoProfile:
      // The reason comes from the selection's own rule check. If that check has nothing to say,
      // the text is empty and render_idle_footer() leaves the line blank.
      return {c.prefs.selection.rule_error().value_or(""), kWarning};
    case S::NoAccountService:
      return {"登录服务暂不可用", widgets::DANGER};
  }
  // Reached for a state that has no case above. With no default label, compilers can warn when a
  // new state is added without a hint.
  return {};
}

// These rows are fixed text: changing a letter here changes the reminder, not which key the
// program reacts to.
ui::Element render_shortcut_block() {
  return ui::div()
      .id("shortcuts")
      .flex_col()
      .child(widgets::section_title("快捷键").mb(6))
      .child(shortcut_row("显示或隐藏面板", "H"))
      .child(shortcut_row("重新记牌", "R"))
      .child(shortcut_row("只看牌架", "M"));
}

// The state is worked out once and then drives the hint, the look of the button and whether it can
// be clicked, so the three cannot disagree within one frame.
ui::Element render_idle_footer(Console& c, ConsoleContext& cx) {
  const widgets::StartButtonState state = start_state(c);
  const HintLine hint = start_hint(c, state);
  ui::Element hint_line = ui::div()
                              .id("start-hint")
                              .flex_row()
                              .gap(6)
                              .text_size(12)
                              .text_color(widgets::hex_color(hint.color));
  // The element with the id "start-hint" is drawn even when there is no text; only its child is
  // left out.
  if (!hint.text.empty()) hint_line.child(hint.text);
  ui::Element start = widgets::start_button(state);
  // A state that cannot be clicked gets neither a handler nor a focus ring, so the keyboard does
  // not stop at a button that would do nothing.
  if (widgets::start_button_clickable(state)) {
    start.on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                  ConsoleContext& cx) { c.on_start_click(cx); }));
    // While an overlay is open the button keeps its click handler but is not given its tab index,
    // which leaves keyboard focus to the overlay.
    if (!overlay_open(c))
      start = widgets::focus_ring(c.focus_visible, std::move(start), kStartTabIndex);
  }
  // The label stays on one line and is cut at the column's edge, so a long selection cannot make
  // the footer taller.
  return widgets::footer_bar()
      .id("footer")
      .gap(16)
      .child(footer_text(ui::div()
                             .id("footer-label")
                             .text_size(13)
                             .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                             .whitespace_nowrap()
                             .overflow_hidden()
                             .child(c.prefs.selection.label()),
                         std::move(hint_line)))
      .child(std::move(start));
}

// Its texts do not depend on the console's state, so it takes only the context; the handlers
// receive the console when a click arrives. It shares the id "footer" with the idle footer, so the
// two are meant as alternatives, not to be drawn together.
ui::Element render_tracking_footer(ConsoleContext& cx) {
  return widgets::footer_bar()
      .id("footer")
      .gap(10)
      .child(footer_text(ui::div()
                             .text_size(13)
                             .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                             .child("关闭窗口不会结束记牌"),
                         ui::div()
                             .text_size(12)
                             .text_color(widgets::hex_color(widgets::TEXT_SECONDARY))
                             .child("点通知区域的图标可以回到这里")))
      .child(footer_button("reset", "icons/refresh.svg", "重新记牌", widgets::ButtonKind::Secondary)
                 .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                          ConsoleContext& cx) { c.on_reset_click(cx); })))
      .child(footer_button("end", "icons/stop.svg", "结束记牌", widgets::ButtonKind::Danger)
                 .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                          ConsoleContext& cx) { c.on_end_click(cx); })));
}

}  // namespace vantorel::console_view
