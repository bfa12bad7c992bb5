/*
 * Builds the settings window's root view and opens the window around it. The view keeps no
 * settings of its own: it redraws whenever the controller notifies, reads the controller's page
 * flag and builds the matching page inside an update of the controller. Switching pages therefore
 * means changing that flag and notifying; the next render picks the page, title and back button
 * and resets the focus.
 */
#include "settings/settings_window.h"

#include <utility>

#include "settings/preview_page.h"
#include "settings/settings_page.h"
#include "settings/settings_texts.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/icons.h"
#include "widgets/palette.h"
#include "widgets/title_bar.h"

namespace vantorel::settings {

namespace {

using console::Console;

// The click handler holds only a weak handle, so the drawn element does not keep the controller
// alive. The update gives leave_preview_page the mutable controller and the context it needs to
// notify.
ui::Element back_button(const ui::WeakEntity<Console>& console,
                        const widgets::FocusRingFlag& ring) {
  using namespace widgets;
  return focus_ring(ring,
                    ui::div()
                        .id("settings-back")
                        .w(28)
                        .h(28)
                        .ml(8)
                        .flex_none()
                        .rounded(RADIUS_CHIP)
                        .flex_row()
                        .items_center()
                        .justify_center()
                        .cursor_pointer()
                        .hover([](ui::StyleBuilder& s) { s.bg(hex_color(FILL_SUBTLE)); })
                        .child(icon("icons/left.svg", 16, hex_color(TEXT_SECONDARY)))
                        .on_click([console](const ui::ClickEvent&, ui::EventContext& ecx) {
                          console.update(ecx.app, [](Console& c, ui::Context<Console>& cx) {
                            leave_preview_page(c, cx);
                          });
                        }),
                    1);
}

}  // namespace

SettingsWindow::SettingsWindow(ui::Entity<Console> console, ui::Window& window,
                               ui::Context<SettingsWindow>& cx)
    : console_(std::move(console)) {
  // Any notification from the controller, whichever field changed, marks this view for redrawing.
  // The subscription is stored in a member so that it lasts as long as the view.
  console_observer_ = cx.observe(console_, [](SettingsWindow&, ui::Entity<Console>,
                                              ui::Context<SettingsWindow>& scx) { scx.notify(); });
  // With the root focused from the start, the first Tab goes to the first tab stop of the page.
  focus_handle_.focus(window);
}

ui::Element SettingsWindow::render(ui::Window& window, ui::Context<SettingsWindow>& cx) {
  using namespace widgets;
  bool preview = false;
  ui::Element page;
  // The flag is read in the same update that builds the page, so the title and back button chosen
  // below cannot disagree with the page's content.
  console_.update(cx.app(), [&](Console& c, ui::Context<Console>& ccx) {
    preview = c.settings_preview;
    page = preview ? render_preview_page(c, window, ccx, focus_visible_)
                   : render_settings_page(c, window, ccx, focus_visible_);
  });
  // After a page switch the focus is back at the root, so the next Tab starts at the new page's
  // first tab stop.
  if (preview != showing_preview_) {
    // Remembering the page limits the refocus to the render right after a switch. Without it every
    // redraw, such as one caused by a changed setting, would take the focus away from the control
    // the user had reached.
    showing_preview_ = preview;
    focus_handle_.focus(window);
  }

  // Stays empty on the settings page, so its title bar gets no leading element.
  std::optional<ui::Element> leading;
  if (preview) leading = back_button(console_.downgrade(), focus_visible_);
  ui::Element root = with_focus_navigation(
      focus_visible_,
      ui::div()
          .id("settings")
          .track_focus(focus_handle_)
          .size_full()
          .flex_col()
          .bg(hex_color(WINDOW_BACKGROUND))
          .font_family(std::string(FONT_FAMILY_UI))
          .text_color(hex_color(INK))
          .child(window_title_bar("settings-drag", "settings-close",
                                  preview ? texts::kPreviewTitle : texts::kSettingsTitle,
                                  std::move(leading)))
          .child(ui::div().id("settings-body").flex_1().min_h_0().child(std::move(page))));
  request_frame_while_animating(window);
  return root;
}

ui::WindowOptions settings_window_options() {
  ui::WindowOptions o;
  o.size = {600, 680};
  o.title = texts::kSettingsTitle;
  // The root view draws its own title bar, with the drag area and close button, in place of the
  // system's.
  o.title_bar = ui::TitleBar::transparent;
  o.kind = ui::WindowKind::normal;
  o.focus = true;
  o.show = true;
  o.movable = true;
  o.resizable = false;
  o.minimizable = false;
  o.background = ui::WindowBackground::opaque;
  return o;
}

Result<ui::WindowHandle> open_settings_window(ui::Entity<Console> console, ui::App& app) {
  // The callback captures its own copy of the controller's handle, which the new view then
  // receives. The result of open_window goes back unchanged, so the caller has to handle a failure
  // to open.
  return app.open_window(settings_window_options(), [console](ui::Window& window, ui::App& a) {
    return a.new_entity<SettingsWindow>(
        [&](ui::Context<SettingsWindow>& cx) { return SettingsWindow(console, window, cx); });
  });
}

// The focus is not touched here, because render sees that the flag differs from the page it last
// showed. The notification is what brings that render about.
void leave_preview_page(Console& c, ui::Context<Console>& cx) {
  c.settings_preview = false;
  cx.notify();
}

}  // namespace vantorel::settings
