#pragma once

// Where a panel opens that follows no game window (the demonstration, a picture source): beside
// the console window, so that neither covers the other.

#include <optional>

#include "ui/geometry.h"

namespace vantorel::console {

// The gap between the console window and the panel.
inline constexpr float kPanelGapBesideConsole = 8;

// The panel's origin: right of the console when it fits in the work area, else left of it, top
// edges level and kept inside the work area. Nothing when it fits on neither side (the panel then
// opens where the window system puts it).
std::optional<ui::Point> panel_origin_beside_console(const ui::Bounds& console,
                                                     const ui::Bounds& work_area, ui::Size panel);

}  // namespace vantorel::console
