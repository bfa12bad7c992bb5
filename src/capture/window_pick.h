#pragma once

#include <chrono>
#include <optional>

#include "capture/window_candidate.h"

namespace vantorel::capture {

// Waits for the user to click a window (a release of the left button, also one pressed before
// the wait began) and returns that window's candidate; nothing when `limit` passes first or the
// window system cannot be reached. Blocks the calling thread.
std::optional<WindowCandidate> pick_window_at_click(std::chrono::milliseconds limit);

}  // namespace vantorel::capture
