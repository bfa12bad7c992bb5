/*
 * Keeps a local copy of what the X server reports about followed windows, the root's children,
 * their stacking order, the monitors and the work area, so that repeated questions cost no round
 * trip. drain_events passes queued events to handle, which corrects a cached part in place or
 * marks it stale, and the next query reads the stale part again. The queries do not drain events
 * themselves, so a caller that wants current answers drains first. Windows can vanish at any
 * moment, so requests about them run under an ErrorTrap, and a failed read is reported as missing
 * data.
 */
#include "platform/linux/x11_overlay_window_cache.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <span>

#include "platform/linux/x11_error_trap.h"

namespace vantorel::platform::linux_x11 {

namespace {

// How many windows the search for the client inside a frame looks at, and how deep.
constexpr std::size_t kMaxFrameSearch = 64;
// The top window is depth 0, so windows at depths 1 to 3 are examined and the children of depth 3
// are not.
constexpr int kMaxFrameDepth = 3;
// Deeper nesting than any window manager uses.
constexpr int kMaxAncestors = 32;
constexpr long kMaxStateAtoms = 64;
// Four cardinals per desktop.
constexpr long kMaxWorkAreaItems = 4 * 1024;
// Coordinates an X server can hold.
constexpr std::int64_t kMaxCoordinate = 1 << 16;

bool is_empty(const ScreenRect& r) { return r.width() <= 0 || r.height() <= 0; }

// Reads a format-32 property without a round trip of its own: errors reach the caller's trap
// with the reply.
std::optional<std::vector<std::uint32_t>> read_card32(Display* display, Window window,
                                                      Atom property, Atom type, long max_items) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so max_items is passed as it is; a longer property is
  // cut off there.
  const int status = XGetWindowProperty(display, window, property, 0, max_items, False, type,
                                        &actual_type, &format, &count, &after, &data);
  std::optional<std::vector<std::uint32_t>> out;
  // A property that exists but holds nothing gives an empty vector, and a missing or differently
  // typed one gives nullopt. Callers therefore test for both before they take an item.
  if (status == Success && data != nullptr && format == 32 &&
      (type == AnyPropertyType || actual_type == type)) {
    // Xlib delivers format-32 items as an array of C longs, eight bytes each on 64-bit Linux.
    // Reading them as 32-bit values directly would mix in the upper halves.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(max_items));
    out.emplace(n);
    for (std::size_t i = 0; i < n; ++i) (*out)[i] = static_cast<std::uint32_t>(longs[i]);
  }
  if (data != nullptr) XFree(data);
  return out;
}

Window read_window_property(Display* display, Window window, Atom property) {
  const auto items = read_card32(display, window, property, XA_WINDOW, 1);
  return items && !items->empty() ? (*items)[0] : None;
}

// X reports a window's size without its border but its position at the border's outer corner, so
// only the size grows: width 600 with border 2 becomes 604. The sums are 64-bit so that they
// cannot wrap as unsigned.
ScreenRect outer_rect(int x, int y, unsigned width, unsigned height, unsigned border) {
  return ScreenRect::from_size(x, y, std::int64_t{width} + 2 * std::int64_t{border},
                               std::int64_t{height} + 2 * std::int64_t{border});
}

}  // namespace

OverlayAtoms OverlayAtoms::intern(Display* display) {
  // Position ties a name to its member: the initializer below takes the atoms in this order, so a
  // name added or moved here needs the same change there.
  static constexpr std::array<const char*, 14> kNames = {
      "WM_STATE",
      "WM_PROTOCOLS",
      "WM_TAKE_FOCUS",
      "_NET_WM_STATE",
      "_NET_WM_STATE_HIDDEN",
      "_NET_WM_STATE_SKIP_TASKBAR",
      "_NET_WM_STATE_SKIP_PAGER",
      "_NET_WM_WINDOW_TYPE",
      "_NET_WM_WINDOW_TYPE_UTILITY",
      "_NET_FRAME_EXTENTS",
      "_GTK_FRAME_EXTENTS",
      "_NET_WORKAREA",
      "_NET_CURRENT_DESKTOP",
      "_NET_SUPPORTING_WM_CHECK",
  };
  std::array<Atom, kNames.size()> a{};
  // False creates names that no client has used yet, so a later comparison does not run against
  // None. The whole list costs one round trip.
  XInternAtoms(display, const_cast<char**>(kNames.data()), static_cast<int>(kNames.size()), False,
               a.data());
  return OverlayAtoms{a[0], a[1], a[2], a[3],  a[4],  a[5],  a[6],
                      a[7], a[8], a[9], a[10], a[11], a[12], a[13]};
}

X11WindowCache::X11WindowCache(Display* display, const OverlayAtoms& atoms)
    : display_(display), atoms_(atoms), root_(DefaultRootWindow(display)) {
  // Selected before anything is read, so a change after the first read still brings an event.
  // Substructure events cover the root's children, structure events its own size, and property
  // events the desktop and window manager hints. A later XSelectInput on the root over this
  // connection would replace this mask.
  XSelectInput(display_, root_, SubstructureNotifyMask | StructureNotifyMask | PropertyChangeMask);
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (XRRQueryExtension(display_, &randr_event_base_, &error_base) &&
      XRRQueryVersion(display_, &major, &minor)) {
    // RandR 1.2 brought the CRTC and output events, and 1.5 the monitor list. A 1.4 server thus
    // reports changes, but monitors() answers with the root rectangle.
    const bool v12 = major > 1 || (major == 1 && minor >= 2);
    randr_monitors_ = major > 1 || (major == 1 && minor >= 5);
    XRRSelectInput(
        display_, root_,
        RRScreenChangeNotifyMask | (v12 ? RRCrtcChangeNotifyMask | RROutputChangeNotifyMask : 0));
  } else {
    // A negative base makes handle skip its RandR test, as no event type can match it.
    randr_event_base_ = -1;
  }
}

void X11WindowCache::drain_events() {
  // QueuedAfterReading takes in what has arrived without flushing requests or waiting, so
  // XNextEvent below has an event ready and does not block.
  while (XEventsQueued(display_, QueuedAfterReading) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    handle(event);
  }
}

// Makes the next facts call read each followed window again. The stacking order, root children and
// monitors stay cached, and a window marked gone stays gone.
void X11WindowCache::revalidate() {
  for (auto& [window, followed] : followed_) followed.fresh = false;
}

void X11WindowCache::invalidate(Window window) {
  if (auto it = followed_.find(window); it != followed_.end()) {
    it->second.fresh = false;
    // The top comes from the last facts read, so the entry dropped is that of the frame the window
    // was last seen in.
    root_children_.erase(it->second.facts.top);
  }
  order_fresh_ = false;
}

// A client gets no real ConfigureNotify of its own when its frame moves, yet its position on the
// root changes. Matching on the recorded top makes the client stale along with the frame.
void X11WindowCache::forget_facts_of_top(Window top) {
  for (auto& [window, followed] : followed_) {
    if (window == top || followed.facts.top == top) followed.fresh = false;
  }
}

void X11WindowCache::handle(const XEvent& event) {
  // Input events leave the window data alone and only raise a flag. The negative defaults tested
  // here keep an extension that is not in use from matching.
  if ((event.type == GenericEvent && xi_opcode_ >= 0 && event.xgeneric.extension == xi_opcode_) ||
      (xkb_event_type_ >= 0 && event.type == xkb_event_type_)) {
    input_changed_ = true;
    return;
  }
  // Extension event numbers are assigned by the server at run time, so they are compared here and
  // cannot be cases of the switch.
  if (randr_event_base_ >= 0 && (event.type == randr_event_base_ + RRScreenChangeNotify ||
                                 event.type == randr_event_base_ + RRNotify)) {
    // Lets Xlib update its own record of the screen size.
    XRRUpdateConfiguration(const_cast<XEvent*>(&event));
    monitors_.reset();
    root_rect_.reset();
    return;
  }
  switch (event.type) {
    case DestroyNotify: {
      const XDestroyWindowEvent& e = event.xdestroywindow;
      // A followed window that is also a child of the root reports a change twice, through its own
      // selection and through the root's. The event field tells them apart, and root-wide state is
      // changed only for the root's copy.
      if (auto it = followed_.find(e.window); it != followed_.end()) {
        it->second.gone = true;
        it->second.fresh = false;
      }
      if (e.event == root_) {
        root_children_.erase(e.window);
        order_fresh_ = false;
        // The check window lives as long as its window manager, so its end means the manager must
        // be looked for again.
        if (window_manager_ && window_manager_->check == e.window) window_manager_.reset();
      }
      forget_facts_of_top(e.window);
      break;
    }
    case MapNotify: {
      const XMapEvent& e = event.xmap;
      // The window manager may have just put a client into this frame: find it again.
      if (e.event == root_) root_children_.erase(e.window);
      forget_facts_of_top(e.window);
      break;
    }
    case UnmapNotify: {
      const XUnmapEvent& e = event.xunmap;
      if (e.event == root_) {
        if (auto it = root_children_.find(e.window); it != root_children_.end()) {
          // Unmapping does not change which client the frame holds, so the entry is kept and
          // corrected, where MapNotify drops it.
          it->second.mapped = false;
        }
      }
      forget_facts_of_top(e.window);
      break;
    }
    case ConfigureNotify: {
      const XConfigureEvent& e = event.xconfigure;
      if (e.window == root_) {
        monitors_.reset();
        root_rect_.reset();
        break;
      }
      if (e.event == root_) {
        if (auto it = root_children_.find(e.window); it != root_children_.end()) {
          // The event carries the complete new geometry, so the entry is updated without a round
          // trip.
          it->second.outer =
              outer_rect(e.x, e.y, static_cast<unsigned>(e.width), static_cast<unsigned>(e.height),
                         static_cast<unsigned>(e.border_width));
        }
        // A move keeps the window's place in the stacking order; a restack names a new sibling
        // beneath it.
        if (order_fresh_) {
          const auto at = std::find(order_.begin(), order_.end(), e.window);
          // order_ runs from bottom to top, and e.above names the sibling directly beneath. With
          // A, B, C, moving B reports A, which matches, and the order stays. Raising B reports C,
          // which does not, and the order is read again. For the lowest window both sides are
          // None.
          const Window below = at == order_.end() || at == order_.begin() ? None : *(at - 1);
          if (at == order_.end() || e.above != below) order_fresh_ = false;
        }
      }
      forget_facts_of_top(e.window);
      break;
    }
    case ReparentNotify: {
      const XReparentEvent& e = event.xreparent;
      if (e.event == root_) order_fresh_ = false;
      root_children_.erase(e.window);
      // The new parent may be a frame that has just received its client, so what was recorded
      // about its contents no longer holds.
      root_children_.erase(e.parent);
      forget_facts_of_top(e.window);
      forget_facts_of_top(e.parent);
      break;
    }
    case CreateNotify:
      if (event.xcreatewindow.parent == root_) order_fresh_ = false;
      break;
    case CirculateNotify:
      order_fresh_ = false;
      forget_facts_of_top(event.xcirculate.window);
      break;
    case GravityNotify:
      forget_facts_of_top(event.xgravity.window);
      break;
    case PropertyNotify: {
      const XPropertyEvent& e = event.xproperty;
      if (e.window == root_) {
        if (e.atom == atoms_.net_workarea || e.atom == atoms_.net_current_desktop) {
          // The work area is picked by the current desktop, so a desktop switch makes it stale as
          // much as a new list does.
          work_area_.reset();
        }
        if (e.atom == atoms_.net_supporting_wm_check) {
          window_manager_.reset();
          work_area_.reset();
        }
        break;
      }
      if (auto it = followed_.find(e.window); it != followed_.end()) {
        it->second.fresh = false;
        // Both properties feed the frame's entry: WM_STATE marks which window is the client, and
        // the transient hint names its owner.
        if (e.atom == XA_WM_TRANSIENT_FOR || e.atom == atoms_.wm_state) {
          root_children_.erase(it->second.facts.top);
        }
      }
      break;
    }
    default:
      break;
  }
}

// Starts following a window on the first request and reads it only when stale. The reference
// points into the cache, so a later refresh of the same window changes what it shows.
const WindowFacts& X11WindowCache::facts(Window window) {
  auto [it, inserted] = followed_.try_emplace(window);
  Followed& followed = it->second;
  if (inserted) {
    ErrorTrap trap(display_);
    // Events are selected before the first read, so a change between the two is not lost.
    // XSelectInput has no reply, so an error for a dead window shows only after the sync.
    XSelectInput(display_, window, StructureNotifyMask | PropertyChangeMask);
    if (trap.sync()) followed.gone = true;
  }
  if (!followed.fresh) refresh(window, followed);
  return followed.facts;
}

void X11WindowCache::refresh(Window window, Followed& followed) {
  // Cleared first, so the early returns below leave facts that say the window does not exist.
  followed.facts = {};
  followed.fresh = true;
  if (followed.gone) return;

  ErrorTrap trap(display_);
  XWindowAttributes attrs{};
  if (XGetWindowAttributes(display_, window, &attrs) == 0 || trap.failed()) {
    if (trap.saw_bad_window()) followed.gone = true;
    return;
  }
  WindowFacts f;
  f.exists = true;
  // IsViewable also needs every ancestor to be mapped, so a client in an unmapped frame is not
  // viewable although it may be mapped itself.
  f.viewable = attrs.map_state == IsViewable;
  int x = 0;
  int y = 0;
  Window child = None;
  // The attributes give a position relative to the parent, which inside a frame is not the root.
  // Translating the point 0,0 gives the content's corner on the root.
  const bool translated = XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child) != 0;
  f.client = ScreenRect::from_size(x, y, attrs.width, attrs.height);

  Window top = window;
  // Climbs until the parent is the root, so top ends as the root's direct child: from client
  // through decoration to frame. A window without a frame is its own top.
  for (int depth = 0; depth < kMaxAncestors && !trap.failed(); ++depth) {
    Window root_return = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    const Status ok = XQueryTree(display_, top, &root_return, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    if (ok == 0 || parent == None || parent == root_) break;
    top = parent;
  }
  f.top = top;
  // This is right only when the window is a direct child of the root, since its attributes are
  // relative to its parent. For a framed window the top's own geometry replaces it below.
  f.top_outer =
      outer_rect(attrs.x, attrs.y, static_cast<unsigned>(attrs.width),
                 static_cast<unsigned>(attrs.height), static_cast<unsigned>(attrs.border_width));
  if (top != window) {
    Window root_return = None;
    int tx = 0;
    int ty = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(display_, top, &root_return, &tx, &ty, &width, &height, &border, &depth)) {
      f.top_outer = outer_rect(tx, ty, width, height, border);
    } else {
      f.top_outer = f.client;
    }
  }

  if (auto state = read_card32(display_, window, atoms_.wm_state, atoms_.wm_state, 2);
      state && !state->empty()) {
    f.wm_state = (*state)[0];
  }
  if (auto states = read_card32(display_, window, atoms_.net_wm_state, XA_ATOM, kMaxStateAtoms)) {
    // Only the first kMaxStateAtoms states are read, so a hidden state listed after them is not
    // seen.
    f.hidden_state =
        std::find(states->begin(), states->end(),
                  static_cast<std::uint32_t>(atoms_.net_wm_state_hidden)) != states->end();
  }
  if (auto items = read_card32(display_, window, atoms_.net_frame_extents, XA_CARDINAL, 4)) {
    f.wm_frame = extents_from(*items);
  }
  if (auto items = read_card32(display_, window, atoms_.gtk_frame_extents, XA_CARDINAL, 4)) {
    f.client_shadow = extents_from(*items);
  }

  if (trap.failed() || !translated) {
    // Something vanished between the requests: the window itself (then it is gone), or a frame
    // that the window manager was taking down (then ask again next time).
    if (trap.saw_bad_window() && trap.first_error().resource_id == window) {
      followed.gone = true;
      return;
    }
    // What was read is still handed out this once, but the entry stays stale so that the next call
    // tries again.
    followed.fresh = false;
  }
  followed.facts = f;
}

// Returns false when the tree cannot be read. order_ is then unusable and stays marked stale, so
// callers stop there and the next call asks again.
bool X11WindowCache::ensure_order() {
  if (order_fresh_) return true;
  ErrorTrap trap(display_);
  Window root_return = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  const Status ok = XQueryTree(display_, root_, &root_return, &parent, &children, &count);
  order_.clear();
  if (ok != 0 && children != nullptr) order_.assign(children, children + count);
  if (children != nullptr) XFree(children);
  if (ok == 0 || trap.failed()) return false;
  order_fresh_ = true;
  // Windows no longer under the root lose their entries here, which keeps the map from growing as
  // windows come and go.
  std::erase_if(root_children_, [&](const auto& entry) {
    return std::find(order_.begin(), order_.end(), entry.first) == order_.end();
  });
  return true;
}

// Looks breadth first for a window carrying WM_STATE, so the one nearest the frame wins over
// deeper ones. It sets no trap and relies on the one root_child holds, because windows may vanish
// during the search.
Window X11WindowCache::client_of(Window top) {
  if (read_card32(display_, top, atoms_.wm_state, atoms_.wm_state, 1)) return top;
  std::deque<std::pair<Window, int>> queue{{top, 0}};
  std::size_t looked_at = 0;
  while (!queue.empty() && looked_at < kMaxFrameSearch) {
    const auto [window, depth] = queue.front();
    queue.pop_front();
    if (depth > 0) {
      ++looked_at;
      if (read_card32(display_, window, atoms_.wm_state, atoms_.wm_state, 1)) return window;
    }
    if (depth >= kMaxFrameDepth) continue;
    Window root_return = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window, &root_return, &parent, &children, &count) != 0 &&
        children != nullptr) {
      for (unsigned i = 0; i < count; ++i) queue.emplace_back(children[i], depth + 1);
    }
    if (children != nullptr) XFree(children);
  }
  // Without a marked window the top stands for itself, as with a menu that no window manager
  // handles.
  return top;
}

// Loads an entry on first use. A null result is not stored, so the next call tries again. The
// pointer is valid until the entry is erased, which events and ensure_order can do.
const X11WindowCache::RootChild* X11WindowCache::root_child(Window top) {
  if (auto it = root_children_.find(top); it != root_children_.end()) return &it->second;
  ErrorTrap trap(display_);
  XWindowAttributes attrs{};
  if (XGetWindowAttributes(display_, top, &attrs) == 0 || trap.failed()) return nullptr;
  RootChild child;
  child.mapped = attrs.map_state != IsUnmapped;
  child.input_output = attrs.c_class == InputOutput;
  child.override_redirect = attrs.override_redirect != 0;
  child.outer =
      outer_rect(attrs.x, attrs.y, static_cast<unsigned>(attrs.width),
                 static_cast<unsigned>(attrs.height), static_cast<unsigned>(attrs.border_width));
  // An InputOnly window cannot contain windows that draw, so searching it for a client would be
  // wasted round trips.
  child.client = child.input_output ? client_of(top) : top;
  Window owner = None;
  if (XGetTransientForHint(display_, child.client, &owner) != 0 && owner != None) {
    child.owner = owner;
  }
  // A window that vanished while it was looked at is left out; the event of its end follows.
  if (trap.failed()) return nullptr;
  return &root_children_.insert_or_assign(top, child).first->second;
}

// Lists the windows above the given one, nearest first. Entries that are not visible are included
// and count towards the limit, and a window that does not exist gives an empty list.
std::vector<StackEntry> X11WindowCache::above(Window window, std::size_t limit) {
  std::vector<StackEntry> out;
  const WindowFacts& f = facts(window);
  if (!f.exists || !ensure_order()) return out;
  const Window game_top = f.top;
  auto at = std::find(order_.begin(), order_.end(), game_top);
  if (at == order_.end()) {
    // The facts may be newer than the events handled so far, so a cached order can lack this top.
    // It is read once more before giving up.
    order_fresh_ = false;
    if (!ensure_order()) return out;
    at = std::find(order_.begin(), order_.end(), game_top);
    if (at == order_.end()) return out;
  }
  const ScreenRect screen = root_rect();
  for (auto i = static_cast<std::size_t>(at - order_.begin()) + 1;
       i < order_.size() && out.size() < limit; ++i) {
    const Window top = order_[i];
    const RootChild* child = root_child(top);
    if (child == nullptr) continue;
    StackEntry entry;
    entry.top = top;
    entry.client = child->client;
    entry.owner = child->owner;
    // A window shows only if it is mapped, can draw and overlaps the screen: one starting at x
    // 2000 on a 1920 wide root does not. Override-redirect windows, such as menus, are also
    // reported as not visible.
    entry.visible = child->mapped && child->input_output && !child->override_redirect &&
                    !is_empty(intersection(child->outer, screen));
    out.push_back(entry);
  }
  return out;
}

// Walks from the bottom and loads entries as it goes, so a cold cache costs several round trips
// per window until the match.
std::optional<Window> X11WindowCache::top_of_client(Window client) {
  if (!ensure_order()) return std::nullopt;
  for (const Window top : order_) {
    const RootChild* child = root_child(top);
    if (child != nullptr && child->client == client) return top;
  }
  return std::nullopt;
}

ScreenRect X11WindowCache::root_rect() {
  if (!root_rect_) {
    Window root_return = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display_, root_, &root_return, &x, &y, &width, &height, &border, &depth);
    // The origin is fixed at 0,0 because the other rectangles are in root coordinates.
    root_rect_ = ScreenRect::from_size(0, 0, width, height);
  }
  return *root_rect_;
}

std::vector<ScreenRect> X11WindowCache::monitors() {
  if (!monitors_) {
    std::vector<ScreenRect> out;
    if (randr_monitors_) {
      int count = 0;
      // True asks for active monitors only.
      XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
      for (int i = 0; info != nullptr && i < count; ++i) {
        const ScreenRect m =
            ScreenRect::from_size(info[i].x, info[i].y, info[i].width, info[i].height);
        if (!is_empty(m)) out.push_back(m);
      }
      if (info != nullptr) XRRFreeMonitors(info);
    }
    // With no usable monitor the whole root counts as one, so callers get at least one rectangle.
    if (out.empty()) out.push_back(root_rect());
    monitors_ = std::move(out);
  }
  return *monitors_;
}

std::optional<ScreenRect> X11WindowCache::desktop_work_area() {
  // The lack of an area is stored as an answer too, so it is not asked for again until an event
  // resets it.
  if (!work_area_) {
    std::optional<ScreenRect> area;
    // A window manager that ended leaves its last work area behind.
    if (window_manager_runs()) {
      ErrorTrap trap(display_);
      std::size_t desktop = 0;
      if (auto current = read_card32(display_, root_, atoms_.net_current_desktop, XA_CARDINAL, 1);
          current && !current->empty()) {
        desktop = (*current)[0];
      }
      if (auto items =
              read_card32(display_, root_, atoms_.net_workarea, XA_CARDINAL, kMaxWorkAreaItems)) {
        const std::size_t desktops = items->size() / 4;
        if (desktops > 0) {
          // Desktop 2 of three uses items 8 to 11. An index past the list falls back to the first
          // desktop.
          const std::size_t d = desktop < desktops ? desktop : 0;
          // Unsigned on the wire; a work area left of or above the origin is read as such.
          const auto signed32 = [](std::uint32_t v) {
            // The bits are read as two's complement: 4294966016 becomes -1280.
            return static_cast<std::int64_t>(static_cast<std::int32_t>(v));
          };
          const ScreenRect r =
              ScreenRect::from_size(signed32((*items)[4 * d]), signed32((*items)[4 * d + 1]),
                                    (*items)[4 * d + 2], (*items)[4 * d + 3]);
          // Size and position must stay below 65536, so a nonsensical property is ignored instead
          // of placing windows far away.
          if (!is_empty(r) && r.width() < kMaxCoordinate && r.height() < kMaxCoordinate &&
              std::abs(r.left) < kMaxCoordinate && std::abs(r.top) < kMaxCoordinate) {
            area = r;
          }
        }
      }
      if (trap.failed()) area.reset();
    }
    work_area_ = area;
  }
  return *work_area_;
}

const X11WindowCache::WindowManager& X11WindowCache::window_manager() {
  if (!window_manager_) {
    WindowManager wm;
    ErrorTrap trap(display_);
    const Window check = read_window_property(display_, root_, atoms_.net_supporting_wm_check);
    // A property left by an ended manager may still name a window, so that window must also name
    // itself. If it is gone, the trap fails and no manager is recorded.
    if (check != None &&
        read_window_property(display_, check, atoms_.net_supporting_wm_check) == check) {
      wm.check = check;
      wm.runs = true;
    }
    if (trap.failed()) wm = {};
    window_manager_ = wm;
  }
  return *window_manager_;
}

bool X11WindowCache::window_manager_runs() { return window_manager().runs; }

}  // namespace vantorel::platform::linux_x11
