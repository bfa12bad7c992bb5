#pragma once

// The corner panel lets the pointer through to the game, except while the user holds Ctrl over
// it: then it takes the mouse, shows its toolbar and can be dragged to a new offset. After Ctrl is
// let go it stays usable for one more second, or as long as the left button is held.

#include <chrono>
#include <optional>

#include "panel/dock_config.h"
#include "platform/overlay_platform.h"

namespace vantorel::panel {

inline constexpr std::chrono::seconds kCtrlLinger{1};
// Movement of the panel window (in physical px, summed over both axes) that makes a drag.
inline constexpr std::int64_t kDragThreshold = 3;

// Carried from one tick to the next.
struct CornerInteraction {
  // When Ctrl was seen released while the panel took the mouse.
  std::optional<std::chrono::steady_clock::time_point> linger_start;
  bool dimmed = false;
  bool interactive = false;
  bool dragging = false;
};

struct CornerInput {
  platform::PointerState pointer;
  platform::ScreenRect panel;   // the panel window's client area
  platform::ScreenRect client;  // the game's client area
  double scale = 1;
  bool fade_on_hover = false;
  // Where the dock thread last put the panel, if it did since the last drag.
  std::optional<platform::ScreenRect> placed;
  std::chrono::steady_clock::time_point now;
  // The corner layout stands in for a side or edge panel without room: it is always anchored at
  // the top, so a drop there is measured from the top whatever half it lands in.
  bool top_corner_only = false;
};

// Where the user dropped the panel.
struct CornerDrop {
  bool corner_bottom = false;
  FloatPair corner_offset;  // logical px, never negative
  friend bool operator==(const CornerDrop&, const CornerDrop&) = default;
};

struct CornerStep {
  // `dimmed` or `interactive` changed.
  bool hover_changed = false;
  // A drag ended in this tick.
  std::optional<CornerDrop> drop;
};

CornerStep step_corner_interaction(CornerInteraction& state, const CornerInput& input);

}  // namespace vantorel::panel
