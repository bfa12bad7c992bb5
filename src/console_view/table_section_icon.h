#pragma once

#include "console/console.h"
#include "ui/element.h"

namespace vantorel::console_view {

// A square `side` px wide and high, neither growing nor shrinking, showing the window's icon
// scaled to fit inside it with its aspect kept, or empty while no icon of the window is cached.
// It never asks for an icon: they arrive through the controller's icon loads.
ui::Element window_icon_box(const console::Console& console, const console::WindowKey& window,
                            float side);

}  // namespace vantorel::console_view
