#pragma once

// Keeping an overlay directly above the game window and the game's other owned windows, without
// ever making it an always-on-top window.

#include <cstddef>
#include <optional>
#include <span>

#include "platform/overlay_platform.h"

namespace vantorel::panel {

// How far up the stacking order the walk looks.
inline constexpr std::size_t kStackWalkLimit = 256;

struct Restack {
  // Whether the overlay must move at all.
  bool needed = false;
  // The window the overlay goes directly below; none puts it at the top of the ordinary band.
  std::optional<platform::WindowId> below;
  friend bool operator==(const Restack&, const Restack&) = default;
};

// Walks `above_game` (the windows above the game, nearest first) and passes over hidden windows
// and windows owned by the game. The overlay itself is recognised before ownership is tested
// (it is owned by the game too): reaching it means it already sits where it belongs.
Restack restack_for(std::span<const platform::StackedWindow> above_game, platform::WindowId game,
                    platform::WindowId overlay);

// Asks the platform for the windows above the game and restacks the overlay when needed.
void keep_above_game(platform::OverlayPlatform& platform, platform::WindowId game,
                     platform::WindowId overlay);

}  // namespace vantorel::panel
