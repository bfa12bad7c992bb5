/*
 * Works out from the windows above the game whether the overlay must move and below which window,
 * then has the platform move it.
 */
#include "panel/overlay_stacking.h"

namespace vantorel::panel {

Restack restack_for(std::span<const platform::StackedWindow> above_game, platform::WindowId game,
                    platform::WindowId overlay) {
  std::size_t steps = 0;
  for (const auto& w : above_game) {
    // Tested before the window is examined, so at most 256 are; running out sends the overlay to
    // the top.
    if (steps++ == kStackWalkLimit) break;
    if (w.window == overlay) return {};
    if (!w.visible || w.owner == game) continue;
    return {true, w.window};
  }
  return {true, std::nullopt};
}

void keep_above_game(platform::OverlayPlatform& platform, platform::WindowId game,
                     platform::WindowId overlay) {
  const auto above = platform.windows_above(game, kStackWalkLimit);
  const Restack restack = restack_for(above, game, overlay);
  if (restack.needed) platform.restack_below(overlay, restack.below);
}

}  // namespace vantorel::panel
