// vantorel_screen_probe: looks at the X screen and acts on it as a user would, one command per run,
// answering with one JSON value on standard output (exit status 1 with {"error": ...} when the
// command failed, 2 for a bad command line).
//
//   windows [--all]                 top-level windows, bottom of the stacking order first
//   tree <window>                   the window's descendants
//   selection-owner <atom>          e.g. _NET_SYSTEM_TRAY_S0
//   active                          the active window
//   screen                          the screen's size
//   shot <file.png> [x y w h]       what the screen shows (all of it without a rectangle)
//   watch <x> <y> <w> <h> [timeout ms]  "ready", then the time the rectangle's pixels change
//   move <x> <y>
//   click <x> <y> [button]          press and release (button 1 by default)
//   down <x> <y> [button] | up <x> <y> [button]
//   drag <x1> <y1> <x2> <y2> [steps] [button]
//   key <combination>               "ctrl+alt+r", "space", "shift+Tab"
//   type <text>                     UTF-8 text, character by character
//   activate <window> | iconify <window> | close <window>
//
// Windows are given as 0x… ids.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "screen_probe.h"

namespace {

using namespace vantorel::screen_probe;

[[noreturn]] void usage(const std::string& what) {
  std::printf("%s\n", json_error("usage: " + what).c_str());
  std::exit(2);
}

int number(const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0') usage("not a number: " + text);
  return static_cast<int>(n);
}

Window window_id(const std::string& text) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || id == 0) usage("not a window id: " + text);
  return static_cast<Window>(id);
}

std::string run(Display* d, const std::vector<std::string>& a) {
  const std::string& c = a[0];
  auto arg = [&](std::size_t i) -> const std::string& {
    if (i >= a.size()) usage(c + " needs more arguments");
    return a[i];
  };
  auto optional_number = [&](std::size_t i, int fallback) {
    return i < a.size() ? number(a[i]) : fallback;
  };
  if (c == "windows") return list_windows(d, a.size() > 1 && a[1] == "--all");
  if (c == "tree") return window_tree(d, window_id(arg(1)));
  if (c == "selection-owner") return selection_owner(d, arg(1));
  if (c == "active") return active_window(d);
  if (c == "screen") return screen_size(d);
  if (c == "shot") {
    if (a.size() == 2) return screenshot(d, a[1], 0, 0, 0, 0);
    return screenshot(d, arg(1), number(arg(2)), number(arg(3)), number(arg(4)), number(arg(5)));
  }
  if (c == "watch") {
    return watch_change(d, number(arg(1)), number(arg(2)), number(arg(3)), number(arg(4)),
                        optional_number(5, 10'000));
  }
  if (c == "move") return pointer_move(d, number(arg(1)), number(arg(2)));
  if (c == "click" || c == "down" || c == "up") {
    return pointer_button(d, number(arg(1)), number(arg(2)), optional_number(3, 1), c != "up",
                          c != "down");
  }
  if (c == "drag") {
    return pointer_drag(d, number(arg(1)), number(arg(2)), number(arg(3)), number(arg(4)),
                        optional_number(5, 20), optional_number(6, 1));
  }
  if (c == "key") return press_keys(d, arg(1));
  if (c == "type") return type_text(d, arg(1));
  if (c == "activate") return activate_window(d, window_id(arg(1)));
  if (c == "iconify") return iconify_window(d, window_id(arg(1)));
  if (c == "close") return close_window(d, window_id(arg(1)));
  usage("unknown command " + c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage("vantorel_screen_probe <command> [arguments]");
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::printf("%s\n", json_error("cannot open the display (is DISPLAY set?)").c_str());
    return 1;
  }
  const std::string answer = run(d, std::vector<std::string>(argv + 1, argv + argc));
  XCloseDisplay(d);
  std::printf("%s\n", answer.c_str());
  return answer.starts_with("{\"error\"") ? 1 : 0;
}
