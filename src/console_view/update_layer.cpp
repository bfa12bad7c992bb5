// The update dialog's layer: the updater's card, centred over the dimmed backdrop, rebuilt from
// the update state on every render.

#include "console_view/shell_parts.h"
#include "control/api_client.h"
#include "update/update_dialog.h"

namespace vantorel::console_view {

ui::Element render_update_layer(Console& c, ConsoleContext& cx) {
  update::UpdateDialogInput input{c.update.state(), c.round.has_value(), control::app_version()};
  update::UpdateDialogHandlers handlers{
      cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&, ConsoleContext& cx) {
        c.on_install_click(cx);
      }),
      cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&, ConsoleContext& cx) {
        c.close_update_dialog(cx);
      })};
  return backdrop(true)
      .id("update-backdrop")
      .child(update::render_update_dialog(input, std::move(handlers)));
}

}  // namespace vantorel::console_view
