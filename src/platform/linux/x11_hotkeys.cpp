/*
 * Registers Ctrl+Alt+letter combinations by grabbing their keys on the root window and reports
 * each press to a callback. Callers on other threads only change a few fields under a mutex and
 * write to an eventfd. One worker thread does the grabbing, sleeps in poll on both the X
 * connection and that eventfd, and handles the key events. Requests are numbered, so a caller can
 * wait until the worker has caught up with the latest one. When the keyboard mapping changes, the
 * worker drops its grabs, reads key codes and modifier bits again and grabs anew.
 */
#include "platform/linux/x11_hotkeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"

namespace vantorel::platform::linux_x11 {

// Counts through the subsets of the distinct non-zero masks, bit i of the counter choosing
// distinct[i]. For {0x2, 0x10} the counter runs 0 to 3 and gives 0, 0x2, 0x10, 0x12. An empty
// input still yields {0}, the grab with no lock on.
std::vector<unsigned> lock_mask_combinations(const std::vector<unsigned>& lock_masks) {
  std::vector<unsigned> distinct;
  for (const unsigned mask : lock_masks) {
    if (mask != 0 && std::find(distinct.begin(), distinct.end(), mask) == distinct.end()) {
      distinct.push_back(mask);
    }
  }
  std::vector<unsigned> combinations;
  for (unsigned subset = 0; subset < (1u << distinct.size()); ++subset) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
      if ((subset & (1u << i)) != 0) mask |= distinct[i];
    }
    // Masks of several bits can give one union twice: with 0x1, 0x2 and 0x3 the first two together
    // equal the third.
    if (std::find(combinations.begin(), combinations.end(), mask) == combinations.end()) {
      combinations.push_back(mask);
    }
  }
  return combinations;
}

namespace {

// The modifier bits a press is compared on; the locks are taken out before comparing.
constexpr unsigned kModifierBits =
    ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

class X11Hotkeys final : public GlobalHotkeys {
 public:
  X11Hotkeys(DisplayHandle display, int wake_fd, std::vector<GlobalHotkey> hotkeys,
             HotkeyHandler on_press)
      : display_(std::move(display)),
        root_(DefaultRootWindow(display_.get())),
        wake_fd_(wake_fd),
        on_press_(std::move(on_press)) {
    // The list must be complete before the thread starts, because the thread reads and changes it
    // without a lock.
    for (const GlobalHotkey& hotkey : hotkeys) grabs_.push_back(Grab{hotkey, 0, false});
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      std::fputs("failed to spawn thread\n", stderr);
      std::abort();
    }
  }

  ~X11Hotkeys() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    // The thread may be asleep in poll with no timeout, so it has to be woken to see stop_. The
    // descriptor is closed only after the join, as the thread uses it until then.
    wake();
    thread_.join();
    close(wake_fd_);
  }

  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  // Each call counts as a new request, even with an unchanged value, so registering again retries
  // the hotkeys that could not be grabbed before.
  void set_registered(bool registered) override {
    {
      std::lock_guard lock(mutex_);
      wanted_ = registered;
      ++requested_;
    }
    wake();
  }

  // False means the time ran out. A request made by another thread meanwhile has to be carried out
  // too before this returns true.
  bool wait_settled(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    return settled_.wait_for(lock, timeout, [this] { return applied_ == requested_; });
  }

  std::vector<int> registered_hotkeys() const override {
    std::lock_guard lock(mutex_);
    return held_ids_;
  }

 private:
  struct Grab {
    GlobalHotkey hotkey;
    KeyCode code = 0;
    bool held = false;
  };

  Display* dpy() const { return display_.get(); }

  void wake() {
    const std::uint64_t one = 1;
    // A full counter already wakes the thread, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
  }

  void run() {
    // Without this a held key arrives as release/press pairs and would repeat the hotkey.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(dpy(), True, &detectable);
    read_keyboard();
    for (;;) {
      bool apply = false;
      bool want = false;
      std::uint64_t generation = 0;
      {
        std::lock_guard lock(mutex_);
        if (stop_) break;
        // Requests that piled up are carried out as one, with the latest wanted state.
        if (applied_ != requested_) {
          apply = true;
          want = wanted_;
          generation = requested_;
        }
      }
      if (apply) {
        registered_ = want;
        if (want) {
          grab_all();
        } else {
          release_all();
        }
        // Publishes the number read before the grabbing. A request made meanwhile leaves applied_
        // behind requested_, and its write to the eventfd ends the next poll.
        publish(generation);
      }
      // Replies read while grabbing may have queued events; take them all before sleeping.
      while (XPending(dpy()) > 0) {
        XEvent event{};
        XNextEvent(dpy(), &event);
        handle(event);
      }
      pollfd fds[2] = {{ConnectionNumber(dpy()), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        // Reading sets the counter back to zero; otherwise poll would return at once every time.
        [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
      }
    }
    release_all();
    XSync(dpy(), False);
  }

  // Without a generation only the held ids are updated, so a mapping change does not mark a
  // pending request as done.
  void publish(std::optional<std::uint64_t> generation) {
    std::vector<int> held;
    for (const Grab& grab : grabs_) {
      if (grab.held) held.push_back(grab.hotkey.id);
    }
    std::lock_guard lock(mutex_);
    held_ids_ = std::move(held);
    if (generation) applied_ = *generation;
    settled_.notify_all();
  }

  // The modifier bit that a key of `keysym` sets, or 0.
  unsigned modifier_of(XModifierKeymap* map, KeySym keysym) const {
    const KeyCode code = XKeysymToKeycode(dpy(), keysym);
    if (code == 0 || map == nullptr) return 0;
    // The map has eight rows of max_keypermod key codes, one row per modifier. With 4 codes a row,
    // a key found at index 17 is in row 4 and gives 1 << 4 = 0x10, Mod2Mask.
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[modifier * map->max_keypermod + k] == code) return 1u << modifier;
      }
    }
    return 0;
  }

  // Key codes and modifier bits change with the keyboard layout: read them again on every change.
  void read_keyboard() {
    XModifierKeymap* map = XGetModifierMapping(dpy());
    alt_mask_ = modifier_of(map, XK_Alt_L);
    if (alt_mask_ == 0) alt_mask_ = modifier_of(map, XK_Alt_R);
    if (alt_mask_ == 0) alt_mask_ = modifier_of(map, XK_Meta_L);
    if (alt_mask_ == 0) alt_mask_ = Mod1Mask;
    std::vector<unsigned> locks{LockMask, modifier_of(map, XK_Num_Lock),
                                modifier_of(map, XK_Scroll_Lock)};
    if (map != nullptr) XFreeModifiermap(map);
    // A lock sharing a bit with Ctrl or Alt cannot be told apart from them: leave it out.
    std::erase_if(locks, [this](unsigned mask) { return (mask & (ControlMask | alt_mask_)) != 0; });
    num_and_scroll_mask_ = 0;
    for (const unsigned mask : locks) num_and_scroll_mask_ |= mask;
    num_and_scroll_mask_ &= ~static_cast<unsigned>(LockMask);
    lock_combinations_ = lock_mask_combinations(locks);
    for (Grab& grab : grabs_) {
      const char letter = grab.hotkey.letter;
      grab.code = (letter >= 'a' && letter <= 'z')
                      ? XKeysymToKeycode(dpy(), static_cast<KeySym>(XK_a + (letter - 'a')))
                      : 0;
    }
  }

  unsigned modifiers() const { return ControlMask | alt_mask_; }

  // Grabs every lock combination of one hotkey, or none of them: a combination held by another
  // client answers BadAccess, and then the hotkey is left to that client entirely.
  bool grab(Grab& grab) {
    // Code 0 means a letter outside a to z or one that no key carries. X would take 0 as AnyKey
    // and grab the whole keyboard for these modifiers.
    if (grab.code == 0) return false;
    ErrorTrap trap(dpy());
    for (const unsigned locks : lock_combinations_) {
      XGrabKey(dpy(), grab.code, modifiers() | locks, root_, False, GrabModeAsync, GrabModeAsync);
    }
    if (!trap.sync()) return true;
    trap.clear();
    for (const unsigned locks : lock_combinations_) {
      XUngrabKey(dpy(), grab.code, modifiers() | locks, root_);
    }
    trap.sync();
    return false;
  }

  void ungrab(Grab& grab) {
    // Must run while the key code and lock combinations are still those the grab was made with.
    if (!grab.held) return;
    ErrorTrap trap(dpy());
    for (const unsigned locks : lock_combinations_) {
      XUngrabKey(dpy(), grab.code, modifiers() | locks, root_);
    }
    trap.sync();
    grab.held = false;
  }

  void grab_all() {
    for (Grab& g : grabs_) {
      if (!g.held) g.held = grab(g);
    }
  }

  void release_all() {
    for (Grab& g : grabs_) ungrab(g);
    // After the ungrab the release of a held key may not arrive here, and a code left in the set
    // would swallow the next press.
    down_.clear();
  }

  void handle(XEvent& event) {
    switch (event.type) {
      case KeyPress: {
        // Any client can send a key event to the root window; only real key presses count.
        if (event.xkey.send_event) return;
        const auto code = static_cast<KeyCode>(event.xkey.keycode);
        const auto found = std::find_if(grabs_.begin(), grabs_.end(),
                                        [code](const Grab& g) { return g.held && g.code == code; });
        if (found == grabs_.end()) return;
        // With NumLock on Mod2 and Alt on Mod1, Ctrl+Alt gives 0x1c, and taking out 0x10 leaves
        // 0xc, the wanted mask. Shift stays in, so Ctrl+Alt+Shift does not match. CapsLock is
        // already outside kModifierBits.
        const unsigned state = event.xkey.state & kModifierBits & ~num_and_scroll_mask_;
        if (state != modifiers()) return;
        // With detectable auto-repeat a held key sends presses without releases.
        if (!down_.insert(code).second) return;
        // Runs on the worker thread without the mutex held, so the handler may call
        // set_registered. Waiting there for it to settle would only time out, since this thread
        // has to do the work.
        if (on_press_) on_press_(found->hotkey.id);
        return;
      }
      case KeyRelease:
        down_.erase(static_cast<KeyCode>(event.xkey.keycode));
        return;
      case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingKeyboard ||
            event.xmapping.request == MappingModifier) {
          // The old grabs must go first, because read_keyboard overwrites the codes and masks
          // needed to undo them.
          release_all();
          read_keyboard();
          if (registered_) grab_all();
          publish(std::nullopt);
        }
        return;
      default:
        return;
    }
  }

  // root_ is initialised from display_, so display_ has to be declared before it.
  DisplayHandle display_;
  Window root_;
  int wake_fd_;
  HotkeyHandler on_press_;

  // Used by the thread only.
  std::vector<Grab> grabs_;
  unsigned alt_mask_ = Mod1Mask;
  unsigned num_and_scroll_mask_ = 0;
  std::vector<unsigned> lock_combinations_{0};
  std::set<KeyCode> down_;
  // The state last applied, kept apart from wanted_ so that a mapping change can restore it
  // without the lock.
  bool registered_ = false;

  // Guards the fields from wanted_ to held_ids_.
  mutable std::mutex mutex_;
  std::condition_variable settled_;
  bool wanted_ = false;
  std::uint64_t requested_ = 0;
  std::uint64_t applied_ = 0;
  bool stop_ = false;
  std::vector<int> held_ids_;

  // Declared last so that every other field is initialised before the thread starts using them.
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<GlobalHotkeys>> start_x11_hotkeys(std::vector<GlobalHotkey> hotkeys,
                                                         HotkeyHandler on_press) {
  auto display = open_display();
  if (!display) return fail(display.error().context("无法注册全局快捷键"));
  // Non-blocking, so neither a write to a full counter nor a read of an empty one can stall a
  // thread. The X11Hotkeys object takes over the descriptor and closes it.
  const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return fail(Error::from_errno(errno).context("无法注册全局快捷键"));
  return std::make_unique<X11Hotkeys>(std::move(*display), wake_fd, std::move(hotkeys),
                                      std::move(on_press));
}

}  // namespace vantorel::platform::linux_x11
