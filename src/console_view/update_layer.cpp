// The update dialog's layer. The dialog itself is a stand-in until the updater's own dialog
// replaces it: it says which version is there and lets the user put it off, so an update the
// flow announces never leaves the window blocked without a way out.

#include "console_view/shell_parts.h"
#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

ui::Element render_update_layer(Console& c, ConsoleContext& cx) {
  ui::Element dialog =
      ui::div()
          .id("update-dialog")
          .w(380)
          .p(22)
          .rounded(14)
          .bg(widgets::hex_color(widgets::SURFACE))
          .shadow(large_shadow())
          .flex_col()
          .gap(16)
          .child(ui::div()
                     .text_size(18)
                     .font_weight(widgets::FONT_WEIGHT_BOLD)
                     .child(c.update.version_name))
          .child(widgets::button("update-later", "稍后", widgets::ButtonKind::Secondary)
                     .h(42)
                     .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                              ConsoleContext& cx) { c.close_update_dialog(cx); })));
  return backdrop(true).id("update-backdrop").child(std::move(dialog));
}

}  // namespace vantorel::console_view
