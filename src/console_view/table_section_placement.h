#pragma once

// Where the floating card panel sits around the game window: six slots on the table canvas and
// two segmented controls under it, all writing the same preferences.

#include <string>
#include <vector>

#include "console/console.h"
#include "prefs/prefs.h"
#include "ui/element.h"

namespace vantorel::console_view {

// Slots 0 to 5 lie left, right, above and below the stylised game window and in its top-right
// and bottom-right corners.
inline constexpr int kPlaceSlots = 6;

// The slot the preferences place the panel in. An automatic corner counts as the bottom right.
int current_place_slot(const prefs::Prefs& prefs);

// The sentence under the controls that says how the chosen placement behaves.
std::string placement_caption(const prefs::Prefs& prefs);

// One slot of the canvas plate: dark with a miniature of the panel while current (fading over
// 140 ms when the choice moves), dashed and clickable otherwise; `on_dark` slots lie on the live
// picture and take white outlines. A click places the panel there, also when it already is.
ui::Element render_place_slot(console::Console& console, int slot, bool current, bool on_dark,
                              ui::Context<console::Console>& cx);

// The heading "记牌面板" with its hint, the style and place controls and the caption: the last
// three children of the table section.
std::vector<ui::Element> render_placement_controls(console::Console& console,
                                                   ui::Context<console::Console>& cx);

}  // namespace vantorel::console_view
