/*
 * Fakes keyboard and pointer input through XTest and Xkb, and occupies or remaps keys, with each
 * object or probe working over its own display connection. A letter or key name becomes a keysym,
 * then a key code in the current mapping, and the request goes out for that code. When connecting
 * fails, objects stay inert and report it through ok() or held(). Locks and the key mapping live
 * in the server and outlast a connection, so the destructors of XInput and MovedKey undo them
 * explicitly.
 */
#include "support/x_input/x_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <thread>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"

namespace vantorel::test_support {

using platform::linux_x11::DisplayHandle;
using platform::linux_x11::ErrorTrap;

namespace {

// Gives back a null handle and fills `failure` when the display can't be opened; on success
// `failure` is left untouched.
DisplayHandle connect(std::string& failure) {
  auto display = platform::linux_x11::open_display();
  if (!display) {
    failure = display.error().full_text();
    return nullptr;
  }
  return std::move(*display);
}

// Searches the eight modifier rows for the keysym's key code and turns the row number into a mask:
// NumLock found in row 4 gives 1 << 4 = 16, which is Mod2Mask. The result is 0 when no key has the
// keysym or the key is not a modifier.
unsigned modifier_of(Display* dpy, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  XModifierKeymap* map = XGetModifierMapping(dpy);
  unsigned mask = 0;
  // Unused slots in the map hold 0, so a missing key code has to be ruled out first or it would
  // match one of them.
  for (int modifier = 0; code != 0 && map != nullptr && modifier < 8 && mask == 0; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == code) mask = 1u << modifier;
    }
  }
  if (map != nullptr) XFreeModifiermap(map);
  return mask;
}

// Expects a Latin letter of either case: 'H' is lowered to 'h', 7 past 'a', giving XK_a + 7 =
// XK_h. The cast keeps a negative char out of tolower.
KeySym letter_keysym(char letter) {
  return static_cast<KeySym>(XK_a + (std::tolower(static_cast<unsigned char>(letter)) - 'a'));
}

}  // namespace

struct XInput::Impl {
  DisplayHandle display;
  bool locks_changed = false;

  bool key(const std::string& name, bool down) {
    const KeySym keysym = XStringToKeysym(name.c_str());
    if (keysym == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(display.get(), keysym);
    if (code == 0) return false;
    return key_code(code, down);
  }

  bool key_code(int code, bool down) {
    // XTest reads the last argument as a delay, and CurrentTime is 0, so the event happens at
    // once.
    XTestFakeKeyEvent(display.get(), static_cast<unsigned>(code), down ? True : False, CurrentTime);
    XSync(display.get(), False);
    return true;
  }
};

XInput::XInput() : impl_(std::make_unique<Impl>()) {
  impl_->display = connect(failure_);
  if (impl_->display) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(impl_->display.get(), &event_base, &error_base, &major, &minor)) {
      failure_ = "the X server has no XTest extension";
      // Dropping the connection lets ok() cover both failures with one test.
      impl_->display.reset();
    }
  }
}

XInput::~XInput() {
  if (impl_->display && impl_->locks_changed) set_locks({});
}

bool XInput::ok() const { return impl_->display != nullptr; }

bool XInput::press(const std::string& key) { return ok() && impl_->key(key, true); }
bool XInput::release(const std::string& key) { return ok() && impl_->key(key, false); }

bool XInput::chord(const std::vector<std::string>& keys) {
  bool all = true;
  // The call stands before `&& all` so that it runs even after an earlier failure; no key is
  // skipped here or in the release loop.
  for (const std::string& key : keys) all = press(key) && all;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) all = release(*it) && all;
  return all;
}

bool XInput::hold_repeating(const std::string& key, std::chrono::milliseconds duration) {
  if (!ok()) return false;
  Display* dpy = impl_->display.get();
  unsigned old_delay = 0, old_interval = 0;
  if (!XkbGetAutoRepeatRate(dpy, XkbUseCoreKbd, &old_delay, &old_interval)) return false;
  // The first repeat comes after 50 ms and the next ones 20 ms apart, so a hold of 450 ms yields
  // about 20 repeats. The server makes them while this thread sleeps.
  XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, 50, 20);
  XAutoRepeatOn(dpy);
  XSync(dpy, False);
  const bool pressed = press(key);
  std::this_thread::sleep_for(duration);
  const bool released = release(key);
  XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, old_delay, old_interval);
  XSync(dpy, False);
  return pressed && released;
}

bool XInput::chord_code(const std::vector<std::string>& held, int key_code) {
  if (!ok()) return false;
  bool all = true;
  for (const std::string& key : held) all = press(key) && all;
  impl_->key_code(key_code, true);
  impl_->key_code(key_code, false);
  for (auto it = held.rbegin(); it != held.rend(); ++it) all = release(*it) && all;
  return all;
}

bool XInput::set_locks(LockState locks) {
  if (!ok()) return false;
  Display* dpy = impl_->display.get();
  const unsigned num = modifier_of(dpy, XK_Num_Lock);
  // Only turning NumLock on needs the modifier; CapsLock alone, or clearing both, still works
  // without it.
  if (num == 0 && locks.num_lock) return false;
  // `affect` names the bits to change and `values` their new state. With NumLock at 16 and
  // LockMask at 2, asking for NumLock alone sends 18 and 16, which also unlocks CapsLock.
  const unsigned affect = LockMask | num;
  const unsigned values = (locks.caps_lock ? LockMask : 0u) | (locks.num_lock ? num : 0u);
  XkbLockModifiers(dpy, XkbUseCoreKbd, affect, values);
  XSync(dpy, False);
  impl_->locks_changed = locks.num_lock || locks.caps_lock;
  return true;
}

bool XInput::click(int x, int y, int button) {
  if (!ok()) return false;
  Display* dpy = impl_->display.get();
  // Screen -1 means the one the pointer is on. The motion goes first so that the button events
  // land at the new place.
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, CurrentTime);
  XSync(dpy, False);
  return true;
}

struct ForeignKeyGrab::Impl {
  DisplayHandle display;
};

ForeignKeyGrab::ForeignKeyGrab(char letter) : impl_(std::make_unique<Impl>()) {
  std::string failure;
  impl_->display = connect(failure);
  if (!impl_->display) return;
  Display* dpy = impl_->display.get();
  const KeyCode code = XKeysymToKeycode(dpy, letter_keysym(letter));
  if (code == 0) return;
  ErrorTrap trap(dpy);
  XGrabKey(dpy, code, ControlMask | Mod1Mask, DefaultRootWindow(dpy), False, GrabModeAsync,
           GrabModeAsync);
  // XGrabKey has no reply; a refusal arrives later as an X error, so the answer is known only
  // after the sync.
  held_ = !trap.sync();
}

ForeignKeyGrab::~ForeignKeyGrab() = default;

bool key_combination_free(char letter) {
  std::string failure;
  DisplayHandle display = connect(failure);
  if (!display) return false;
  Display* dpy = display.get();
  const KeyCode code = XKeysymToKeycode(dpy, letter_keysym(letter));
  if (code == 0) return false;
  const Window root = DefaultRootWindow(dpy);
  const unsigned num = modifier_of(dpy, XK_Num_Lock);
  ErrorTrap trap(dpy);
  // A grab matches its modifiers exactly, so NumLock needs a grab of its own. If `num` is 0 the
  // same grab is repeated, which a client may do.
  for (const unsigned locks : {0u, num}) {
    XGrabKey(dpy, code, ControlMask | Mod1Mask | locks, root, False, GrabModeAsync, GrabModeAsync);
  }
  const bool refused = trap.sync();
  for (const unsigned locks : {0u, num})
    XUngrabKey(dpy, code, ControlMask | Mod1Mask | locks, root);
  // Waits until the server has handled the releases, so the probe no longer holds the combination
  // when the caller goes on.
  trap.sync();
  return !refused;
}

struct MovedKey::Impl {
  DisplayHandle display;
  int per_code = 0;
  std::vector<KeySym> old_syms;  // of the letter's key code
  std::vector<KeySym> new_syms;  // of the key code that gets the letter

  void set(int code, const std::vector<KeySym>& syms) {
    std::vector<KeySym> copy = syms;
    XChangeKeyboardMapping(display.get(), code, per_code, copy.data(), 1);
    XSync(display.get(), False);
  }
};

MovedKey::MovedKey(char letter) : impl_(std::make_unique<Impl>()) {
  std::string failure;
  impl_->display = connect(failure);
  if (!impl_->display) return;
  Display* dpy = impl_->display.get();
  const KeyCode old_code = XKeysymToKeycode(dpy, letter_keysym(letter));
  if (old_code == 0) return;
  int min_code = 0, max_code = 0;
  XDisplayKeycodes(dpy, &min_code, &max_code);
  int per = 0;
  KeySym* map =
      XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
  if (map == nullptr) return;
  int free_code = 0;
  // Searches from the highest key code down for one whose `per` keysyms are all NoSymbol. With
  // min_code 8 and per 7, the row of code 10 starts at (10 - 8) * 7 = 14.
  for (int code = max_code; code >= min_code && free_code == 0; --code) {
    bool empty = true;
    for (int k = 0; k < per; ++k) empty = empty && map[(code - min_code) * per + k] == NoSymbol;
    if (empty) free_code = code;
  }
  if (free_code != 0) {
    impl_->per_code = per;
    impl_->old_syms.assign(map + (old_code - min_code) * per,
                           map + (old_code - min_code + 1) * per);
    impl_->new_syms.assign(map + (free_code - min_code) * per,
                           map + (free_code - min_code + 1) * per);
  }
  XFree(map);
  if (free_code == 0) return;
  // The letter gets its new key before the old one is cleared, so some key carries it throughout.
  impl_->set(free_code, impl_->old_syms);
  impl_->set(old_code, std::vector<KeySym>(static_cast<std::size_t>(per), NoSymbol));
  // Set last: a nonzero new_code_ tells ok() and the destructor that the mapping was changed.
  old_code_ = old_code;
  new_code_ = free_code;
}

MovedKey::~MovedKey() {
  if (new_code_ == 0) return;
  impl_->set(old_code_, impl_->old_syms);
  impl_->set(new_code_, impl_->new_syms);
}

}  // namespace vantorel::test_support
