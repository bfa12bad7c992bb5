// Stand-ins for the pages drawn by the game picker and the hand-count menu, so that the window root
// builds and runs before they exist. Each keeps the place and size its page takes in the window.

#include "console_view/pages.h"

namespace vantorel::console_view {

ui::Element render_game_picker(console::Console&, ui::Window&, ui::Context<console::Console>&) {
  return ui::div().id("game-picker").w_full().h(120).flex_none();
}

ui::Element render_count_menu(console::Console& console, ui::Window&,
                              ui::Context<console::Console>&) {
  // No chip has been laid out, so the menu can never be shown: it closes at once.
  console.count_menu.reset();
  return ui::div();
}

}  // namespace vantorel::console_view
