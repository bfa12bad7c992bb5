/*
 * Declares four builders with one signature: each takes the console, the window and the console's
 * context and returns an element for the caller to place in the window's tree.
 */
#pragma once
#include "console/console.h"
#include "ui/element.h"
namespace vantorel::console_view {
ui::Element render_game_picker(console::Console& console, ui::Window& window,
                               ui::Context<console::Console>& cx);
ui::Element render_table_section(console::Console& console, ui::Window& window,
                                 ui::Context<console::Console>& cx);
ui::Element render_window_picker(console::Console& console, ui::Window& window,
                                 ui::Context<console::Console>& cx);
ui::Element render_count_menu(console::Console& console, ui::Window& window,
                              ui::Context<console::Console>& cx);
}  // namespace vantorel::console_view
