// The console's own title bar: the drag area with the mark and the product name, the update
// entry, the settings and account chips and the window buttons.

#include "widgets/title_bar.h"
#include "console_view/shell_parts.h"
#include "update/update_dialog.h"
#include "widgets/app_mark.h"
#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/focus_navigation.h"
#include "widgets/icons.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

// The bar and both window buttons use this height, so the buttons reach from the bar's top edge to
// its bottom edge.
constexpr float kTitleBarHeight = 44;

// `flex_1` makes this area take the width the other items leave, which pushes the chips and window
// buttons to the right end. The `drag` control area is what lets the window be moved by it, since
// no click handler is involved.
ui::Element drag_area() {
  return ui::div()
      .id("title-drag")
      .flex_1()
      .h_full()
      .flex_row()
      .items_center()
      .gap(8)
      .pl(14)
      .window_control_area(ui::WindowControlArea::drag)
      .child(ui::img(widgets::app_mark_image()).size(18).flex_none())
      .child(ui::div().text_size(13).font_weight(widgets::FONT_WEIGHT_SEMIBOLD).child("Vantorel"));
}

// `blocked` decides only whether the chip gets the focus ring and its tab index. The click handler
// is attached in both cases.
ui::Element settings_chip(Console& c, ConsoleContext& cx, bool blocked) {
  ui::Element chip =
      widgets::title_chip("settings", widgets::FILL_SUBTLE)
          .w(30)
          .px(0)
          .justify_center()
          .child(widgets::icon("icons/gear.svg", 16, widgets::hex_color(widgets::TEXT_SECONDARY)))
          .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                   ConsoleContext& cx) { c.open_settings(cx); }));
  if (blocked) return chip;
  return widgets::focus_ring(c.focus_visible, std::move(chip), kSettingsTabIndex);
}

// The chip has three forms: restoring, logged out and logged in. A session id wins over
// `restoring_login`, so the account shows as soon as a session exists, even if that flag is still
// set.
ui::Element account_chip(Console& c, ConsoleContext& cx, bool blocked) {
  const ui::Hsla secondary = widgets::hex_color(widgets::TEXT_SECONDARY);
  if (!c.session_id && c.restoring_login) {
    // Nothing to click while the stored login comes back.
    return widgets::title_chip("account", widgets::FILL_SUBTLE)
        .font_weight(widgets::FONT_WEIGHT_NORMAL)
        .text_color(secondary)
        .cursor_default()
        .child("正在恢复登录…");
  }
  // Setters called on the named `chip` change it in place, so the branches below can drop their
  // results.
  ui::Element chip = widgets::title_chip("account", widgets::FILL_SUBTLE);
  if (!c.session_id) {
    const ui::Hsla accent = widgets::hex_color(widgets::ACCENT);
    chip.text_color(accent)
        .child(widgets::icon("icons/user.svg", 16, accent))
        .child("登录")
        .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                 ConsoleContext& cx) { c.on_login_click(cx); }));
  } else {
    // A session without a stored label still gets a readable chip, through the fallback text.
    chip.pl(5)
        .pr(8)
        .font_weight(widgets::FONT_WEIGHT_NORMAL)
        .child(ui::div()
                   .size(20)
                   .flex_none()
                   .rounded_full()
                   .bg(widgets::hex_color(0xE3E2DE))
                   .center()
                   .child(widgets::icon("icons/user.svg", 12, secondary)))
        .child(ui::div()
                   .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
                   .child(c.prefs.account_label.value_or("已登录")))
        .child(widgets::icon("icons/down.svg", 12, secondary))
        .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                 ConsoleContext& cx) { c.toggle_account_menu(cx); }));
    if (c.account_menu_open) chip.bg(widgets::hex_color(widgets::FILL_SUBTLE));
  }
  if (blocked) return chip;
  return widgets::focus_ring(c.focus_visible, std::move(chip), kAccountTabIndex);
}

}  // namespace

// Children are added from left to right. `blocked` is read once, so the update entry and both
// chips agree about the overlay within a frame.
ui::Element render_title_bar(Console& c, ConsoleContext& cx) {
  const bool blocked = overlay_open(c);
  ui::Element bar =
      ui::div().id("title-bar").flex_row().h(kTitleBarHeight).flex_none().items_center().gap(2);
  bar.child(drag_area());
  // The result may be empty. Then no child is added at all, so the row has no stray gap where the
  // entry would be.
  if (auto entry = update::render_update_entry(
          c.update.state(), c.focus_visible, blocked,
          cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&, ConsoleContext& cx) {
            c.open_update_dialog(cx);
          })))
    bar.child(std::move(*entry));
  // The 6 px spacer adds to the row's gap of 2 on either side of it, which puts 2 + 6 + 2 = 10 px
  // between the account chip and the minimize button.
  return std::move(bar)
      .child(settings_chip(c, cx, blocked))
      .child(account_chip(c, cx, blocked))
      .child(ui::div().w(6).flex_none())
      .child(widgets::title_bar_button("title-min", "icons/minus.svg",
                                       ui::WindowControlArea::minimize, kTitleBarHeight))
      .child(widgets::title_bar_button("title-close", "icons/close.svg",
                                       ui::WindowControlArea::close, kTitleBarHeight));
}

}  // namespace vantorel::console_view
