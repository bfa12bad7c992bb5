/*
 * Places the panel to the right of the console, otherwise to its left, and gives no position when
 * neither side has room within the work area.
 */
#include "console/panel_beside_console.h"

#include <algorithm>

namespace vantorel::console {

std::optional<ui::Point> panel_origin_beside_console(const ui::Bounds& console,
                                                     const ui::Bounds& work_area, ui::Size panel) {
  if (panel.height > work_area.size.height) return std::nullopt;
  // The height check above keeps the upper bound from falling below the lower one, which clamp
  // requires. With a work area from 0 to 1000, a panel 620 high and a console top at 700, the
  // result is 380.
  const float top = std::clamp(console.top(), work_area.top(), work_area.bottom() - panel.height);
  const float right_x = console.right() + kPanelGapBesideConsole;
  if (right_x + panel.width <= work_area.right()) return ui::Point{right_x, top};
  const float left_x = console.left() - kPanelGapBesideConsole - panel.width;
  if (left_x >= work_area.left()) return ui::Point{left_x, top};
  return std::nullopt;
}

}  // namespace vantorel::console
