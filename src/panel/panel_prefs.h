#pragma once

// The panel's layout, opening size and dock configuration as the preferences give them, written
// once so that the console's opening, saving and docking paths agree.

#include <cstdint>
#include <optional>

#include "panel/corner_size.h"
#include "panel/dock_config.h"
#include "prefs/prefs.h"

namespace vantorel::panel {

struct PanelLayout {
  PanelStyle mode = PanelStyle::Side;
  // Side: left of the game; Edge: above it; Corner: at the bottom corner.
  bool flip = false;
  friend bool operator==(const PanelLayout&, const PanelLayout&) = default;
};

// Side flips for Second (left), Edge unless Second (above), Corner unless First (bottom).
PanelLayout panel_layout(const prefs::Prefs& prefs);

// The panel window's size when it opens, before any dock thread has placed it. `seats` is
// `corner_seat_count` of the round's rules.
LogicalSize initial_panel_size(const prefs::Prefs& prefs, std::uint64_t columns,
                               std::uint32_t seats);

// A whole dock configuration. The corner offset is that of the chosen corner; the no-room switch
// is the edge one for the edge style and the side one otherwise; the panel starts unfolded.
DockConfig dock_config(const prefs::Prefs& prefs, std::uint64_t columns, std::uint32_t seats,
                       bool hidden);

}  // namespace vantorel::panel
