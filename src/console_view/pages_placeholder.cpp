// Stand-ins for the pages drawn by the table section and the window picker, so that the window
// root builds and runs before they exist. Each keeps the place and size its page takes in the
// window.

#include "console_view/pages.h"

namespace vantorel::console_view {

ui::Element render_table_section(console::Console&, ui::Window&, ui::Context<console::Console>&) {
  return ui::div().id("table-section").flex_1().min_w_0().h_full().flex_col();
}

ui::Element render_window_picker(console::Console&, ui::Window&, ui::Context<console::Console>&) {
  return ui::div().id("window-picker").size_full().flex_col();
}

}  // namespace vantorel::console_view
