/*
 * Finds a clicked window by polling the left button and acting when it goes from down to up.
 */
#include "capture/window_pick.h"

#include <thread>

namespace vantorel::capture {

std::optional<WindowCandidate> pick_window_at_click(std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto windows = platform::WindowSystem::open();
  if (!windows) return std::nullopt;
  // Starting from the real state makes a button already held count once it is released.
  bool was_down = windows->left_button_down();
  while (Clock::now() - start < limit) {
    std::this_thread::sleep_for(30ms);
    const bool down = windows->left_button_down();
    if (was_down && !down) {
      // Let the window manager finish raising and focusing the clicked window.
      std::this_thread::sleep_for(150ms);
      if (const auto hwnd = windows->window_at_pointer_or_active()) {
        // A release that yields no candidate is dropped, and polling goes on until the limit.
        if (auto candidate = WindowCandidate::from_hwnd(*windows, *hwnd)) return candidate;
      }
    }
    was_down = down;
  }
  return std::nullopt;
}

}  // namespace vantorel::capture
