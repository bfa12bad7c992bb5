/*
 * Turns the console's present state into an element tree for its window. Nothing is kept here
 * between builds, so a change in the console shows once the page is built again. Clicks go the
 * other way: each button's listener calls a handler of the console, which does the work. Optional
 * parts (error, preview, sign-in button, sign-in form) are appended after checking the field they
 * depend on, and the order of the appends is their order on the page.
 */
#include "startup/placeholder_page.h"

#include <string>

#include "widgets/animations.h"
#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/palette.h"
#include "widgets/title_bar.h"

namespace vantorel::startup {

namespace {

using console::CaptureStatus;
using console::Console;

const char* capture_text(CaptureStatus status) {
  switch (status) {
    case CaptureStatus::Idle:
      return "未选择牌桌";
    case CaptureStatus::WaitingFirstFrame:
      return "等候画面";
    case CaptureStatus::WindowFrames:
      return "正在读取牌桌窗口";
    case CaptureStatus::PictureFrames:
      return "正在读取牌局图片";
    case CaptureStatus::Closed:
      return "牌桌窗口已关闭";
    case CaptureStatus::Failed:
      return "读取失败";
  }
  // Reached by a status that has no case above; the source line then ends right after its prefix
  // or separator.
  return "";
}

// Takes the text by value and moves it into the element, so the element holds no reference to the
// console's strings.
ui::Element line(std::string text, std::uint32_t colour, float size = widgets::FONT_SIZE_BODY) {
  return ui::div().text_size(size).text_color(widgets::hex_color(colour)).child(std::move(text));
}

// The sign-in form on a white card, centred over the dimmed page, which takes no pointer input
// while the form is open.
ui::Element login_layer(ui::Element form) {
  return ui::div()
      .id("login-layer")
      .absolute()
      .inset_0()
      .block_pointer()
      .bg(widgets::hex_color(0).opacity(0.36f))
      .flex_col()
      .center()
      .child(ui::div()
                 .id("login-card")
                 .w(380)
                 .flex_none()
                 .rounded(widgets::RADIUS_CARD)
                 .overflow_hidden()
                 .bg(widgets::hex_color(widgets::SURFACE))
                 .shadow({{widgets::hex_color(0).opacity(0.1f), {0, 10}, 15, -3},
                          {widgets::hex_color(0).opacity(0.1f), {0, 4}, 6, -4}})
                 .child(std::move(form)));
}

}  // namespace

ui::Element placeholder_console_page(Console& c, ui::Window& window, ui::Context<Console>& cx) {
  using widgets::ButtonKind;
  // With the label "A" and an idle capture this gives "牌桌：A · 未选择牌桌"; with an empty label the
  // separator goes too, leaving "牌桌：未选择牌桌".
  std::string source = c.target_label.empty()
                           ? std::string("牌桌：") + capture_text(c.capture_status)
                           : "牌桌：" + c.target_label + " · " + capture_text(c.capture_status);
  auto body = ui::div()
                  .id("page")
                  .flex_col()
                  .gap(10)
                  .px(24)
                  .py(16)
                  .child(line(c.status.empty() ? "未在记牌" : c.status, widgets::INK,
                              widgets::FONT_SIZE_TITLE))
                  .child(line(std::move(source), widgets::TEXT_SECONDARY));
  if (c.error) body.child(line(*c.error, widgets::DANGER, widgets::FONT_SIZE_CAPTION));
  // A frame may come without a preview, so both are checked; the box is then left out. The picture
  // keeps its proportions inside 360 × 200: one of 240 × 140 is scaled by 200/140 to about 343 ×
  // 200, and the box's fill shows at its sides.
  if (c.frame && c.frame->preview) {
    body.child(
        ui::div()
            .id("preview")
            .w(360)
            .h(200)
            .rounded(widgets::RADIUS_CONTROL)
            .bg(widgets::hex_color(widgets::FILL_SUBTLE))
            .child(ui::img(c.frame->preview).size_full().object_fit(ui::ObjectFit::contain)));
  }
  body.child(line("点「开始记牌」开始；关闭窗口或在托盘菜单中选「退出」即可退出。",
                  widgets::TEXT_MUTED, widgets::FONT_SIZE_CAPTION));
  // A round in progress decides which of the two buttons exists, so a round cannot be started from
  // here while one is held. The listeners receive the console as an argument at click time; their
  // `c` and `cx` hide this function's, which are references that must not be captured for later.
  auto start =
      c.round ? widgets::button("end", "结束记牌", ButtonKind::Secondary)
                    .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                             ui::Context<Console>& cx) { c.on_end_click(cx); }))
              : widgets::button("start", "开始记牌", ButtonKind::Primary)
                    .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                             ui::Context<Console>& cx) { c.on_start_click(cx); }));
  auto buttons = ui::div().flex_row().gap(10).child(std::move(start));
  // Signing in needs an account service; a start asks for it too when nobody is signed in.
  if (c.api && !c.session_id) {
    buttons.child(
        widgets::button("login", "登录", ButtonKind::Secondary)
            .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                     ui::Context<Console>& cx) { c.on_login_click(cx); })));
  }
  // Takes the same path as SIGINT and SIGTERM, so a change to that handler changes this button as
  // well.
  body.child(std::move(buttons).child(
      widgets::button("quit", "退出", ButtonKind::Secondary)
          .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                   ui::Context<Console>& cx) { c.on_quit_signal(cx); }))));
  auto root = ui::div()
                  .id("console")
                  .relative()
                  .size_full()
                  .flex_col()
                  .bg(widgets::hex_color(widgets::WINDOW_BACKGROUND))
                  .font_family(std::string(widgets::FONT_FAMILY_UI))
                  .text_color(widgets::hex_color(widgets::INK))
                  .track_focus(c.focus_handle)
                  .child(widgets::window_title_bar("title-drag", "title-close", "Vantorel"))
                  .child(std::move(body));
  // Appended last so that it lies over the title bar and the body; the layer is absolute and fills
  // this relative root.
  if (c.login) root.child(login_layer(c.login->element()));
  widgets::request_frame_while_animating(window);
  return root;
}

}  // namespace vantorel::startup
