/*
 * Advances the corner panel by one tick: the pointer is tested against the panel below its top
 * band, that settles whether it takes the mouse or fades, and only then is a drag begun or ended.
 * The state carries over between calls, so ticks must come in time order. A drop is reported once,
 * in the tick that ends the drag.
 */
#include "panel/corner_interaction.h"

#include <algorithm>
#include <cstdlib>

#include "panel/dock_target.h"
#include "panel/physical_px.h"

namespace vantorel::panel {

namespace {

// Clamped at zero, so a panel dropped past the client's edge is stored as touching it.
float logical_offset(std::int64_t physical, double scale) {
  return std::max(static_cast<float>(static_cast<double>(physical) / scale), 0.0f);
}

}  // namespace

CornerStep step_corner_interaction(CornerInteraction& state, const CornerInput& in) {
  const platform::ScreenRect& p = in.panel;
  const platform::ScreenRect& c = in.client;
  // The same rounding as the window's placement, so a drop puts the panel back where it was.
  const std::int64_t band = physical_px(kCornerTopBand, in.scale);
  const auto& pointer = in.pointer.position;
  const bool over = p.left <= pointer.x && pointer.x < p.right && p.top + band <= pointer.y &&
                    pointer.y < p.bottom;
  const bool ctrl = in.pointer.ctrl_down;
  const bool left = in.pointer.left_button_down;

  bool interactive = state.interactive;
  if (ctrl) {
    state.linger_start.reset();
    // Ctrl must first be over the body, but after that a held button keeps the panel even when the
    // pointer runs ahead of it.
    interactive = over || (state.interactive && (left || state.dragging));
  } else if (state.interactive) {
    if (!state.linger_start) state.linger_start = in.now;
    interactive = left || in.now - *state.linger_start < kCtrlLinger;
  }
  const bool dimmed = in.fade_on_hover && over && !interactive;

  CornerStep step;
  if (interactive != state.interactive || dimmed != state.dimmed) {
    state.interactive = interactive;
    state.dimmed = dimmed;
    step.hover_changed = true;
  }

  if (left && interactive) {
    // Measures how far the window moved from its placed position, not the pointer: 2 px across and
    // 1 px down are enough.
    if (in.placed && std::llabs(p.left - in.placed->left) + std::llabs(p.top - in.placed->top) >=
                         kDragThreshold) {
      state.dragging = true;
    }
  } else if (state.dragging) {
    state.dragging = false;
    // Compares the vertical centres, and an exact tie counts as top.
    const bool bottom = !in.top_corner_only && (p.top + p.bottom) / 2 > (c.top + c.bottom) / 2;
    const float x = logical_offset(c.right - p.right, in.scale);
    const float y = bottom ? logical_offset(c.bottom - p.bottom, in.scale)
                           : logical_offset(p.top + band - c.top, in.scale);
    step.drop = CornerDrop{bottom, {x, y}};
  }
  return step;
}

}  // namespace vantorel::panel
