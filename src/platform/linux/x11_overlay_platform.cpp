// The overlay threads' window system on X11.
//
// The overlays are ordinary managed windows: transient for the game window (WM_TRANSIENT_FOR),
// so that the window manager keeps each one right above the game as the user raises, lowers and
// minimises windows; of the utility type, out of the task bar and the pager, never focused, never
// always-on-top. Only without a window manager (or for an override-redirect overlay) does the
// backend restack windows itself. Hiding withdraws the window and showing maps it again where it
// was last placed (the window manager takes it in again right above the game). Click-through is
// an empty input shape.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <thread>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/linux/x11_overlay_scale.h"
#include "platform/linux/x11_overlay_window_cache.h"
#include "platform/linux/x11_properties.h"
#include "platform/overlay_platform.h"

namespace vantorel::platform {

namespace linux_x11 {
namespace {

// About every half second the facts of the followed windows are read again, in case something
// changed that no event reports.
constexpr std::chrono::milliseconds kRevalidateInterval{500};
// EWMH source indication: a normal application.
constexpr long kSourceApplication = 1;
constexpr long kNetWmStateAdd = 1;
constexpr std::int64_t kMinCoordinate = -32768;
constexpr std::int64_t kMaxCoordinate = 32767;
constexpr std::int64_t kMaxSize = 32767;
// How long showing a window waits for the window manager to let go of it after it was hidden, and
// to take it in again.
constexpr std::chrono::milliseconds kWindowManagerWait{250};
constexpr std::chrono::steady_clock::duration kMinRetakeInterval = std::chrono::seconds(1);
constexpr std::chrono::steady_clock::duration kMaxRetakeInterval = std::chrono::seconds(64);
// X window ids have 29 bits.
constexpr WindowId kMaxWindowId = 0x1FFFFFFF;

bool valid_id(WindowId id) { return id != 0 && id <= kMaxWindowId; }

bool managed(const WindowFacts& f) { return f.wm_state && *f.wm_state != WithdrawnState; }

class X11OverlayPlatform final : public OverlayPlatform {
 public:
  X11OverlayPlatform(DisplayHandle display, std::shared_ptr<const OverlayScale> scale)
      : display_(std::move(display)),
        atoms_(OverlayAtoms::intern(display_.get())),
        cache_(display_.get(), atoms_),
        scale_(std::move(scale)) {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    shape_input_ = XShapeQueryExtension(dpy(), &event_base, &error_base) &&
                   XShapeQueryVersion(dpy(), &major, &minor) &&
                   (major > 1 || (major == 1 && minor >= 1));
    watch_input();
    const char* resources = XResourceManagerString(dpy());
    estimated_scale_ = toolkit_scale(ToolkitScaleSettings::from_environment(
        resources != nullptr ? std::optional<std::string>(resources) : std::nullopt));
  }

  void attach_overlay(WindowId overlay, WindowId game) override {
    if (!valid_id(overlay) || !valid_id(game)) return;
    const Window o = overlay;
    const Window g = game;
    owners_[o] = g;
    catch_up();
    // Nothing is made to belong to a window that is not there (the thread ends at once then).
    if (!cache_.facts(g).exists) return;
    const WindowFacts& f = cache_.facts(o);
    if (!f.exists) return;
    const bool is_managed = managed(f) && cache_.window_manager_runs();
    const bool shown = f.viewable;
    const ScreenRect at = f.client;
    bool owned_before = false;
    {
      ErrorTrap trap(dpy());
      Window owner = None;
      owned_before = XGetTransientForHint(dpy(), o, &owner) != 0 && owner == g;
      XSetTransientForHint(dpy(), o, g);
      refuse_focus(o, false);
      // Never focused: no input by the window manager's hand (input hint False), and focus
      // offered through WM_TAKE_FOCUS, which the UI toolkit declines for windows that take no
      // focus. Window managers treat a window that can be offered the focus as an ordinary
      // window of its owner (stacked right above it when mapped), one that cannot as a pop-up
      // put on top of everything.
      Atom* protocols = nullptr;
      int count = 0;
      std::vector<Atom> kept;
      if (XGetWMProtocols(dpy(), o, &protocols, &count) != 0 && protocols != nullptr) {
        kept.assign(protocols, protocols + count);
      }
      if (protocols != nullptr) XFree(protocols);
      if (std::find(kept.begin(), kept.end(), atoms_.wm_take_focus) == kept.end()) {
        kept.push_back(atoms_.wm_take_focus);
        XSetWMProtocols(dpy(), o, kept.data(), static_cast<int>(kept.size()));
      }
      if (!read_cardinals(dpy(), o, atoms_.net_wm_window_type, AnyPropertyType, 1)) {
        const Atom utility = atoms_.net_wm_window_type_utility;
        XChangeProperty(dpy(), o, atoms_.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&utility), 1);
      }
      stay_out_of_task_bar(o, is_managed);
    }
    cache_.invalidate(o);
    // A window manager places a transient window right above its owner when it takes the window
    // in, and keeps it there; telling it of an owner later does not move the window. So an
    // overlay that is already on the screen is taken in again, where it is.
    if (is_managed && shown && !owned_before) {
      placed_.try_emplace(o, at);
      hide_window(o);
      show_window_no_activate(o);
    }
  }

  bool window_exists(WindowId window) override { return valid_id(window) && facts(window).exists; }

  bool is_minimized(WindowId window) override {
    if (!valid_id(window)) return false;
    const WindowFacts& f = facts(window);
    return f.exists && ((f.wm_state && *f.wm_state == IconicState) || f.hidden_state);
  }

  bool is_visible(WindowId window) override {
    if (!valid_id(window)) return false;
    const WindowFacts& f = facts(window);
    return f.exists && f.viewable;
  }

  void hide_window(WindowId window) override {
    if (!valid_id(window)) return;
    catch_up();
    const WindowFacts& f = cache_.facts(static_cast<Window>(window));
    if (managed(f) && cache_.window_manager_runs()) withdrawing_.insert(window);
    {
      // Withdrawn, not only unmapped: the window manager lets go of it, also when it had
      // iconified it with the game, and cannot bring it back on its own.
      ErrorTrap trap(dpy());
      XWithdrawWindow(dpy(), static_cast<Window>(window), DefaultScreen(dpy()));
    }
    cache_.invalidate(window);
  }

  void show_window_no_activate(WindowId window) override {
    if (!valid_id(window)) return;
    const Window w = window;
    catch_up();
    if (withdrawing_.erase(w) != 0) wait_until(w, false);
    const bool was_managed = managed(cache_.facts(w));
    const bool window_manager = cache_.window_manager_runs();
    {
      ErrorTrap trap(dpy());
      // The window manager forgets its state of a withdrawn window; say it all again before the
      // window is mapped.
      refuse_focus(w, true);
      if (auto owner = owners_.find(w); owner != owners_.end()) {
        XSetTransientForHint(dpy(), w, owner->second);
      }
      if (!window_manager) stay_out_of_task_bar(w, false);
      if (auto placed = placed_.find(w); placed != placed_.end()) {
        const Placement p = placement(w, placed->second);
        set_size_hints(w, p);
      }
      XMapWindow(dpy(), w);
    }
    cache_.invalidate(w);
    if (window_manager && !was_managed) {
      // Out of the task bar only once the window manager has taken the window in: some put a
      // window that skips the task bar on top of everything when they take it in, instead of
      // right above the window it belongs to.
      wait_until(w, true);
      ErrorTrap trap(dpy());
      stay_out_of_task_bar(w, true);
    }
  }

  std::optional<ScreenRect> frame_bounds(WindowId window) override {
    if (!valid_id(window)) return std::nullopt;
    const WindowFacts& f = facts(window);
    if (!f.exists) return std::nullopt;
    const bool frame_declared = managed(f) && cache_.window_manager_runs();
    return visible_frame(f.client, f.top_outer, frame_declared ? f.wm_frame : std::nullopt,
                         f.client_shadow);
  }

  std::optional<ScreenRect> client_rect(WindowId window) override {
    if (!valid_id(window)) return std::nullopt;
    const WindowFacts& f = facts(window);
    if (!f.exists) return std::nullopt;
    return f.client;
  }

  std::optional<ScreenRect> work_area(WindowId window) override {
    const auto frame = frame_bounds(window);
    if (!frame) return std::nullopt;
    const std::vector<ScreenRect> monitors = cache_.monitors();
    return work_area_for(*frame, monitors, cache_.desktop_work_area());
  }

  double scale_factor(WindowId) override {
    const double published = scale_ ? scale_->current() : 0.0;
    return published > 0 ? published : estimated_scale_;
  }

  std::optional<PointerState> pointer_state() override {
    catch_up();
    if (cache_.take_input_changed() || !input_events_) pointer_.reset();
    if (pointer_) return pointer_;
    Window root_return = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(dpy(), DefaultRootWindow(dpy()), &root_return, &child, &root_x, &root_y,
                       &win_x, &win_y, &mask)) {
      return std::nullopt;  // on another screen of the display
    }
    pointer_ = PointerState{{root_x, root_y}, (mask & ControlMask) != 0, (mask & Button1Mask) != 0};
    return pointer_;
  }

  void set_click_through(WindowId window, bool enabled) override {
    if (!valid_id(window) || !shape_input_) return;
    ErrorTrap trap(dpy());
    const Window w = window;
    if (enabled) {
      XShapeCombineRectangles(dpy(), w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
      XShapeCombineMask(dpy(), w, ShapeInput, 0, 0, None, ShapeSet);
    }
  }

  std::vector<StackedWindow> windows_above(WindowId window, std::size_t limit) override {
    std::vector<StackedWindow> out;
    if (!valid_id(window)) return out;
    catch_up();
    for (const StackEntry& e : cache_.above(window, limit)) {
      std::optional<WindowId> owner;
      if (e.owner) owner = *e.owner;
      out.push_back({e.client, e.visible, owner});
    }
    return out;
  }

  void restack_below(WindowId overlay, std::optional<WindowId> sibling) override {
    if (!valid_id(overlay) || (sibling && !valid_id(*sibling))) return;
    const Window o = overlay;
    catch_up();
    const WindowFacts& f = cache_.facts(o);
    if (!f.exists) return;
    if (managed(f) && cache_.window_manager_runs()) {
      if (!sibling) {
        // Nothing shown above the game: the top of the overlay's layer is right above it.
        ErrorTrap trap(dpy());
        XRaiseWindow(dpy(), o);
      } else {
        take_in_again(o);
      }
    } else {
      const Window mine = f.top;
      std::optional<Window> below;
      if (sibling) {
        below = cache_.top_of_client(static_cast<Window>(*sibling));
        if (!below) return;
      }
      ErrorTrap trap(dpy());
      if (below) {
        XWindowChanges changes{};
        changes.sibling = *below;
        changes.stack_mode = Below;
        XConfigureWindow(dpy(), mine, CWSibling | CWStackMode, &changes);
      } else {
        XRaiseWindow(dpy(), mine);
      }
    }
    cache_.invalidate(o);
  }

  void place_client_rect(WindowId window, const ScreenRect& rect) override {
    if (!valid_id(window)) return;
    const Window w = window;
    catch_up();
    if (!cache_.facts(w).exists) return;
    const Placement p = placement(w, rect);
    {
      ErrorTrap trap(dpy());
      set_size_hints(w, p);
      XMoveResizeWindow(dpy(), w, p.x, p.y, p.width, p.height);
    }
    placed_[w] = rect;
    cache_.invalidate(w);
  }

  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

  void sleep_for(std::chrono::milliseconds duration) override {
    // The pause waits on the connection: a tick in which nothing happened starts without looking
    // at it again. Events that come during the pause are read once, and the rest of the pause is
    // slept through (the pointer moving sends many); the tick then reads what came after.
    if (XEventsQueued(dpy(), QueuedAlready) > 0) cache_.drain_events();
    const auto deadline = std::chrono::steady_clock::now() + duration;
    pollfd fd{ConnectionNumber(dpy()), POLLIN, 0};
    const bool woken = ::poll(&fd, 1, static_cast<int>(duration.count())) > 0;
    if (woken) {
      cache_.drain_events();
      std::this_thread::sleep_until(deadline);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_revalidation_ >= kRevalidateInterval) {
      last_revalidation_ = now;
      cache_.revalidate();
    }
    ticking_ = true;
    caught_up_ = !woken;
  }

 private:
  // Where to ask for the window so that its client area lands on a rectangle: the window
  // manager puts the outer corner of its frame where the window asks to be.
  struct Placement {
    int x = 0;
    int y = 0;
    unsigned width = 1;
    unsigned height = 1;
  };

  Display* dpy() const { return display_.get(); }

  // Reads the events that arrived. In a thread's loop (once it pauses through `sleep_for`) the
  // pause has read them: the calls of one tick see the windows as they were when it began, and
  // each look at the connection would be a system call. Used without pauses, every call looks.
  void catch_up() {
    if (ticking_ && caught_up_) return;
    caught_up_ = true;
    cache_.drain_events();
  }

  // The pointer is asked for only after it moved or a modifier or button changed: raw motion
  // events (which carry no position of their own) and XKB state events tell. Without both
  // extensions it is asked for every time.
  void watch_input() {
    int xi_opcode = -1;
    int event = 0;
    int error = 0;
    // Version 2.2 gets raw events also while another client (a window manager moving a window)
    // holds a grab.
    int major = 2;
    int minor = 2;
    const bool xi = XQueryExtension(dpy(), "XInputExtension", &xi_opcode, &event, &error) &&
                    XIQueryVersion(dpy(), &major, &minor) == Success &&
                    (major > 2 || (major == 2 && minor >= 1));
    int xkb_opcode = 0;
    int xkb_event = 0;
    int xkb_error = 0;
    int xkb_major = XkbMajorVersion;
    int xkb_minor = XkbMinorVersion;
    const bool xkb =
        XkbQueryExtension(dpy(), &xkb_opcode, &xkb_event, &xkb_error, &xkb_major, &xkb_minor);
    if (!xi || !xkb) return;
    ErrorTrap trap(dpy());
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(dpy(), DefaultRootWindow(dpy()), &mask, 1);
    const unsigned long details = XkbModifierStateMask | XkbPointerButtonMask;
    XkbSelectEventDetails(dpy(), XkbUseCoreKbd, XkbStateNotify, details, details);
    if (trap.sync()) return;
    cache_.watch_input(xi_opcode, xkb_event);
    input_events_ = true;
  }

  const WindowFacts& facts(WindowId window) {
    catch_up();
    return cache_.facts(static_cast<Window>(window));
  }

  // Waits (briefly) until the window manager has taken the window in (`taken_in`) or let go of it,
  // as WM_STATE says. A window mapped again before the window manager has let go of it after a
  // withdrawal can be withdrawn a second time by the manager's late handling of the first.
  void wait_until(Window w, bool taken_in) {
    const auto end = std::chrono::steady_clock::now() + kWindowManagerWait;
    for (;;) {
      cache_.drain_events();
      const WindowFacts& f = cache_.facts(w);
      if (!f.exists || managed(f) == taken_in) return;
      if (std::chrono::steady_clock::now() >= end) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A window manager cannot be asked to put a window directly below another: the sibling of a
  // stacking request is ignored by some (which then send the overlay and its game to the bottom)
  // and crashes others when it names a window that has just gone. What every window manager
  // does is put a transient window right above its owner when it takes the window in. So an
  // overlay that has come apart from its game is withdrawn and mapped again, not more often than
  // every second, and less and less often while that does not help.
  void take_in_again(Window w) {
    const auto now = std::chrono::steady_clock::now();
    Retake& r = retakes_[w];
    if (r.last && now - *r.last < r.interval) return;
    if (r.last && now - *r.last < 2 * r.interval) {
      r.interval = std::min(2 * r.interval, kMaxRetakeInterval);
    } else {
      r.interval = kMinRetakeInterval;
    }
    r.last = now;
    hide_window(w);
    show_window_no_activate(w);
  }

  Placement placement(Window w, const ScreenRect& rect) {
    const WindowFacts& f = cache_.facts(w);
    const std::int64_t dx = f.exists ? f.client.left - f.top_outer.left : 0;
    const std::int64_t dy = f.exists ? f.client.top - f.top_outer.top : 0;
    Placement p;
    p.x = static_cast<int>(std::clamp(rect.left - dx, kMinCoordinate, kMaxCoordinate));
    p.y = static_cast<int>(std::clamp(rect.top - dy, kMinCoordinate, kMaxCoordinate));
    p.width = static_cast<unsigned>(std::clamp<std::int64_t>(rect.width(), 1, kMaxSize));
    p.height = static_cast<unsigned>(std::clamp<std::int64_t>(rect.height(), 1, kMaxSize));
    return p;
  }

  // The position is the user's (so the window manager maps it there and nowhere else), and the
  // size is fixed at the placed one (so the window manager allows it, whatever size limits the
  // toolkit set when the window opened).
  void set_size_hints(Window w, const Placement& p) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    long supplied = 0;
    if (XGetWMNormalHints(dpy(), w, hints, &supplied) == 0) *hints = XSizeHints{};
    hints->flags |= USPosition | USSize | PPosition | PSize | PMinSize | PMaxSize;
    hints->x = p.x;
    hints->y = p.y;
    hints->width = hints->min_width = hints->max_width = static_cast<int>(p.width);
    hints->height = hints->min_height = hints->max_height = static_cast<int>(p.height);
    XSetWMNormalHints(dpy(), w, hints);
    XFree(hints);
  }

  void refuse_focus(Window w, bool normal_state) {
    XWMHints* current = XGetWMHints(dpy(), w);
    XWMHints hints = current != nullptr ? *current : XWMHints{};
    if (current != nullptr) XFree(current);
    hints.flags |= InputHint;
    hints.input = False;
    if (normal_state) {
      hints.flags |= StateHint;
      hints.initial_state = NormalState;
    }
    XSetWMHints(dpy(), w, &hints);
  }

  // Skip-taskbar and skip-pager: asked of the window manager while it manages the window, else
  // written into the state the window manager reads when the window is mapped.
  void stay_out_of_task_bar(Window w, bool is_managed) {
    if (is_managed) {
      send_to_root(w, atoms_.net_wm_state,
                   {kNetWmStateAdd, static_cast<long>(atoms_.net_wm_state_skip_taskbar),
                    static_cast<long>(atoms_.net_wm_state_skip_pager), kSourceApplication, 0});
      return;
    }
    std::vector<Atom> states;
    if (auto current = read_cardinals(dpy(), w, atoms_.net_wm_state, XA_ATOM, 64)) {
      states.assign(current->begin(), current->end());
    }
    for (const Atom wanted : {atoms_.net_wm_state_skip_taskbar, atoms_.net_wm_state_skip_pager}) {
      if (std::find(states.begin(), states.end(), wanted) == states.end()) states.push_back(wanted);
    }
    XChangeProperty(dpy(), w, atoms_.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
  }

  void send_to_root(Window w, Atom type, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(dpy(), DefaultRootWindow(dpy()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }

  DisplayHandle display_;
  OverlayAtoms atoms_;
  X11WindowCache cache_;
  std::shared_ptr<const OverlayScale> scale_;
  double estimated_scale_ = 1;
  bool shape_input_ = false;
  // The game each overlay belongs to, and where each window was last placed.
  std::map<Window, Window> owners_;
  std::map<Window, ScreenRect> placed_;
  struct Retake {
    std::optional<std::chrono::steady_clock::time_point> last;
    std::chrono::steady_clock::duration interval = kMinRetakeInterval;
  };
  std::map<Window, Retake> retakes_;
  // Withdrawn while managed, and not yet shown again.
  std::set<Window> withdrawing_;
  std::chrono::steady_clock::time_point last_revalidation_ = std::chrono::steady_clock::now();
  bool ticking_ = false;
  bool caught_up_ = false;
  bool input_events_ = false;
  std::optional<PointerState> pointer_;
};

}  // namespace
}  // namespace linux_x11

Result<std::unique_ptr<OverlayPlatform>> open_overlay_platform(
    std::shared_ptr<const OverlayScale> scale) {
  auto display = linux_x11::open_display();
  if (!display) return fail(display.error());
  return std::make_unique<linux_x11::X11OverlayPlatform>(std::move(*display), std::move(scale));
}

OverlayPlatformFactory overlay_platform_factory(std::shared_ptr<const OverlayScale> scale) {
  return [scale = std::move(scale)]() { return open_overlay_platform(scale); };
}

}  // namespace vantorel::platform
