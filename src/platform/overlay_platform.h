#pragma once

// What the overlay threads need of the window system: the card panel's dock thread and the AI
// strip's follow thread keep a window of ours glued to the game window, above it in the stacking
// order, shown only while the game is, and (for the strip, and the corner panel unless Ctrl is
// held) letting the pointer through.
//
// Every coordinate is in physical screen pixels. One instance serves one thread: a backend opens
// its own window-system connection for it. A window that vanishes at any moment is an ordinary
// event: queries then answer "absent" and actions do nothing, never end the program.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "platform/window_system.h"

namespace vantorel::platform {

// A rectangle of the screen: left and top included, right and bottom excluded.
struct ScreenRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;

  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
  static ScreenRect from_size(std::int64_t x, std::int64_t y, std::int64_t width,
                              std::int64_t height) {
    return {x, y, x + width, y + height};
  }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScreenPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Where the pointer is and which of the keys the corner panel reacts to are held, globally (not
// only while one of our windows has the focus).
struct PointerState {
  ScreenPoint position;
  bool ctrl_down = false;
  bool left_button_down = false;
  friend bool operator==(const PointerState&, const PointerState&) = default;
};

// One window of the stacking order above another.
struct StackedWindow {
  WindowId window = 0;
  bool visible = false;
  // The window it belongs to (the window it is transient for), if any.
  std::optional<WindowId> owner;
  friend bool operator==(const StackedWindow&, const StackedWindow&) = default;
};

class OverlayPlatform {
 public:
  virtual ~OverlayPlatform() = default;

  // Called once when a thread takes over `overlay`: the game window becomes its owner, and it
  // never takes the focus and has no task-bar entry.
  virtual void attach_overlay(WindowId overlay, WindowId game) = 0;

  virtual bool window_exists(WindowId window) = 0;
  // Minimised (iconified).
  virtual bool is_minimized(WindowId window) = 0;
  // Shown on the screen (mapped and viewable).
  virtual bool is_visible(WindowId window) = 0;
  virtual void hide_window(WindowId window) = 0;
  // Shows the window without giving it the focus.
  virtual void show_window_no_activate(WindowId window) = 0;

  // The visible frame of a top-level window: its decorations included, invisible resize borders
  // and client-side shadows left out.
  virtual std::optional<ScreenRect> frame_bounds(WindowId window) = 0;
  // The client area in screen coordinates.
  virtual std::optional<ScreenRect> client_rect(WindowId window) = 0;
  // The work area (the screen minus panels and docks) of the monitor nearest to the window.
  virtual std::optional<ScreenRect> work_area(WindowId window) = 0;
  // Physical pixels per logical pixel of our own window (DPI / 96); 0 when unknown.
  virtual double scale_factor(WindowId window) = 0;

  virtual std::optional<PointerState> pointer_state() = 0;

  // Whether pointer input passes through the window to whatever lies beneath.
  virtual void set_click_through(WindowId window, bool enabled) = 0;

  // Up to `limit` windows directly above `window` in the stacking order, nearest first.
  virtual std::vector<StackedWindow> windows_above(WindowId window, std::size_t limit) = 0;
  // Puts `overlay` directly below `sibling`, or at the top of the ordinary (not always-on-top)
  // windows when there is none. Never makes it an always-on-top window.
  virtual void restack_below(WindowId overlay, std::optional<WindowId> sibling) = 0;

  // Moves and sizes the window so that its client area covers exactly `rect`, with nothing of
  // its frame or shadow showing around it.
  virtual void place_client_rect(WindowId window, const ScreenRect& rect) = 0;

  // The thread's clock and its pause between ticks.
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The scale factor the UI draws an overlay window with (physical pixels per logical pixel). The UI
// thread publishes it when the window opens and whenever it changes (the window moved to a screen
// of another density); the overlay thread reads it every tick, so that the window it sizes and the
// content drawn into it agree.
class OverlayScale {
 public:
  // Anything but a positive finite number withdraws the value.
  void publish(double scale) {
    value_.store(std::isfinite(scale) && scale > 0 ? scale : 0.0, std::memory_order_relaxed);
  }
  // 0 while none is published.
  double current() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> value_{0.0};
};

// Connects to the window system for one overlay thread; the platform it returns must be used by
// the calling thread only. `scale` is the overlay window's published scale; without one (or
// while none is published) the backend estimates it the way the UI toolkit would.
Result<std::unique_ptr<OverlayPlatform>> open_overlay_platform(
    std::shared_ptr<const OverlayScale> scale);

// Opens a platform when called. The spawn functions of the overlay threads call it on the thread
// they start, so that every thread has a connection of its own.
using OverlayPlatformFactory = std::move_only_function<Result<std::unique_ptr<OverlayPlatform>>()>;

// A factory that calls `open_overlay_platform(scale)`.
OverlayPlatformFactory overlay_platform_factory(std::shared_ptr<const OverlayScale> scale);

}  // namespace vantorel::platform
