#pragma once

// What the overlay backend knows of the windows it follows, kept up to date by the X events of
// its own connection instead of being asked again every tick: the facts of the windows it was
// asked about (the game, the overlay), the stacking order of the root window's children with
// the client window inside each window manager frame, the monitors, the desktop's work area and
// whether a window manager runs. A tick in which nothing changed costs no round trip.
//
// Every answer of another program's window is checked before use; a window that vanishes at any
// moment becomes "gone" and never makes an X error end the program. A window seen destroyed stays
// gone for this cache, even when the server hands its id to a new window later.

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/x11_overlay_geometry.h"
#include "platform/overlay_platform.h"

namespace vantorel::platform::linux_x11 {

struct OverlayAtoms {
  Atom wm_state = None;
  Atom wm_protocols = None;
  Atom wm_take_focus = None;
  Atom net_wm_state = None;
  Atom net_wm_state_hidden = None;
  Atom net_wm_state_skip_taskbar = None;
  Atom net_wm_state_skip_pager = None;
  Atom net_wm_window_type = None;
  Atom net_wm_window_type_utility = None;
  Atom net_frame_extents = None;
  Atom gtk_frame_extents = None;
  Atom net_workarea = None;
  Atom net_current_desktop = None;
  Atom net_supporting_wm_check = None;

  static OverlayAtoms intern(Display* display);
};

// What one query of a followed window found.
struct WindowFacts {
  bool exists = false;
  // Shown on the screen: mapped, and every ancestor too.
  bool viewable = false;
  // ICCCM state (WM_STATE), when a window manager manages it.
  std::optional<std::uint32_t> wm_state;
  // _NET_WM_STATE_HIDDEN is set.
  bool hidden_state = false;
  // The inside of the window (its client area) in root coordinates.
  ScreenRect client;
  // The root window's child that holds it (its window manager frame, or itself), and that
  // child's outer rectangle, border included.
  Window top = None;
  ScreenRect top_outer;
  std::optional<Extents> wm_frame;
  std::optional<Extents> client_shadow;
};

// One child of the root window in the stacking order.
struct StackEntry {
  Window top = None;
  // The application window inside it (itself when it is no frame).
  Window client = None;
  // Mapped, able to show something, on the screen, and not a pop-up above the window manager
  // (override-redirect menus and tooltips are not in the ordinary stacking order).
  bool visible = false;
  std::optional<Window> owner;  // WM_TRANSIENT_FOR of the client
};

class X11WindowCache {
 public:
  X11WindowCache(Display* display, const OverlayAtoms& atoms);

  // Reads the events that arrived since the last call and forgets what they changed.
  void drain_events();
  // Pointer motion (XInput 2 raw motion, `xi_opcode`) and changes of the modifiers and buttons
  // (XKB state events, `xkb_event_type`) mark the pointer as changed; -1 for neither.
  void watch_input(int xi_opcode, int xkb_event_type) {
    xi_opcode_ = xi_opcode;
    xkb_event_type_ = xkb_event_type;
  }
  // Whether such an event arrived since the last call.
  bool take_input_changed() { return std::exchange(input_changed_, false); }
  // Forgets the facts of the followed windows (as a slow safety net for changes no event
  // reports, such as a move of a window between a frame and its client).
  void revalidate();
  // The window's facts change now (the caller changed it).
  void invalidate(Window window);

  // Follows `window` from the first call on.
  const WindowFacts& facts(Window window);

  // Up to `limit` root children above the one holding `window`, nearest first.
  std::vector<StackEntry> above(Window window, std::size_t limit);
  // The root child whose client is `client`, if the stacking order has one.
  std::optional<Window> top_of_client(Window client);

  std::vector<ScreenRect> monitors();
  std::optional<ScreenRect> desktop_work_area();
  ScreenRect root_rect();

  // A window manager runs (its check window names itself).
  bool window_manager_runs();

 private:
  struct Followed {
    WindowFacts facts;
    bool fresh = false;
    bool gone = false;
  };
  struct RootChild {
    Window client = None;
    std::optional<Window> owner;
    bool mapped = false;
    bool input_output = true;
    bool override_redirect = false;
    ScreenRect outer;
  };
  struct WindowManager {
    Window check = None;
    bool runs = false;
  };

  void handle(const XEvent& event);
  void forget_facts_of_top(Window top);
  void refresh(Window window, Followed& followed);
  bool ensure_order();
  const RootChild* root_child(Window top);
  Window client_of(Window top);
  const WindowManager& window_manager();

  Display* display_;
  const OverlayAtoms& atoms_;
  Window root_;
  int randr_event_base_ = -1;
  int xi_opcode_ = -1;
  int xkb_event_type_ = -1;
  bool input_changed_ = false;
  bool randr_monitors_ = false;

  std::map<Window, Followed> followed_;
  std::vector<Window> order_;  // bottom to top
  bool order_fresh_ = false;
  std::map<Window, RootChild> root_children_;
  std::optional<std::vector<ScreenRect>> monitors_;
  std::optional<std::optional<ScreenRect>> work_area_;
  std::optional<ScreenRect> root_rect_;
  std::optional<WindowManager> window_manager_;
};

}  // namespace vantorel::platform::linux_x11
