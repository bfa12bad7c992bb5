#pragma once

#include "ui/geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel::ui {

enum class TitleBar : unsigned char { system, transparent, none };
enum class WindowKind : unsigned char { normal, popup };
enum class WindowBackground : unsigned char { opaque, transparent };

// How a window opens. Defaults give a normal, decorated, focused, resizable window.
struct WindowOptions {
  // Origin in screen coordinates; when unset the window is centred on the primary display.
  std::optional<Point> origin;
  Size size{800, 600};
  // The smallest size a resizable window may be given; unset for no limit.
  std::optional<Size> min_size;
  std::string title;
  TitleBar title_bar = TitleBar::system;
  // A pop-up has no taskbar entry and never takes the keyboard focus.
  WindowKind kind = WindowKind::normal;
  // Whether the window takes the focus when it opens.
  bool focus = true;
  bool show = true;
  bool movable = true;
  bool resizable = true;
  bool minimizable = true;
  WindowBackground background = WindowBackground::opaque;
  bool always_on_top = false;
  // Native id of a window that owns this one (kept above it, no own taskbar entry); 0 for none.
  std::uint64_t owner_native = 0;
  // The application's id for the desktop (the window class on X11); the first window that
  // names one sets it for the process.
  std::string app_id;
};

using WindowId = std::uint64_t;

// Names an open window through the app's registry; a handle to a closed window resolves to
// nothing instead of dangling.
struct WindowHandle {
  WindowId id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

}  // namespace vantorel::ui
