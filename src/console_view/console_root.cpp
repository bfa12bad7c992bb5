// The console window's root: the title bar, the body, the layers above them, the window's focus
// keys and Escape, and the animation frames.

#include "console_view/console_view.h"
#include "console_view/pages.h"
#include "console_view/shell_parts.h"
#include "ui/window.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/focus_navigation.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

bool update_dialog_shown(const Console& c) { return c.update.dialog_shown(); }

bool overlay_open(const Console& c) {
  // The controller's handlers refuse clicks by the same rule, so nothing offers a tab stop that a
  // click would then refuse, and an update flag with no dialog drawn blocks nothing.
  return c.modal_open();
}

std::vector<ui::BoxShadow> large_shadow() {
  const ui::Hsla shade = widgets::hex_color(widgets::SHADOW).opacity(0.1f);
  return {{shade, {0, 10}, 15, -3}, {shade, {0, 4}, 6, -4}};
}

ui::Element backdrop(bool dimmed) {
  ui::Element b = ui::div().absolute().inset_0().block_pointer();
  if (dimmed) b.bg(widgets::hex_color(widgets::SHADOW).opacity(0.36f)).flex_col().center();
  return b;
}

ui::Element render_login_layer(Console& c) {
  return backdrop(true).child(ui::div()
                                  .w(380)
                                  .rounded(12)
                                  .bg(widgets::hex_color(widgets::SURFACE))
                                  .shadow(large_shadow())
                                  .overflow_hidden()
                                  .child(c.login->element()));
}

ui::Element render_console(Console& c, ui::Window& window, ConsoleContext& cx) {
  ui::Element body = ui::div().flex_1().min_h_0().flex_col();
  if (c.picker_open)
    body.child(render_window_picker(c, window, cx));
  else
    body.child(render_main_page(c, window, cx));

  ui::Element root =
      ui::div()
          .id("console")
          .track_focus(c.focus_handle)
          .size_full()
          .relative()
          .bg(widgets::hex_color(widgets::WINDOW_BACKGROUND))
          .font_family(std::string(widgets::FONT_FAMILY_UI))
          .text_color(widgets::hex_color(widgets::INK))
          .flex_col()
          .on_action<widgets::FocusNext>(
              cx.listener([](Console& c, const widgets::FocusNext&, ui::EventContext&,
                             ConsoleContext& cx) { c.on_focus_next(cx); }))
          .on_action<widgets::FocusPrevious>(
              cx.listener([](Console& c, const widgets::FocusPrevious&, ui::EventContext&,
                             ConsoleContext& cx) { c.on_focus_previous(cx); }))
          .on_key_down(cx.listener(
              [](Console& c, const ui::KeyDownEvent& e, ui::EventContext& ecx, ConsoleContext& cx) {
                if (c.on_escape(e.keystroke.key, cx)) ecx.stop_propagation();
              }))
          .child(render_title_bar(c, cx))
          .child(std::move(body));

  // The menu decides itself whether it may still be shown; when not, it has closed.
  ui::Element count_menu = render_count_menu(c, window, cx);
  if (c.count_menu) root.child(std::move(count_menu));
  if (c.account_menu_open && c.session_id) root.child(render_account_layer(c, cx));
  if (c.rules_edit) root.child(render_rules_layer(c, cx));
  if (update_dialog_shown(c)) root.child(render_update_layer(c, cx));
  if (c.login) root.child(render_login_layer(c));

  root = widgets::hide_focus_ring_on_mouse_down(c.focus_visible, std::move(root));
  widgets::request_frame_while_animating(window);
  return root;
}

}  // namespace vantorel::console_view
