#pragma once

// The corner layout (a scaled card floating in the game's client area, with its status badge and,
// while the user holds Ctrl over it, a toolbar) and the rack-and-lanes body that the corner and
// edge layouts share.

#include "panel/panel_view.h"
#include "ui/element.h"

namespace vantorel::panel {

// Below an unflipped card the toolbar keeps this much room, so that the bar (28 px buttons,
// 3 px padding and a 1 px border on each side) ends at the bottom of the window the dock grows
// by `kCornerToolbarHeight` while the card takes the mouse.
inline constexpr float kToolbarMargin = 4;

ui::Element render_corner_layout(const PanelState& panel, ui::Context<Panel>& cx);

// `edge`: the edge layout's body (fixed sizes, lanes always shown, a button column at its end);
// otherwise the corner card's body, scaled by the panel's scale (never below 0.5).
ui::Element render_corner_body(const PanelState& panel, bool edge, ui::Context<Panel>& cx);

}  // namespace vantorel::panel
