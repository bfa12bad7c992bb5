/*
 * Creates test windows, injects pointer and Control key events, and reads back what the X server
 * and window manager made of them, over one connection opened by the constructor. Window managers
 * put clients inside frames, so stacking() walks down from the root's children to the client,
 * while frame_input_rectangles() walks up from the client to the frame. Methods that change
 * something end with XSync, so the server has handled the request on return; a window manager's
 * reaction may come later and is polled for with wait_until(). Clicks are counted only for windows
 * passed to watch_clicks() beforehand.
 */
#include "support/x_probe/x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <algorithm>
#include <deque>
#include <thread>

namespace vantorel::test_support {

namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Reads at most `max` 32-bit items of a property. An absent property, another type or another
// format gives an empty vector, which callers take as "not set".
std::vector<unsigned long> read_longs(Display* d, Window w, Atom property, Atom type, long max) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, property, 0, max, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib delivers format 32 data as an array of long, even where long has 64 bits, so the items
    // can't be read as 32-bit integers.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

// Window managers put WM_STATE on the client windows they manage, so its presence tells a client
// from a frame; one item is enough to see it.
bool has_wm_state(Display* d, Window w) {
  return !read_longs(d, w, atom(d, "WM_STATE"), atom(d, "WM_STATE"), 1).empty();
}

// The order is the server's, bottom window first, and stacking() relies on it. No children and a
// failed query both give an empty vector.
std::vector<Window> children(Display* d, Window w) {
  Window root = None;
  Window parent = None;
  Window* list = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &list, &count) != 0 && list != nullptr) {
    out.assign(list, list + count);
  }
  if (list != nullptr) XFree(list);
  return out;
}

// Searches breadth first for the managed client below a root child: in frame, container, client it
// is found at depth 2. A window without one, such as an override-redirect window, stands for
// itself.
Window client_in(Display* d, Window top) {
  if (has_wm_state(d, top)) return top;
  std::deque<std::pair<Window, int>> queue{{top, 0}};
  while (!queue.empty()) {
    const auto [w, depth] = queue.front();
    queue.pop_front();
    if (depth > 0 && has_wm_state(d, w)) return w;
    // Windows three levels down are still tested, but their children are not queued.
    if (depth < 3) {
      for (Window c : children(d, w)) queue.emplace_back(c, depth + 1);
    }
  }
  return top;
}

}  // namespace

XProbe::XProbe() { display_ = XOpenDisplay(nullptr); }

XProbe::~XProbe() {
  if (display_ != nullptr) {
    // Leave no key or button held for the next test.
    XTestFakeKeyEvent(dpy(display_), XKeysymToKeycode(dpy(display_), XK_Control_L), False, 0);
    XTestFakeButtonEvent(dpy(display_), 1, False, 0);
    XSync(dpy(display_), False);
    XCloseDisplay(dpy(display_));
  }
}

// Sets every property before mapping, since a window manager reads them when it takes the window
// over. With `map` false the window comes back unmapped and nothing is waited for.
std::uint64_t XProbe::create_overlay(ProbeRect client, OverlayWindowOptions options) {
  Display* d = dpy(display_);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = options.override_redirect ? True : False;
  attrs.background_pixel = 0x3366cc;
  const Window w = XCreateWindow(
      d, DefaultRootWindow(d), static_cast<int>(client.x), static_cast<int>(client.y),
      static_cast<unsigned>(client.width), static_cast<unsigned>(client.height), 0, CopyFromParent,
      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(d, w, &hints);
  // As the UI toolkit does: the focus is offered through WM_TAKE_FOCUS and declined.
  Atom protocols[] = {atom(d, "WM_DELETE_WINDOW"), atom(d, "WM_TAKE_FOCUS")};
  XSetWMProtocols(d, w, protocols, 2);
  XSizeHints size{};
  // Marks position and size as the user's choice, so that the window manager keeps them instead of
  // placing the window itself.
  size.flags = USPosition | USSize;
  size.x = static_cast<int>(client.x);
  size.y = static_cast<int>(client.y);
  size.width = static_cast<int>(client.width);
  size.height = static_cast<int>(client.height);
  XSetWMNormalHints(d, w, &size);
  const Atom utility = atom(d, "_NET_WM_WINDOW_TYPE_UTILITY");
  XChangeProperty(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&utility), 1);
  if (!options.decorated) {
    // The elements are long because Xlib expects that type for format 32 properties.
    const long motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(d, w, atom(d, "_MOTIF_WM_HINTS"), atom(d, "_MOTIF_WM_HINTS"), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
  }
  if (options.map) {
    XMapWindow(d, w);
    XSync(d, False);
    wait_until([&] { return viewable(w); });
    // An override-redirect window bypasses the window manager and would not get WM_STATE, so
    // waiting for it would use up the whole limit.
    if (!options.override_redirect) {
      // Managed: wait until the window manager has framed it and said so.
      wait_until([&] { return has_wm_state(d, w); });
    }
  }
  XSync(d, False);
  return w;
}

void XProbe::destroy(std::uint64_t window) {
  XDestroyWindow(dpy(display_), window);
  XSync(dpy(display_), False);
}

std::optional<ProbeRect> XProbe::client_rect(std::uint64_t window) {
  Display* d = dpy(display_);
  XWindowAttributes attrs{};
  if (XGetWindowAttributes(d, window, &attrs) == 0) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = None;
  // attrs.x and attrs.y are relative to the parent, which is the frame for a managed window.
  // Translating the window's origin gives root coordinates: a client at (5, 25) in a borderless
  // frame at (100, 100) yields (105, 125).
  if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return ProbeRect{x, y, attrs.width, attrs.height};
}

bool XProbe::viewable(std::uint64_t window) {
  XWindowAttributes attrs{};
  // IsViewable also requires every ancestor to be mapped, so a client in an unmapped frame doesn't
  // count.
  return XGetWindowAttributes(dpy(display_), window, &attrs) != 0 && attrs.map_state == IsViewable;
}

// Lists viewable top-level windows from bottom to top, with a framed client's own id in place of
// its frame's.
std::vector<std::uint64_t> XProbe::stacking() {
  Display* d = dpy(display_);
  std::vector<std::uint64_t> out;
  for (Window top : children(d, DefaultRootWindow(d))) {
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, top, &attrs) == 0 || attrs.map_state != IsViewable) continue;
    out.push_back(client_in(d, top));
  }
  return out;
}

// Gives 0 when the input shape is empty, so the pointer passes through the window, and -1 when the
// window doesn't exist. A window with no input shape set counts as one rectangle.
int XProbe::input_rectangles(std::uint64_t window) {
  int count = 0;
  int ordering = 0;
  XRectangle* rects = XShapeGetRectangles(dpy(display_), window, ShapeInput, &count, &ordering);
  if (rects == nullptr && count == 0) {
    // Either no rectangle at all or no window: tell them apart.
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(dpy(display_), window, &attrs) == 0) return -1;
  }
  if (rects != nullptr) XFree(rects);
  return count;
}

int XProbe::frame_input_rectangles(std::uint64_t window) {
  Display* d = dpy(display_);
  Window top = window;
  for (;;) {
    Window root = None;
    Window parent = None;
    Window* list = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, top, &root, &parent, &list, &count) == 0) return -1;
    if (list != nullptr) XFree(list);
    // The child of the root is the frame, or the window itself when it has none. A parent of None
    // means the walk started at the root.
    if (parent == root || parent == None) break;
    top = parent;
  }
  return input_rectangles(top);
}

std::optional<std::array<long, 4>> XProbe::frame_extents(std::uint64_t window) {
  Display* d = dpy(display_);
  const auto items = read_longs(d, window, atom(d, "_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
  if (items.size() != 4) return std::nullopt;
  return std::array<long, 4>{static_cast<long>(items[0]), static_cast<long>(items[1]),
                             static_cast<long>(items[2]), static_cast<long>(items[3])};
}

// May also be None (0) or PointerRoot (1), which are not window ids.
std::uint64_t XProbe::focus() {
  Window focused = None;
  int revert = 0;
  XGetInputFocus(dpy(display_), &focused, &revert);
  return focused;
}

// `state` is an atom name such as "_NET_WM_STATE_ABOVE". A window without the property has no
// states.
bool XProbe::has_state(std::uint64_t window, const char* state) {
  Display* d = dpy(display_);
  const auto states = read_longs(d, window, atom(d, "_NET_WM_STATE"), XA_ATOM, 64);
  return std::find(states.begin(), states.end(), atom(d, state)) != states.end();
}

std::optional<ProbeRect> XProbe::work_area() {
  Display* d = dpy(display_);
  // The property holds four values per desktop; reading four takes the first desktop's area.
  const auto items = read_longs(d, DefaultRootWindow(d), atom(d, "_NET_WORKAREA"), XA_CARDINAL, 4);
  if (items.size() != 4) return std::nullopt;
  return ProbeRect{static_cast<std::int64_t>(items[0]), static_cast<std::int64_t>(items[1]),
                   static_cast<std::int64_t>(items[2]), static_cast<std::int64_t>(items[3])};
}

// The key stays down until ctrl(false) or the destructor, so the pointer events sent in between
// count as Ctrl+click or Ctrl+drag.
void XProbe::ctrl(bool down) {
  Display* d = dpy(display_);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), down ? True : False, 0);
  XSync(d, False);
}

void XProbe::pointer_to(std::int64_t x, std::int64_t y) {
  Display* d = dpy(display_);
  XTestFakeMotionEvent(d, DefaultScreen(d), static_cast<int>(x), static_cast<int>(y), 0);
  XSync(d, False);
}

// A drag is left_button(true), pointer_to(), then left_button(false).
void XProbe::left_button(bool down) {
  Display* d = dpy(display_);
  XTestFakeButtonEvent(d, 1, down ? True : False, 0);
  XSync(d, False);
}

void XProbe::move(std::uint64_t window, std::int64_t x, std::int64_t y) {
  Display* d = dpy(display_);
  // For a managed window the server passes this request to the window manager, so the window may
  // still be at its old place after the sync.
  XMoveWindow(d, window, static_cast<int>(x), static_cast<int>(y));
  XSync(d, False);
}

void XProbe::raise(std::uint64_t window) {
  XRaiseWindow(dpy(display_), window);
  XSync(dpy(display_), False);
}

// Counting starts at 0 from here. The server lets only one client select button presses on a
// window, so this fails for a window where another client already does.
void XProbe::watch_clicks(std::uint64_t window) {
  XSelectInput(dpy(display_), window, ButtonPressMask);
  XSync(dpy(display_), False);
  clicks_.emplace_back(window, 0);
}

int XProbe::clicks(std::uint64_t window) {
  Display* d = dpy(display_);
  // Brings in the events the server has already produced, so that a click made just before is
  // counted.
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != ButtonPress) continue;
    // Draining the queue removes the presses of other watched windows too, so each is credited to
    // its own window; totals keep growing between calls.
    for (auto& [w, n] : clicks_) {
      if (w == e.xbutton.window) ++n;
    }
  }
  for (const auto& [w, n] : clicks_) {
    if (w == window) return n;
  }
  return 0;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the clock, so the condition is checked at least once even with a limit of 0.
    // The thread sleeps between checks and runs no event loop.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace vantorel::test_support
