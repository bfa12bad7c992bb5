#pragma once

#include <X11/Xlib.h>

namespace vantorel::platform::linux_x11 {

// The atoms the window queries use, interned once per connection.
struct Atoms {
  Atom net_client_list = None;
  // Names a window that a running window manager keeps; it names itself in turn.
  Atom net_supporting_wm_check = None;
  Atom net_active_window = None;
  Atom net_wm_name = None;
  Atom net_wm_pid = None;
  Atom net_wm_icon = None;
  Atom net_wm_window_type = None;
  Atom net_wm_state = None;
  Atom net_wm_state_skip_taskbar = None;
  Atom net_wm_state_hidden = None;
  // The window manager's decorations and a client's own drawn shadow around a window.
  Atom net_frame_extents = None;
  Atom gtk_frame_extents = None;
  Atom utf8_string = None;
  Atom wm_state = None;
  Atom compound_text = None;
  // The desktop's own window (the one behind every other window).
  Atom net_wm_window_type_desktop = None;
  // Window types that mark tool, panel and transient windows rather than application windows.
  Atom tool_window_types[12] = {};

  static Atoms intern(Display* display);
};

}  // namespace vantorel::platform::linux_x11
