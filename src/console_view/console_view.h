#pragma once

// The console window's root view: the controller's renderer. The program hands it to the
// controller as its render port (`ConsolePorts::render`, `ProductionParts::render`).

#include "console/console.h"
#include "ui/element.h"

namespace vantorel::console_view {

// The whole console window from the controller's state: the title bar, the body (the window
// picker page while it is open, else the main page) and the layers above them (the hand-count
// menu, the account menu, the rules dialog, the update dialog, the login view), in that order.
ui::Element render_console(console::Console& console, ui::Window& window,
                           ui::Context<console::Console>& cx);

// The main page: the status card while a round is tracked (or the demonstration is shown), else
// the inspector column with the game picker and the AI section; the table section beside it and
// the footer under both.
ui::Element render_main_page(console::Console& console, ui::Window& window,
                             ui::Context<console::Console>& cx);

}  // namespace vantorel::console_view
