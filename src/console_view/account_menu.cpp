// The account menu under the title bar's account chip: who is logged in, and signing out.

#include "console_view/shell_parts.h"
#include "widgets/colors.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

// Only reads the console: the name comes from the saved preferences, the ID from the loaded
// account. Either can be present without the other, so each has its own test and a missing label
// falls back to a fixed text.
ui::Element header(const Console& c) {
  const std::string digits(widgets::FONT_FAMILY_DIGITS);
  // The zero minimum widths let this column shrink below the natural width of its text, so a long
  // label is clipped instead of widening the row. The row spends 10 + 32 + 10 + 10 = 62 pixels on
  // padding, picture and gap; the text gets what is left.
  ui::Element text = ui::div().flex_1().min_w_0().flex_col().gap(3).child(
      ui::div().flex_row().items_center().gap(6).min_w_0().child(
          ui::div()
              .min_w_0()
              .overflow_hidden()
              .whitespace_nowrap()
              .font_family(digits)
              .text_size(14)
              .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
              .child(c.prefs.account_label.value_or("已登录"))));
  // Both tests must pass before the dereference: there may be no account, or an account without an
  // ID. In either case the header keeps just its first line.
  if (c.account && c.account->user_id)
    text.child(ui::div()
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .font_family(digits)
                   .text_size(12)
                   .text_color(widgets::hex_color(widgets::TEXT_SECONDARY))
                   .child("ID " + *c.account->user_id));
  return ui::div()
      .flex_row()
      .items_center()
      .gap(10)
      .pl(10)
      .pr(10)
      .pt(10)
      .pb(8)
      .child(ui::div()
                 .size(32)
                 .flex_none()
                 .rounded_full()
                 .bg(widgets::hex_color(0xE3E2DE))
                 .center()
                 .child(widgets::icon("icons/user.svg", 16,
                                      widgets::hex_color(widgets::TEXT_SECONDARY))))
      .child(std::move(text));
}

}  // namespace

// The menu is a child of the backdrop, so one element carries both the menu and the area that
// closes it. The handlers capture nothing and get the console passed in when the event arrives, so
// none of them holds on to `c` after rendering.
ui::Element render_account_layer(Console& c, ConsoleContext& cx) {
  ui::Element sign_out = widgets::danger_item_hover(
      ui::div()
          .id("menu-sign-out")
          .h(34)
          .px(10)
          .rounded(4)
          .flex_row()
          .items_center()
          .text_size(13)
          .cursor_pointer()
          .child("退出登录")
          .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                   ConsoleContext& cx) { c.on_sign_out_click(cx); })));
  // The offsets are fixed numbers, not measured from the chip. If the title bar's layout changes,
  // they have to be adjusted by hand to keep the menu under it.
  ui::Element menu = ui::div()
                         .id("account-menu")
                         .absolute()
                         .top(40.f)
                         .right(108.f)
                         .w(260)
                         .p(4)
                         .rounded(8)
                         .bg(widgets::hex_color(0xF9F9F9).opacity(0.98f))
                         .border(1)
                         .border_color(widgets::hex_color(widgets::SHADOW).opacity(0.1f))
                         .shadow(large_shadow())
                         .text_color(widgets::hex_color(widgets::INK))
                         .flex_col()
                         // Presses inside the menu stay in it and never reach the backdrop.
                         .on_mouse_down(ui::MouseButton::left,
                                        [](const ui::MouseDownEvent&, ui::EventContext& ecx) {
                                          // Without this the press would bubble up to the
                                          // backdrop's handler and close the menu before the
                                          // button is released, so the sign-out row might never
                                          // get its click.
                                          ecx.stop_propagation();
                                        })
                         .child(header(c))
                         .child(ui::div().h(1).flex_none().mx(6).my(4).bg(
                             widgets::hex_color(widgets::SHADOW).opacity(0.08f)))
                         .child(std::move(sign_out));
  return backdrop(false)
      .id("account-backdrop")
      .on_mouse_down(ui::MouseButton::left,
                     cx.listener([](Console& c, const ui::MouseDownEvent&, ui::EventContext&,
                                    ConsoleContext& cx) { c.close_account_menu(cx); }))
      .child(std::move(menu));
}

}  // namespace vantorel::console_view
