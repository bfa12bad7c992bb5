#pragma once

// The window-system services the capture and window-picker code relies on: enumeration of the
// desktop's top-level windows, their properties, the pointer and the active window. Everything a
// window reports about itself (title, process id, icon) is written by another program and is
// treated as untrusted input.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantorel::platform {

// A top-level window of the desktop (an X window id on X11).
using WindowId = std::uint64_t;

// Where a window's captured surface and its client area lie on the screen, in pixels.
struct WindowGeometry {
  // Bounds of the surface that a capture of the window delivers (left, top, right, bottom).
  std::int64_t frame_left = 0;
  std::int64_t frame_top = 0;
  std::int64_t frame_right = 0;
  std::int64_t frame_bottom = 0;
  // Size of the client area and the screen position of its origin.
  std::int64_t client_width = 0;
  std::int64_t client_height = 0;
  std::int64_t client_x = 0;
  std::int64_t client_y = 0;
};

// A window's rectangle on the screen, in pixels.
struct WindowRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// One icon image as a window announces it: straight (not premultiplied) 0xAARRGGBB pixels,
// rows top to bottom.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

// A connection to the window system, for use by one thread only (open one per thread).
class WindowSystem {
 public:
  // Connects to the display named by the environment.
  static Result<WindowSystem> open();

  WindowSystem(WindowSystem&&) noexcept;
  WindowSystem& operator=(WindowSystem&&) noexcept;
  ~WindowSystem();

  // The top-level application windows in the window manager's order (its client list), or the
  // children of the root window when no window manager keeps a list.
  Result<std::vector<WindowId>> top_level_windows();

  // Whether the window may be offered and captured as a table: it exists, is shown, its client
  // area can be read, and it is a normal application window (not a tool, dock, menu, splash,
  // notification or desktop window, and not one that asks to stay out of the task bar).
  bool is_capturable_top_level(WindowId window);

  // Whether the window is the desktop itself (the window behind all others that shows the
  // background and its icons).
  bool is_desktop_window(WindowId window);

  // The id of the process that owns the window: asked of the server for local clients, else the
  // window's own claim; an error when neither knows.
  Result<std::uint32_t> window_pid(WindowId window);

  // The window's title as UTF-8; empty when it has none; nothing when the title is not valid text.
  std::optional<std::string> window_title(WindowId window);

  // Every well-formed icon image the window announces (malformed or oversized entries are left
  // out).
  std::vector<IconImage> window_icons(WindowId window);

  // Where the window's captured surface and client area lie; nothing when it cannot be read.
  std::optional<WindowGeometry> window_geometry(WindowId window);

  // The window's outer rectangle as the user sees it on the screen: its client area with the
  // window manager's decorations around it, without the shadow a client draws itself. Nothing
  // when it cannot be read (the window is gone).
  std::optional<WindowRect> outer_rect(WindowId window);

  // Whether the primary (left) pointer button is held down now.
  bool left_button_down();

  // The top-level application window that the pointer is over, else the active window.
  std::optional<WindowId> window_at_pointer_or_active();

  // Whether the display offers what window capture needs (compositing).
  bool supports_capture();

  struct Impl;

 private:
  explicit WindowSystem(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// This process's id.
std::uint32_t current_process_id();

// Base name of the executable file of a process ("" when it cannot be read, for example for
// another user's process). For a process of the Wine loader, the file name of the Windows
// program that it runs, as its first argument names it.
std::string process_executable_name(std::uint32_t pid);

}  // namespace vantorel::platform
