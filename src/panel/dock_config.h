#pragma once

// What the console tells the dock thread, and what the dock thread tells the console.

#include <cstdint>
#include <variant>

#include "prefs/prefs.h"

namespace vantorel::panel {

using prefs::FloatPair;
using prefs::PanelPlace;
using prefs::PanelStyle;

// Sizes in logical pixels.
struct DockConfig {
  // Unscaled height of the corner panel's body (`corner_base_height`).
  float corner_base_height = 62;
  // Distance of the corner panel from the client's right edge and from its top (top corner) or
  // bottom (bottom corner).
  FloatPair corner_offset = {12, 52};
  // Board columns shown (`panel_column_count`).
  std::uint64_t columns = 15;
  float side_width = 300;
  float edge_height = 84;
  // Width reserved in the corner panel for the seat lanes.
  float corner_lanes = 400;
  // The user's corner scale: the upper limit of the computed one.
  float corner_scale = 0.8f;
  PanelStyle style = PanelStyle::Side;
  PanelPlace side_place = PanelPlace::Auto;
  PanelPlace edge_place = PanelPlace::Auto;
  bool corner_bottom = true;
  bool rack_only = false;
  bool collapsed = false;
  bool fade_on_hover = true;
  // With no room on either side (or edge): a thin tab instead of the corner fall-back.
  bool collapse_when_no_room = false;
  bool hidden = false;

  friend bool operator==(const DockConfig&, const DockConfig&) = default;
};

// The corner panel's scale and width for the game's client size.
struct CornerScale {
  float scale = 1.0f;  // a multiple of 0.01
  // The full layout does not fit: only the rack row shows.
  bool forced_rack = false;
  float base_width = 0;  // unscaled
  friend bool operator==(const CornerScale&, const CornerScale&) = default;
};

// One message per change, in the order the dock thread saw them.
struct DockEvent {
  // The layout actually used. `flip`: Side, left of the game; Edge, above it; Corner, anchored at
  // the bottom. `tab`: the dock found no room and shows the thin tab, which the panel draws as
  // its folded side tab whatever its own folded state.
  struct Layout {
    PanelStyle mode = PanelStyle::Side;
    bool flip = false;
    bool tab = false;
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  // The corner panel is faded under the pointer / takes the mouse (Ctrl held over it).
  struct Hover {
    bool dimmed = false;
    bool interactive = false;
    friend bool operator==(const Hover&, const Hover&) = default;
  };
  // The user dropped the corner panel: its corner and its offset from that corner.
  struct Moved {
    bool corner_bottom = false;
    FloatPair corner_offset;
    friend bool operator==(const Moved&, const Moved&) = default;
  };
  struct Scale {
    bool forced_rack = false;
    float scale = 1.0f;
    float base_width = 0;
    friend bool operator==(const Scale&, const Scale&) = default;
  };
  // The game window or the panel window no longer exists; the thread has ended.
  struct WindowGone {
    friend bool operator==(const WindowGone&, const WindowGone&) = default;
  };

  std::variant<Layout, Hover, Moved, Scale, WindowGone> value;
  friend bool operator==(const DockEvent&, const DockEvent&) = default;
};

}  // namespace vantorel::panel
