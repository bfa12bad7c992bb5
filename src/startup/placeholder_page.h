#pragma once

// The console window's page until the console's own pages exist: the title bar, the console's
// status line and error, the table or picture being read (with its latest preview), a start and
// quit hint with the buttons for both, a sign-in button while nobody is signed in, and the
// sign-in form over the page while the console holds it.

#include "console/console.h"
#include "ui/element.h"

namespace vantorel::startup {

ui::Element placeholder_console_page(console::Console& console, ui::Window& window,
                                     ui::Context<console::Console>& cx);

}  // namespace vantorel::startup
