#pragma once

// Where the dock thread puts the panel window for each style, in physical pixels.

#include <optional>

#include "panel/dock_config.h"
#include "platform/overlay_platform.h"

namespace vantorel::panel {

// Logical sizes of the docked forms.
inline constexpr float kFoldedThickness = 28;    // folded side tab width, folded edge bar height
inline constexpr float kFoldedSideHeight = 200;  // at most
inline constexpr float kFoldedEdgeWidth = 180;   // at most
inline constexpr float kSideMinHeight = 520;
// The band at the top of the corner window that never counts as being over the panel.
inline constexpr float kCornerTopBand = 20;
// Extra height of the corner window while it takes the mouse, for its toolbar.
inline constexpr float kCornerToolbarHeight = 40;

// What the dock thread reads of the windows in one tick.
struct DockGeometry {
  platform::ScreenRect frame;      // the game's visible frame
  platform::ScreenRect client;     // the game's client area
  platform::ScreenRect work_area;  // of the game's monitor
  double scale = 1;                // physical per logical pixel
};

struct DockTarget {
  // The panel window's client area.
  platform::ScreenRect rect;
  PanelStyle mode = PanelStyle::Side;
  bool flip = false;
  // Neither position had room and the thin tab stands in.
  bool tab = false;
  // Neither position had room and the corner layout stands in, always at the top-right.
  bool corner_fallback = false;
  // The scale computed for a corner layout.
  std::optional<CornerScale> corner;
  friend bool operator==(const DockTarget&, const DockTarget&) = default;
};

// `interactive`: the corner panel took the mouse in the previous tick (its window is taller).
DockTarget dock_target(const DockConfig& config, const DockGeometry& geometry, bool interactive);

}  // namespace vantorel::panel
