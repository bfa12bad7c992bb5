#pragma once

// A window system of the tests' own making for the overlay threads: windows with frames, client
// areas, owners, visibility and a stacking order, a pointer, a work area and a clock that moves
// only when the thread pauses. Every call is recorded. Safe to share with a running thread.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/overlay_platform.h"

namespace vantorel::platform {
// Readable test failures.
inline void PrintTo(const ScreenRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
}  // namespace vantorel::platform

namespace vantorel::panel::fake {

using platform::PointerState;
using platform::ScreenRect;
using platform::StackedWindow;
using platform::WindowId;

struct FakeWindow {
  bool exists = true;
  bool minimized = false;
  bool visible = true;
  std::optional<ScreenRect> frame;
  std::optional<ScreenRect> client;
  std::optional<WindowId> owner;
};

struct FakeCalls {
  std::vector<std::pair<WindowId, WindowId>> attached;  // overlay, game
  std::size_t hides = 0;
  std::size_t shows = 0;
  std::vector<ScreenRect> placed;
  // How many placements had been made at each show.
  std::vector<std::size_t> placed_at_show;
  std::vector<std::optional<WindowId>> restacks;
  std::vector<bool> click_through;
};

class FakeOverlayPlatform : public platform::OverlayPlatform {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs `change` on the fake's state under its lock.
  template <class F>
  auto with(F&& change) {
    std::lock_guard lock(mutex_);
    return change(*this);
  }

  // The state, to be changed only through `with` while a thread runs.
  std::map<WindowId, FakeWindow> windows;
  std::vector<WindowId> stacking;  // bottom to top
  std::optional<ScreenRect> work;
  double scale = 1.0;
  std::optional<PointerState> pointer;
  Clock::time_point clock{};
  FakeCalls calls;
  // Runs at every pause, under the lock (a test's script of what happens between ticks).
  std::function<void(FakeOverlayPlatform&)> on_sleep;
  // A real pause as well, for a thread that runs on its own (outside the lock).
  std::chrono::milliseconds real_pause{0};

  void attach_overlay(WindowId overlay, WindowId game) override {
    std::lock_guard lock(mutex_);
    calls.attached.emplace_back(overlay, game);
    windows[overlay].owner = game;
  }
  bool window_exists(WindowId w) override {
    std::lock_guard lock(mutex_);
    auto it = windows.find(w);
    return it != windows.end() && it->second.exists;
  }
  bool is_minimized(WindowId w) override {
    std::lock_guard lock(mutex_);
    auto* win = find(w);
    return win && win->minimized;
  }
  bool is_visible(WindowId w) override {
    std::lock_guard lock(mutex_);
    auto* win = find(w);
    return win && win->visible && !win->minimized;
  }
  void hide_window(WindowId w) override {
    std::lock_guard lock(mutex_);
    ++calls.hides;
    if (auto* win = find(w)) win->visible = false;
  }
  void show_window_no_activate(WindowId w) override {
    std::lock_guard lock(mutex_);
    ++calls.shows;
    calls.placed_at_show.push_back(calls.placed.size());
    if (auto* win = find(w)) win->visible = true;
  }
  std::optional<ScreenRect> frame_bounds(WindowId w) override {
    std::lock_guard lock(mutex_);
    auto* win = find(w);
    return win ? win->frame : std::nullopt;
  }
  std::optional<ScreenRect> client_rect(WindowId w) override {
    std::lock_guard lock(mutex_);
    auto* win = find(w);
    return win ? win->client : std::nullopt;
  }
  std::optional<ScreenRect> work_area(WindowId) override {
    std::lock_guard lock(mutex_);
    return work;
  }
  double scale_factor(WindowId) override {
    std::lock_guard lock(mutex_);
    return scale;
  }
  std::optional<PointerState> pointer_state() override {
    std::lock_guard lock(mutex_);
    return pointer;
  }
  void set_click_through(WindowId, bool enabled) override {
    std::lock_guard lock(mutex_);
    calls.click_through.push_back(enabled);
  }
  std::vector<StackedWindow> windows_above(WindowId w, std::size_t limit) override {
    std::lock_guard lock(mutex_);
    std::vector<StackedWindow> above;
    auto it = std::find(stacking.begin(), stacking.end(), w);
    if (it == stacking.end()) return above;
    for (++it; it != stacking.end() && above.size() < limit; ++it) {
      const FakeWindow* win = find(*it);
      above.push_back({*it, win && win->visible, win ? win->owner : std::nullopt});
    }
    return above;
  }
  void restack_below(WindowId overlay, std::optional<WindowId> sibling) override {
    std::lock_guard lock(mutex_);
    calls.restacks.push_back(sibling);
    stacking.erase(std::remove(stacking.begin(), stacking.end(), overlay), stacking.end());
    auto at = sibling ? std::find(stacking.begin(), stacking.end(), *sibling) : stacking.end();
    stacking.insert(at, overlay);
  }
  void place_client_rect(WindowId w, const ScreenRect& rect) override {
    std::lock_guard lock(mutex_);
    calls.placed.push_back(rect);
    if (auto* win = find(w)) win->client = rect;
  }
  Clock::time_point now() override {
    std::lock_guard lock(mutex_);
    return clock;
  }
  void sleep_for(std::chrono::milliseconds duration) override {
    std::chrono::milliseconds pause{0};
    {
      std::lock_guard lock(mutex_);
      clock += duration;
      if (on_sleep) on_sleep(*this);
      pause = real_pause;
    }
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }

 private:
  FakeWindow* find(WindowId w) {
    auto it = windows.find(w);
    return it != windows.end() && it->second.exists ? &it->second : nullptr;
  }

  std::mutex mutex_;
};

}  // namespace vantorel::panel::fake
