/*
 * Answers questions about the windows on an X display: which ones exist, which can be captured,
 * and each one's process, title, icons and place on the screen. open() makes the connection,
 * interns the atoms and probes the extensions; every later query first passes the owner-thread
 * check and then works on that same connection. The windows belong to other programs and may
 * vanish between two requests, so direct Xlib requests run under an ErrorTrap, and a failure
 * becomes an empty, false or failed answer. Window managers wrap applications in frames, so
 * several queries walk the window tree down to the client or up to its frame.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

#include "platform/linux/x11_atoms.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/linux/x11_overlay_geometry.h"
#include "platform/linux/x11_properties.h"
#include "platform/window_system.h"

namespace vantorel::platform {

using linux_x11::Atoms;
using linux_x11::DisplayHandle;
using linux_x11::ErrorTrap;

namespace {

// Upper bounds for reading properties, whose length other programs decide.
constexpr std::size_t kMaxClientListItems = 1 << 16;
constexpr std::size_t kMaxTitleBytes = 1 << 16;
// An icon is stored as width, height and one item per pixel, so a 512x512 icon takes 262,146 items
// and three of that size fit.
constexpr std::size_t kMaxIconItems = 1 << 20;
constexpr int kMaxIconSide = 512;
// WM_STATE values.
constexpr std::uint32_t kIconicState = 3;
// How far up a reparenting window manager's frames are looked for.
constexpr int kMaxFrameDepth = 32;

// Latin-1 codes equal the Unicode code points, so bytes from 0x80 up become exactly two UTF-8
// bytes. For 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and the second is 0x80 | 0x29 = 0xA9.
std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Plain char may be signed: without the cast 0xE9 would be negative and pass the ASCII test
    // below.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// State of one connection, filled in by open() and only read afterwards, with the helpers that the
// queries share.
struct WindowSystem::Impl {
  // Xlib serialises a connection's requests but not the replies and error traps layered on
  // them: a connection is only ever used by the thread that opened it.
  std::thread::id owner = std::this_thread::get_id();
  DisplayHandle display;
  Atoms atoms;
  Window root = None;
  bool has_xres = false;
  bool has_composite = false;

  Display* dpy() const { return display.get(); }

  // Also serves as the test for whether a window still exists: nullopt when it does not.
  std::optional<XWindowAttributes> attributes(Window window) {
    ErrorTrap trap(dpy());
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(dpy(), window, &attrs);
    if (ok == 0 || trap.sync()) return std::nullopt;
    return attrs;
  }

  // WM_STATE is both the property's name and its type. Its first item is the state; callers that
  // only test for presence must test the optional, since 0 (withdrawn) is a valid state.
  std::optional<std::uint32_t> wm_state(Window window) {
    auto items = linux_x11::read_cardinals(dpy(), window, atoms.wm_state, atoms.wm_state, 2);
    if (!items || items->empty()) return std::nullopt;
    return (*items)[0];
  }

  // The application window inside a top-level window: itself when it carries WM_STATE, else
  // the first descendant that does (window managers wrap clients in frames).
  Window client_of(Window top) {
    if (wm_state(top)) return top;
    // Breadth first, so a client nearer the top wins over a deeper one. Levels 1 to 3 are
    // examined; windows at level 3 are not expanded, which bounds the number of requests.
    std::deque<std::pair<Window, int>> queue{{top, 0}};
    while (!queue.empty()) {
      auto [window, depth] = queue.front();
      queue.pop_front();
      if (depth > 0 && wm_state(window)) return window;
      if (depth >= 3) continue;
      for (Window child : children(window)) queue.emplace_back(child, depth + 1);
    }
    // Callers fall back to the top-level window itself.
    return None;
  }

  // Direct children in stacking order, bottom first; empty when there are none or the window has
  // gone.
  std::vector<Window> children(Window window) {
    ErrorTrap trap(dpy());
    Window root_return = None;
    Window parent = None;
    Window* list = nullptr;
    unsigned int count = 0;
    const Status ok = XQueryTree(dpy(), window, &root_return, &parent, &list, &count);
    std::vector<Window> out;
    // The list belongs to Xlib, so it is copied before being freed. It is null for a window
    // without children.
    if (ok != 0 && list != nullptr) out.assign(list, list + count);
    if (list != nullptr) XFree(list);
    if (trap.sync()) out.clear();
    return out;
  }

  // One matching type or the skip-taskbar state is enough; a window with neither property is an
  // ordinary one.
  bool is_tool_window(Window window) {
    if (auto types =
            linux_x11::read_cardinals(dpy(), window, atoms.net_wm_window_type, XA_ATOM, 64)) {
      for (std::uint32_t type : *types) {
        for (Atom tool : atoms.tool_window_types) {
          if (type == tool) return true;
        }
      }
    }
    if (auto states = linux_x11::read_cardinals(dpy(), window, atoms.net_wm_state, XA_ATOM, 64)) {
      for (std::uint32_t state : *states) {
        if (state == atoms.net_wm_state_skip_taskbar) return true;
      }
    }
    return false;
  }
};

namespace {
// Queries reach their Impl through here. The owner is the thread that ran open(), and moving the
// WindowSystem does not change it. The pointer must not be null, so a moved-from object cannot be
// queried. Wrong use aborts in every build, because replies mixed between threads would show up
// far from their cause.
WindowSystem::Impl& on_owner_thread(const std::unique_ptr<WindowSystem::Impl>& impl) {
  if (std::this_thread::get_id() != impl->owner) {
    std::fprintf(stderr,
                 "platform: a window-system connection was used by a thread other than the one "
                 "that opened it (open one per thread)\n");
    std::abort();
  }
  return *impl;
}
}  // namespace

WindowSystem::WindowSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
WindowSystem::WindowSystem(WindowSystem&&) noexcept = default;
WindowSystem& WindowSystem::operator=(WindowSystem&&) noexcept = default;
WindowSystem::~WindowSystem() = default;

// Only a failed connection makes this fail. A missing extension is recorded in a flag, and the
// queries that depend on it adapt.
Result<WindowSystem> WindowSystem::open() {
  auto display = linux_x11::open_display();
  if (!display) return fail(display.error());
  auto impl = std::make_unique<Impl>();
  impl->display = std::move(*display);
  impl->atoms = Atoms::intern(impl->dpy());
  impl->root = DefaultRootWindow(impl->dpy());
  int event_base = 0;
  int error_base = 0;
  impl->has_xres = XResQueryExtension(impl->dpy(), &event_base, &error_base) != 0;
  // Asking for a client's process id needs version 1.2 of the extension: 1.1 clears the flag, 1.2
  // and 2.0 keep it.
  if (impl->has_xres) {
    int major = 0;
    int minor = 0;
    impl->has_xres = XResQueryVersion(impl->dpy(), &major, &minor) != 0 &&
                     (major > 1 || (major == 1 && minor >= 2));
  }
  impl->has_composite = XCompositeQueryExtension(impl->dpy(), &event_base, &error_base) != 0;
  // Naming a window's pixmap, which the capture relies on, came with version 0.2.
  if (impl->has_composite) {
    int major = 0;
    int minor = 2;
    impl->has_composite =
        XCompositeQueryVersion(impl->dpy(), &major, &minor) != 0 && (major > 0 || minor >= 2);
  }
  return WindowSystem(std::move(impl));
}

Result<std::vector<WindowId>> WindowSystem::top_level_windows() {
  Impl& d = on_owner_thread(impl_);
  std::vector<WindowId> out;
  // The list is left on the root window when a window manager ends, where it goes stale: it is
  // only read while the window manager's check window is there and names itself.
  const Window check = linux_x11::read_window(d.dpy(), d.root, d.atoms.net_supporting_wm_check);
  // The root names a check window, which must carry the same property naming itself. An id left
  // behind by an ended window manager fails this, even if another window has since taken it.
  const bool window_manager_runs =
      check != None &&
      linux_x11::read_window(d.dpy(), check, d.atoms.net_supporting_wm_check) == check;
  if (auto list = window_manager_runs
                      ? linux_x11::read_cardinals(d.dpy(), d.root, d.atoms.net_client_list,
                                                  XA_WINDOW, kMaxClientListItems)
                      : std::nullopt) {
    out.assign(list->begin(), list->end());
    return out;
  }
  // Without a usable client list, the root's children are taken instead, each replaced by the
  // client found inside it. No children gives an empty list, not an error.
  ErrorTrap trap(d.dpy());
  Window root_return = None;
  Window parent = None;
  Window* list = nullptr;
  unsigned int count = 0;
  const Status ok = XQueryTree(d.dpy(), d.root, &root_return, &parent, &list, &count);
  std::vector<Window> tops;
  if (ok != 0 && list != nullptr) tops.assign(list, list + count);
  if (list != nullptr) XFree(list);
  if (ok == 0 || trap.sync()) return fail("无法列出桌面上的窗口");
  for (Window top : tops) {
    const Window client = d.client_of(top);
    out.push_back(client != None ? client : top);
  }
  return out;
}

// The cheap tests on one attributes reply come first; the property reads follow only for windows
// that pass.
bool WindowSystem::is_capturable_top_level(WindowId window) {
  Impl& d = on_owner_thread(impl_);
  const auto attrs = d.attributes(static_cast<Window>(window));
  // Override-redirect windows, such as menus and tooltips, bypass the window manager, and
  // InputOnly windows have no pixels.
  if (!attrs || attrs->override_redirect || attrs->c_class == InputOnly) return false;
  // A minimised window is still the user's window: it stays listed and is captured once shown.
  // So is one on another workspace: it stays mapped while the window manager hides its frame.
  const bool shown = attrs->map_state != IsUnmapped;
  const auto state = d.wm_state(static_cast<Window>(window));
  // An unmapped window passes only when WM_STATE says iconic. A withdrawn one, or one without the
  // property, is rejected.
  if (!shown && !(state && *state == kIconicState)) return false;
  return !d.is_tool_window(static_cast<Window>(window));
}

bool WindowSystem::is_desktop_window(WindowId window) {
  Impl& d = on_owner_thread(impl_);
  const auto types = linux_x11::read_cardinals(d.dpy(), static_cast<Window>(window),
                                               d.atoms.net_wm_window_type, XA_ATOM, 64);
  return types && std::find(types->begin(), types->end(), d.atoms.net_wm_window_type_desktop) !=
                      types->end();
}

// The server's own record of the client is preferred, since the window property is whatever the
// program wrote there.
Result<std::uint32_t> WindowSystem::window_pid(WindowId window) {
  Impl& d = on_owner_thread(impl_);
  // The resource extension answers for any id in a client's range, also one no window has.
  if (!d.attributes(static_cast<Window>(window))) return fail("窗口已不存在");
  if (d.has_xres) {
    ErrorTrap trap(d.dpy());
    XResClientIdSpec spec{};
    // Any resource id stands for the client that owns it, so the window's id is enough.
    spec.client = static_cast<XID>(window);
    spec.mask = XRES_CLIENT_ID_PID_MASK;
    long count = 0;
    XResClientIdValue* values = nullptr;
    const Status status = XResQueryClientIds(d.dpy(), 1, &spec, &count, &values);
    std::int64_t pid = -1;
    if (status == Success && values != nullptr) {
      // Stops at the first positive id; XResGetClientPid gives -1 for a value that holds no
      // process id.
      for (long i = 0; i < count && pid <= 0; ++i) pid = XResGetClientPid(&values[i]);
    }
    if (values != nullptr) XResClientIdsDestroy(count, values);
    const bool failed = trap.sync();
    // An error, no id or one beyond 32 bits falls through to the property below.
    if (!failed && pid > 0 && pid <= 0xFFFFFFFF) return static_cast<std::uint32_t>(pid);
  }
  // Clients on another machine, or servers without the resource extension: the window's claim.
  auto items = linux_x11::read_cardinals(d.dpy(), static_cast<Window>(window), d.atoms.net_wm_pid,
                                         XA_CARDINAL, 1);
  if (items && !items->empty() && (*items)[0] != 0) return (*items)[0];
  return fail("无法读取窗口所属的进程");
}

// An empty string means the window has no title; nullopt means it has one that cannot be decoded.
std::optional<std::string> WindowSystem::window_title(WindowId window) {
  Impl& d = on_owner_thread(impl_);
  const auto w = static_cast<Window>(window);
  if (auto name = linux_x11::read_bytes(d.dpy(), w, d.atoms.net_wm_name, d.atoms.utf8_string,
                                        kMaxTitleBytes)) {
    // An invalid title is not replaced by WM_NAME: once the UTF-8 property is found, it decides
    // the answer.
    if (!linux_x11::is_valid_utf8(*name)) return std::nullopt;
    return name;
  }
  // WM_NAME is read with any type accepted, and the type reported back selects the decoder.
  Atom type = None;
  auto name = linux_x11::read_bytes(d.dpy(), w, XA_WM_NAME, AnyPropertyType, kMaxTitleBytes, &type);
  if (!name) return std::string();
  if (type == XA_STRING) return latin1_to_utf8(*name);
  if (type == d.atoms.utf8_string) {
    if (!linux_x11::is_valid_utf8(*name)) return std::nullopt;
    return name;
  }
  if (type == d.atoms.compound_text) {
    XTextProperty property{};
    // The property only borrows the bytes, so name must stay alive and unchanged until the
    // conversion returns.
    property.value = reinterpret_cast<unsigned char*>(name->data());
    property.encoding = type;
    property.format = 8;
    property.nitems = name->size();
    char** list = nullptr;
    int count = 0;
    const int status = Xutf8TextPropertyToTextList(d.dpy(), &property, &list, &count);
    std::optional<std::string> out;
    // Negative values are errors, while a positive one counts characters that could not be
    // converted and still comes with a list. Only the first string is used.
    if (status >= Success && list != nullptr && count > 0 && list[0] != nullptr) {
      out = std::string(list[0]);
      if (!linux_x11::is_valid_utf8(*out)) out.reset();
    }
    if (list != nullptr) XFreeStringList(list);
    return out;
  }
  return std::nullopt;
}

std::vector<IconImage> WindowSystem::window_icons(WindowId window) {
  Impl& d = on_owner_thread(impl_);
  auto items = linux_x11::read_cardinals(d.dpy(), static_cast<Window>(window), d.atoms.net_wm_icon,
                                         XA_CARDINAL, kMaxIconItems);
  // A window without an icon property gives an empty list, not an error.
  if (!items) return {};
  return linux_x11::parse_net_wm_icon(*items, kMaxIconSide);
}

std::optional<WindowGeometry> WindowSystem::window_geometry(WindowId window) {
  Impl& d = on_owner_thread(impl_);
  const auto w = static_cast<Window>(window);
  const auto attrs = d.attributes(w);
  if (!attrs) return std::nullopt;
  ErrorTrap trap(d.dpy());
  int x = 0;
  int y = 0;
  Window child = None;
  // The position in the attributes is relative to the parent, which may be a window manager's
  // frame. Translating the window's own (0, 0) to the root gives its place on the screen.
  const Bool ok = XTranslateCoordinates(d.dpy(), w, d.root, 0, 0, &x, &y, &child);
  if (!ok || trap.sync()) return std::nullopt;
  // The capture reads the application's own window, so its surface is exactly the client area.
  WindowGeometry g;
  g.client_width = attrs->width;
  g.client_height = attrs->height;
  g.client_x = x;
  g.client_y = y;
  // Right and bottom are exclusive: a 640x480 client at (100, 50) has the frame 100, 50, 740, 530.
  g.frame_left = x;
  g.frame_top = y;
  g.frame_right = x + attrs->width;
  g.frame_bottom = y + attrs->height;
  return g;
}

std::optional<WindowRect> WindowSystem::outer_rect(WindowId window) {
  Impl& d = on_owner_thread(impl_);
  const auto w = static_cast<Window>(window);
  const auto attrs = d.attributes(w);
  if (!attrs) return std::nullopt;
  // This one trap covers the requests down to the last property read, so an error in any of them
  // drops the whole answer instead of mixing real and default values.
  ErrorTrap trap(d.dpy());
  int x = 0;
  int y = 0;
  Window child = None;
  if (!XTranslateCoordinates(d.dpy(), w, d.root, 0, 0, &x, &y, &child) || trap.sync())
    return std::nullopt;
  const auto client = ScreenRect::from_size(x, y, attrs->width, attrs->height);

  // The outermost window below the root that holds the client: the window manager's frame, or
  // the client itself when nothing reparented it.
  Window top = w;
  // With client, inner frame, outer frame and root, top moves to the inner frame, then the outer
  // one, and stops because its parent is the root. The limit bounds the walk if the tree changes
  // meanwhile.
  for (int depth = 0; depth < kMaxFrameDepth; ++depth) {
    Window root_return = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    const Status ok = XQueryTree(d.dpy(), top, &root_return, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    if (ok == 0 || parent == None || parent == d.root) break;
    top = parent;
  }
  // Stays the client's rectangle when nothing wraps it.
  ScreenRect top_rect = client;
  if (top != w) {
    Window root_return = None;
    int tx = 0;
    int ty = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    // A child of the root has its position in root coordinates already, measured at the border's
    // outer corner. The size leaves the border out, so it is added on both sides: width 800 with
    // border 2 gives 804.
    if (XGetGeometry(d.dpy(), top, &root_return, &tx, &ty, &width, &height, &border, &depth))
      top_rect = ScreenRect::from_size(tx, ty, std::int64_t{width} + 2 * std::int64_t{border},
                                       std::int64_t{height} + 2 * std::int64_t{border});
  }
  // Both extents are optional hints; a missing one is passed on as nullopt.
  std::optional<linux_x11::Extents> wm_frame;
  if (auto items = linux_x11::read_cardinals(d.dpy(), w, d.atoms.net_frame_extents, XA_CARDINAL, 4))
    wm_frame = linux_x11::extents_from(*items);
  std::optional<linux_x11::Extents> shadow;
  if (auto items = linux_x11::read_cardinals(d.dpy(), w, d.atoms.gtk_frame_extents, XA_CARDINAL, 4))
    shadow = linux_x11::extents_from(*items);
  // A window that went away between the requests has no rectangle.
  if (trap.sync()) return std::nullopt;
  const ScreenRect outer = linux_x11::visible_frame(client, top_rect, wm_frame, shadow);
  // An empty rectangle is reported as none, so callers always get a positive size.
  if (outer.width() <= 0 || outer.height() <= 0) return std::nullopt;
  return WindowRect{outer.left, outer.top, outer.width(), outer.height()};
}

bool WindowSystem::left_button_down() {
  Impl& d = on_owner_thread(impl_);
  ErrorTrap trap(d.dpy());
  Window root_return = None;
  Window child = None;
  int root_x = 0;
  int root_y = 0;
  int win_x = 0;
  int win_y = 0;
  unsigned int mask = 0;
  const Bool ok =
      XQueryPointer(d.dpy(), d.root, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);
  // A failed query counts as not pressed.
  return ok && !trap.sync() && (mask & Button1Mask) != 0;
}

std::optional<WindowId> WindowSystem::window_at_pointer_or_active() {
  Impl& d = on_owner_thread(impl_);
  Window top = None;
  {
    // The trap's scope ends before client_of, which sets its own traps.
    ErrorTrap trap(d.dpy());
    Window root_return = None;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d.dpy(), d.root, &root_return, &top, &root_x, &root_y, &win_x, &win_y,
                       &mask) ||
        trap.sync()) {
      // A failed query must not leave a half-reported window here; None leads to the active
      // window.
      top = None;
    }
  }
  // The pointer query reports the root's direct child, often a frame, so the client inside is
  // looked up. None means the pointer is over the bare root.
  if (top != None) {
    // Without a window manager nothing carries WM_STATE: the top-level window is the client.
    const Window client = d.client_of(top);
    return client != None ? client : top;
  }
  // Used only when the pointer gave no window.
  const Window active = linux_x11::read_window(d.dpy(), d.root, d.atoms.net_active_window);
  if (active != None) return active;
  return std::nullopt;
}

// Sends no request, yet keeps to the same thread rule as the other queries.
bool WindowSystem::supports_capture() { return on_owner_thread(impl_).has_composite; }

}  // namespace vantorel::platform
