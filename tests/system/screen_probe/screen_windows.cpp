// Window listing of vantorel_screen_probe.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <optional>
#include <sstream>

#include "base/json_writer.h"
#include "screen_probe.h"

namespace vantorel::screen_probe {

namespace {

// Asks the server about windows, selections and the screen and builds the JSON answers as text.
// The small readers at the top turn a missing or unsuitable property into an empty value, so the
// commands can print null, an empty string or an empty list instead of failing. Window listings
// pair each child of the root with the client found inside it by client_of, while window_tree
// walks down from a given window. Both install ignore_errors before their first request, because a
// window can vanish between two calls.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::optional<std::vector<unsigned char>> property(Display* d, Window w, Atom name, Atom type,
                                                   int& format, unsigned long& items) {
  Atom actual = None;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so up to 4 MiB are read. A missing property leaves `actual` at
  // None; one of another type than asked for yields zero items.
  if (XGetWindowProperty(d, w, name, 0, 1 << 20, False, type, &actual, &format, &items, &after,
                         &data) != Success ||
      actual == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands out 32-bit items as longs, which take 8 bytes on 64-bit Linux: two items are then
  // 16 bytes, not 8.
  const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  std::vector<unsigned char> out(data, data + items * unit);
  XFree(data);
  return out;
}

std::string text_property(Display* d, Window w, const char* name, Atom type) {
  int format = 0;
  unsigned long items = 0;
  auto bytes = property(d, w, atom(d, name), type, format, items);
  // Only 8-bit data is text; anything else counts as no text. The bytes are passed on without
  // conversion.
  if (!bytes || format != 8) return {};
  return std::string(bytes->begin(), bytes->end());
}

std::vector<long> long_property(Display* d, Window w, const char* name, Atom type) {
  int format = 0;
  unsigned long items = 0;
  auto bytes = property(d, w, atom(d, name), type, format, items);
  std::vector<long> out;
  if (!bytes || format != 32) return out;
  // The buffer holds whole longs because property sizes it that way for format 32; the format
  // check above must stay ahead of this cast.
  const long* values = reinterpret_cast<const long*>(bytes->data());
  out.assign(values, values + items);
  return out;
}

std::string atom_names(Display* d, const std::vector<long>& atoms) {
  std::string out = "[";
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    char* name = XGetAtomName(d, static_cast<Atom>(atoms[i]));
    if (i > 0) out += ",";
    // An atom without a name becomes an empty string, so the list keeps its length and order.
    out += json_string(name ? name : "");
    if (name) XFree(name);
  }
  return out + "]";
}

bool has_wm_state(Display* d, Window w) {
  int format = 0;
  unsigned long items = 0;
  // Only the presence of the property matters, so its type and contents are left open.
  return property(d, w, atom(d, "WM_STATE"), AnyPropertyType, format, items).has_value();
}

// The client inside a frame: the window itself or the first descendant with WM_STATE.
Window client_of(Display* d, Window w, int depth = 0) {
  if (has_wm_state(d, w)) return w;
  // The window itself and three levels below it are examined; the limit keeps the search out of
  // deep widget trees.
  if (depth >= 3) return None;
  Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return None;
  Window found = None;
  // The search goes depth first and stops at the first match, yet still reaches the XFree below.
  for (unsigned int i = 0; i < count && found == None; ++i) {
    found = client_of(d, children[i], depth + 1);
  }
  if (children) XFree(children);
  return found;
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

Box screen_box(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return {};
  int x = 0, y = 0;
  Window child = None;
  // The attributes give a position relative to the parent, so the window's origin is translated to
  // the root: a client at (2, 20) inside a borderless frame at (100, 100) is at (102, 120). A
  // window that is gone gives an all-zero box.
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

std::string box_json(const Box& b) {
  return "{\"x\":" + std::to_string(b.x) + ",\"y\":" + std::to_string(b.y) +
         ",\"width\":" + std::to_string(b.width) + ",\"height\":" + std::to_string(b.height) + "}";
}

// The 0x prefix lets the command line read the id back, since it parses window ids with base
// detection.
std::string hex_id(Window w) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", w);
  return text;
}

// Xlib's default handler ends the process on an error. With this one the failing call returns its
// failure value and the caller carries on. It applies to the whole process and stays installed.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string json_string(const std::string& text) { return json::quote(text); }

// The error key must come first: main recognises a failed command by this beginning and sets the
// exit status from it.
std::string json_error(const std::string& text) { return "{\"error\":" + json_string(text) + "}"; }

std::string list_windows(Display* d, bool all) {
  // Windows may go away while they are read: their errors are not the probe's.
  XSetErrorHandler(ignore_errors);
  Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  // XQueryTree lists children from the bottom of the stack to the top, which is why the index
  // serves as "stacking" below. Skipped windows leave gaps in those numbers.
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return "[]";
  const Atom utf8 = atom(d, "UTF8_STRING");
  std::ostringstream out;
  out << "[";
  bool first = true;
  for (unsigned int i = 0; i < count; ++i) {
    const Window frame = children[i];
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, frame, &a)) continue;
    Window client = client_of(d, frame);
    const bool viewable = a.map_state == IsViewable;
    if (client == None) {
      // Without WM_STATE a window is kept only if it is visible and bypasses the window manager,
      // as menus and tooltips do, or if `all` is set. It then stands as its own client, so "id"
      // and "frame" are equal.
      if (!all && !(viewable && a.override_redirect)) continue;
      client = frame;
    }
    XWindowAttributes ca{};
    // If the client has just gone, the zeroed structure stands, which reads as unmapped with depth
    // 0.
    XGetWindowAttributes(d, client, &ca);
    std::string title = text_property(d, client, "_NET_WM_NAME", utf8);
    // The UTF-8 title wins; the older WM_NAME is taken in whatever text type it has.
    if (title.empty()) title = text_property(d, client, "WM_NAME", AnyPropertyType);
    XClassHint hint{};
    std::string instance, klass;
    // Xlib allocates both strings separately, so each is copied and then freed; either may be
    // null.
    if (XGetClassHint(d, client, &hint)) {
      instance = hint.res_name ? hint.res_name : "";
      klass = hint.res_class ? hint.res_class : "";
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    const auto pid = long_property(d, client, "_NET_WM_PID", XA_CARDINAL);
    const auto types = long_property(d, client, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    const auto states = long_property(d, client, "_NET_WM_STATE", XA_ATOM);
    Window transient = None;
    XGetTransientForHint(d, client, &transient);
    // A flag rather than the index decides on the comma, since the first windows may have been
    // skipped.
    if (!first) out << ",";
    first = false;
    out << "{\"id\":" << json_string(hex_id(client)) << ",\"frame\":" << json_string(hex_id(frame))
        << ",\"stacking\":" << i << ",\"title\":" << json_string(title)
        << ",\"instance\":" << json_string(instance) << ",\"class\":" << json_string(klass)
        << ",\"pid\":" << (pid.empty() ? std::string("null") : std::to_string(pid[0]))
        << ",\"mapped\":" << (viewable ? "true" : "false")
        << ",\"client_mapped\":" << (ca.map_state == IsViewable ? "true" : "false")
        << ",\"override_redirect\":" << (a.override_redirect ? "true" : "false")
        << ",\"depth\":" << ca.depth << ",\"client_box\":" << box_json(screen_box(d, client))
        << ",\"frame_box\":" << box_json(screen_box(d, frame))
        << ",\"types\":" << atom_names(d, types) << ",\"states\":" << atom_names(d, states)
        << ",\"transient_for\":"
        << (transient == None ? std::string("null") : json_string(hex_id(transient))) << "}";
  }
  if (children) XFree(children);
  out << "]";
  return out.str();
}

std::string window_tree(Display* d, Window window) {
  XSetErrorHandler(ignore_errors);
  std::ostringstream out;
  out << "[";
  bool first = true;
  // A stack of windows still to expand replaces recursion. The starting window isn't listed
  // itself. With children A and B the output is A, B, then what lies under B, then under A; a
  // parent always comes before its children.
  std::vector<Window> pending = {window};
  while (!pending.empty()) {
    const Window w = pending.back();
    pending.pop_back();
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    // A window that vanished after being queued adds no entries, and the walk goes on with the
    // rest.
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) continue;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d, children[i], &a)) continue;
      XClassHint hint{};
      std::string klass;
      if (XGetClassHint(d, children[i], &hint)) {
        klass = hint.res_class ? hint.res_class : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
      const auto pid = long_property(d, children[i], "_NET_WM_PID", XA_CARDINAL);
      if (!first) out << ",";
      first = false;
      out << "{\"id\":" << json_string(hex_id(children[i]))
          << ",\"parent\":" << json_string(hex_id(w)) << ",\"class\":" << json_string(klass)
          << ",\"pid\":" << (pid.empty() ? std::string("null") : std::to_string(pid[0]))
          << ",\"mapped\":" << (a.map_state == IsViewable ? "true" : "false")
          << ",\"box\":" << box_json(screen_box(d, children[i])) << "}";
      // Queued whether mapped or not, so hidden branches are listed as well.
      pending.push_back(children[i]);
    }
    if (children) XFree(children);
  }
  out << "]";
  return out.str();
}

std::string selection_owner(Display* d, const std::string& selection) {
  // The atom is created if the name is new to the server, so an unknown selection answers null,
  // not an error.
  const Window owner = XGetSelectionOwner(d, atom(d, selection.c_str()));
  return "{\"owner\":" + (owner == None ? std::string("null") : json_string(hex_id(owner))) + "}";
}

std::string active_window(Display* d) {
  const auto active = long_property(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // The property may be absent, or hold 0 when no window is active; both answer null.
  if (active.empty() || active[0] == 0) return "{\"active\":null}";
  return "{\"active\":" + json_string(hex_id(static_cast<Window>(active[0]))) + "}";
}

std::string screen_size(Display* d) {
  // These sizes come from the data Xlib received on connecting, so they need no request to the
  // server.
  return "{\"width\":" + std::to_string(DisplayWidth(d, DefaultScreen(d))) +
         ",\"height\":" + std::to_string(DisplayHeight(d, DefaultScreen(d))) + "}";
}

}  // namespace vantorel::screen_probe
