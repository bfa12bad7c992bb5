#pragma once

#include "ui/element.h"

#include <cstdint>
#include <vector>

// Miniatures of the floating card panel, drawn from plain boxes, for the placement preview.
namespace vantorel::widgets {

// 15 rack cells of `width` x `height`, corner radius 1.5, #F1F2F4, neither growing nor shrinking.
std::vector<ui::Element> preview_rack_cells(float width, float height);
// 3 seat-lane bars `height` high (their width follows the parent), corner radius 1.5, #2B2F38.
std::vector<ui::Element> preview_lane_bars(float height);

// The panel as it looks in one placement, filling its parent, without a background of its own
// (the caller gives the slot its background and hover style). `kind` 0 and 1 are the side
// placements (a tall panel: the rack wraps into rows above three tall lanes), 2 and 3 the top and
// bottom edge placements, every other value a corner (both wide strips: the rack in one row, the
// lanes as thin lines filling the rest).
ui::Element panel_style_preview(std::uint8_t kind);

}  // namespace vantorel::widgets
