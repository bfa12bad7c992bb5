// Input of vantorel_screen_probe: XTest events, which the server treats as the user's own (unlike
// sent events), and the window manager requests a pager makes.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "screen_probe.h"

namespace vantorel::screen_probe {

namespace {

// Turns each command into fake XTest events or, for the window requests, into client messages sent
// to the root window. Keys take two paths: a combination is looked up name by name and must
// already be on the keyboard, while text is decoded into code points, then keysyms, and may borrow
// an unused key code. Both paths and the pointer commands pass through settle, which fixes the
// order in which the server and the client see things. The answer kOk means that the events were
// handed over, not that a client reacted to them.
constexpr const char* kOk = "{\"ok\":true}";

// XSync returns once the server has processed all requests sent so far; False leaves events
// already queued for this client in place.
void settle(Display* d) {
  XSync(d, False);
  // The client that gets the events reads them in its own time; a short pause keeps presses
  // and releases of consecutive commands from merging into one burst it sees at once.
  ::usleep(15'000);
}

// Tries the short aliases first, then Xlib's own names, then a single character. Aliases match in
// lower case only: "ctrl" gives Control_L, while "Return" falls through to Xlib.
KeySym keysym_of(const std::string& name) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"ctrl", "Control_L"}, {"control", "Control_L"}, {"alt", "Alt_L"},    {"shift", "Shift_L"},
      {"super", "Super_L"},  {"meta", "Meta_L"},       {"enter", "Return"}, {"esc", "Escape"},
  };
  for (const auto& [alias, real] : kAliases) {
    if (name == alias) return XStringToKeysym(real);
  }
  const KeySym sym = XStringToKeysym(name.c_str());
  if (sym != NoSymbol) return sym;
  // Xlib knows "/" only by the name "slash", but its keysym equals its Latin-1 code, 0x2f. The
  // cast keeps bytes from 0x80 up from turning negative.
  if (name.size() == 1) return static_cast<unsigned char>(name[0]);  // Latin-1 keysyms
  return NoSymbol;
}

// The keysym of one Unicode code point.
KeySym keysym_of_code_point(char32_t c) {
  // Return and Tab have keysyms of their own. Printable Latin-1 characters use their code
  // unchanged, and the rest get the Unicode flag: U+20AC becomes 0x010020ac.
  if (c == '\n') return XK_Return;
  if (c == '\t') return XK_Tab;
  if (c >= 0x20 && c <= 0x7e) return static_cast<KeySym>(c);
  if (c >= 0xa0 && c <= 0xff) return static_cast<KeySym>(c);
  return 0x01000000 | static_cast<KeySym>(c);
}

// A key code the keyboard leaves unused, to lend to a character it lacks.
KeyCode spare_key_code(Display* d) {
  int min = 0, max = 0;
  XDisplayKeycodes(d, &min, &max);
  int per = 0;
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
  KeyCode found = 0;
  // The map holds `per` keysyms for each key code, starting at `min`. A code is spare only if its
  // whole row is NoSymbol. X key codes start at 8, so 0 can mean that none was found.
  for (int code = max; code >= min && found == 0; --code) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(code - min) * per + i] == NoSymbol;
    if (empty) found = static_cast<KeyCode>(code);
  }
  XFree(map);
  return found;
}

bool type_keysym(Display* d, KeySym sym) {
  KeyCode code = XKeysymToKeycode(d, sym);
  bool lent = false;
  if (code == 0) {
    code = spare_key_code(d);
    if (code == 0) return false;
    // The same keysym on both levels makes the key give this character with or without Shift.
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(d, code, 2, syms, 1);
    XSync(d, False);
    // The client learns of the new mapping by an event of its own; give it time to read it.
    ::usleep(60'000);
    lent = true;
  }
  // Shift is added only when the plain level lacks the keysym and the second level has it: for "A"
  // on a key with a and A, level 0 differs and level 1 matches.
  const bool shifted =
      !lent && XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  settle(d);
  // Handing the code back makes it spare again for the next missing character. It happens after
  // settle, so that the press is out before the mapping changes. A borrowed character therefore
  // costs at least 60 + 15 + 60 = 135 ms.
  if (lent) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(d, code, 2, none, 1);
    XSync(d, False);
    ::usleep(60'000);
  }
  return true;
}

// Decodes UTF-8; a malformed byte stands for itself.
std::vector<char32_t> code_points(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The leading bits give the sequence length. For "é", bytes c3 a9: c3 >> 5 is 6, so the length
    // is 2; c3 & 0x1f leaves 3, and (3 << 6) | 0x29 is 0xe9.
    const int length = c < 0x80         ? 1
                       : (c >> 5) == 6  ? 2
                       : (c >> 4) == 14 ? 3
                       : (c >> 3) == 30 ? 4
                                        : 1;
    char32_t point = length == 1 ? c : c & (0xff >> (length + 1));
    // The bound on i + k stops a sequence cut short by the end of the text from reading past it.
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    }
    out.push_back(point);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace

std::string pointer_move(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  settle(d);
  return kOk;
}

std::string pointer_button(Display* d, int x, int y, int button, bool press, bool release) {
  // Checked before the motion event, so a refused button leaves the pointer where it was.
  if (button < 1 || button > 9) return json_error("button must be 1 to 9");
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  settle(d);
  if (press) {
    XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
    settle(d);
  }
  if (release) {
    XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
    settle(d);
  }
  return kOk;
}

std::string pointer_drag(Display* d, int x1, int y1, int x2, int y2, int steps, int button) {
  // At least one step avoids a division by zero below; 500 steps already spend 7.5 s in pauses.
  steps = std::clamp(steps, 1, 500);
  XTestFakeMotionEvent(d, DefaultScreen(d), x1, y1, CurrentTime);
  settle(d);
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
  settle(d);
  for (int i = 1; i <= steps; ++i) {
    // Each point is computed from the start, so rounding errors don't add up and the last one is
    // exactly the target. From 0 to 10 in 4 steps: 3, 5, 8, 10.
    const int x = x1 + static_cast<int>(std::lround(static_cast<double>(x2 - x1) * i / steps));
    const int y = y1 + static_cast<int>(std::lround(static_cast<double>(y2 - y1) * i / steps));
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    settle(d);
  }
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
  settle(d);
  return kOk;
}

std::string press_keys(Display* d, const std::string& combination) {
  std::vector<KeyCode> codes;
  std::istringstream parts(combination);
  std::string part;
  while (std::getline(parts, part, '+')) {
    // An empty part comes from two plus signs in a row or a leading one; getline yields nothing
    // after a final separator.
    if (part.empty()) part = "plus";  // "ctrl++"
    const KeySym sym = keysym_of(part);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    // All names are resolved before the first press, so an unknown one returns with no key held
    // down.
    if (code == 0) return json_error("no key for " + part);
    codes.push_back(code);
  }
  if (codes.empty()) return json_error("no keys given");
  for (KeyCode code : codes) XTestFakeKeyEvent(d, code, True, CurrentTime);
  // Releasing in reverse keeps the modifiers down until the last key is up.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(d, *it, False, CurrentTime);
  }
  settle(d);
  return kOk;
}

std::string type_text(Display* d, const std::string& utf8) {
  for (char32_t c : code_points(utf8)) {
    // Stops at the first failure; the characters before it have already been typed.
    if (!type_keysym(d, keysym_of_code_point(c))) {
      return json_error("no key code is free to type a character the keyboard lacks");
    }
  }
  return kOk;
}

namespace {

void send_wm_request(Display* d, Window w, const char* message, long a0, long a1) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, message, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = a0;
  e.xclient.data.l[1] = a1;
  // Window managers select these masks on the root window, so the request reaches them rather than
  // the client. The zeroed event leaves the remaining data words at 0.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  settle(d);
}

}  // namespace

std::string activate_window(Display* d, Window w) {
  send_wm_request(d, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);  // 2: a pager's request
  return kOk;
}

std::string iconify_window(Display* d, Window w) {
  send_wm_request(d, w, "WM_CHANGE_STATE", IconicState, 0);
  return kOk;
}

std::string close_window(Display* d, Window w) {
  // Here the time comes first and the source second, the reverse of _NET_ACTIVE_WINDOW.
  send_wm_request(d, w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
  return kOk;
}

}  // namespace vantorel::screen_probe
