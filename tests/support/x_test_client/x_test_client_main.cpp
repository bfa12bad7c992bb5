// Opens one top-level window as a test asks, prints "window <id>" once it is shown, then obeys
// one command per line on standard input, answering "ok" after each (or "failed <what>" when the
// display did not do it in time):
//   destroy | unmap | map | iconify | title <utf-8 text> | exit
//   drop-connection   cut the connection to the X server at once, as a client that loses it
//                     would, and stay alive (the server then ends the window); later commands
//                     are answered without effect
//   resize <w>x<h>    change the window's size (answers once it has the new size)
//   press | release   move the pointer to the window's centre and press or release the left
//                     button there, as a user would (XTest)
// Options:
//   --title <text>          _NET_WM_NAME and WM_NAME
//   --raw-title-hex <hex>   _NET_WM_NAME as raw bytes (may be invalid UTF-8); no WM_NAME
//   --net-wm-pid <n>        the _NET_WM_PID claim (default: the real pid)
//   --no-net-wm-pid
//   --size <w>x<h>          window size (default 200x150)
//   --quadrants             paint red, green, blue and white quadrants (default)
//   --solid <rrggbb>        paint one colour
//   --icon <w>x<h>:<aarrggbb>  add a _NET_WM_ICON image of one colour (repeatable)
//   --icon-malformed        a _NET_WM_ICON whose sizes promise more pixels than it holds
//   --type <normal|utility|dock|desktop|...>  _NET_WM_WINDOW_TYPE_<TYPE>
//   --skip-taskbar
//   --override-redirect
//   --unmapped              never map the window
//   --hidden-frame          put the window, mapped, inside a frame window of our own that is
//                           not shown (as window managers do with windows of other workspaces);
//                           the commands show-frame and hide-frame map and unmap that frame
//   --position <x>,<y>
//   --transient-for <id>    WM_TRANSIENT_FOR: a dialog or tool window of that window
//   --undecorated           ask the window manager for no title bar or border (_MOTIF_WM_HINTS)
//   --gtk-frame-extents <l>,<r>,<t>,<b>  client-side shadow margins (_GTK_FRAME_EXTENTS)
//   --strut <l>,<r>,<t>,<b> reserve screen edges (_NET_WM_STRUT), as a panel does with --type dock
// More commands:
//   move <x>,<y>            move the window as its program would (answers once the window manager
//                           has moved it, or after 2 s)
//   raise                   raise the window as its program would
//   solid <rrggbb>          repaint the whole window in one colour, as a game changes its picture
//                           (answers once the server has drawn it)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Options {
  std::string title = "x test client";
  std::string raw_title;
  bool raw_title_set = false;
  long net_wm_pid = -1;
  bool no_net_wm_pid = false;
  int width = 200;
  int height = 150;
  bool quadrants = true;
  unsigned long solid = 0;
  std::vector<unsigned long> icon;  // _NET_WM_ICON items
  std::string type = "normal";
  bool skip_taskbar = false;
  bool override_redirect = false;
  bool unmapped = false;
  bool hidden_frame = false;
  int x = 10;
  int y = 10;
  unsigned long transient_for = 0;
  bool undecorated = false;
  std::vector<long> gtk_frame_extents;
  std::vector<long> strut;
};

[[noreturn]] void usage(const char* what) {
  std::fprintf(stderr, "x_test_client: bad argument %s\n", what);
  std::exit(2);
}

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage(a.c_str());
      return argv[++i];
    };
    if (a == "--title") {
      o.title = next();
    } else if (a == "--raw-title-hex") {
      o.raw_title = from_hex(next());
      o.raw_title_set = true;
    } else if (a == "--net-wm-pid") {
      o.net_wm_pid = std::stol(next());
    } else if (a == "--no-net-wm-pid") {
      o.no_net_wm_pid = true;
    } else if (a == "--size") {
      if (std::sscanf(next().c_str(), "%dx%d", &o.width, &o.height) != 2) usage("--size");
    } else if (a == "--position") {
      if (std::sscanf(next().c_str(), "%d,%d", &o.x, &o.y) != 2) usage("--position");
    } else if (a == "--quadrants") {
      o.quadrants = true;
    } else if (a == "--solid") {
      o.quadrants = false;
      o.solid = std::stoul(next(), nullptr, 16);
    } else if (a == "--icon") {
      int w = 0;
      int h = 0;
      unsigned long argb = 0;
      if (std::sscanf(next().c_str(), "%dx%d:%lx", &w, &h, &argb) != 3) usage("--icon");
      o.icon.push_back(static_cast<unsigned long>(w));
      o.icon.push_back(static_cast<unsigned long>(h));
      for (int k = 0; k < w * h; ++k) o.icon.push_back(argb);
    } else if (a == "--icon-malformed") {
      o.icon.push_back(64);
      o.icon.push_back(64);
      for (int k = 0; k < 10; ++k) o.icon.push_back(0xFFFF0000);
    } else if (a == "--type") {
      o.type = next();
    } else if (a == "--skip-taskbar") {
      o.skip_taskbar = true;
    } else if (a == "--override-redirect") {
      o.override_redirect = true;
    } else if (a == "--unmapped") {
      o.unmapped = true;
    } else if (a == "--hidden-frame") {
      o.hidden_frame = true;
    } else if (a == "--transient-for") {
      o.transient_for = std::stoul(next(), nullptr, 0);
    } else if (a == "--undecorated") {
      o.undecorated = true;
    } else if (a == "--gtk-frame-extents" || a == "--strut") {
      long v[4] = {};
      if (std::sscanf(next().c_str(), "%ld,%ld,%ld,%ld", &v[0], &v[1], &v[2], &v[3]) != 4) {
        usage(a.c_str());
      }
      (a == "--strut" ? o.strut : o.gtk_frame_extents).assign(v, v + 4);
    } else {
      usage(a.c_str());
    }
  }
  return o;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

void set_title(Display* d, Window w, const std::string& title) {
  XChangeProperty(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XChangeProperty(d, w, XA_WM_NAME, atom(d, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
}

Pixmap paint(Display* d, Window w, const Options& o) {
  const int screen = DefaultScreen(d);
  Pixmap pixmap =
      XCreatePixmap(d, w, static_cast<unsigned>(o.width), static_cast<unsigned>(o.height),
                    static_cast<unsigned>(DefaultDepth(d, screen)));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  auto fill = [&](unsigned long rgb, int x, int y, int w2, int h2) {
    XSetForeground(d, gc, rgb);
    XFillRectangle(d, pixmap, gc, x, y, static_cast<unsigned>(w2), static_cast<unsigned>(h2));
  };
  if (o.quadrants) {
    const int hw = o.width / 2;
    const int hh = o.height / 2;
    fill(0xFF0000, 0, 0, hw, hh);
    fill(0x00FF00, hw, 0, o.width - hw, hh);
    fill(0x0000FF, 0, hh, hw, o.height - hh);
    fill(0xFFFFFF, hw, hh, o.width - hw, o.height - hh);
  } else {
    fill(o.solid, 0, 0, o.width, o.height);
  }
  XFreeGC(d, gc);
  return pixmap;
}

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the display may take for anything asked of it; only a broken display gets there.
constexpr auto kDisplayLimit = 20s;

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "x_test_client: %s within %lld s\n", what,
               static_cast<long long>(kDisplayLimit.count()));
  std::exit(3);
}

// Reads the events of `w` selected by `mask` until `done` accepts one or `deadline` passes.
bool wait_event(Display* d, Window w, long mask, const std::function<bool(const XEvent&)>& done,
                Clock::time_point deadline) {
  for (;;) {
    XEvent e;
    while (XCheckWindowEvent(d, w, mask, &e)) {
      if (done(e)) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
}

bool wait_for(Display* d, Window w, int type, Clock::time_point deadline) {
  return wait_event(
      d, w, StructureNotifyMask, [type](const XEvent& e) { return e.type == type; }, deadline);
}

// Maps the window and waits until it is mapped. A window manager that has already announced
// itself on the root window may still be starting and lose the request, so it is made again
// (with longer pauses) until the window is mapped.
bool map_and_wait(Display* d, Window w) {
  const auto deadline = Clock::now() + kDisplayLimit;
  std::chrono::milliseconds pause = 250ms;
  while (Clock::now() < deadline) {
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, w, &attrs) != 0 && attrs.map_state != IsUnmapped) return true;
    XMapWindow(d, w);
    if (wait_for(d, w, MapNotify, std::min(deadline, Clock::now() + pause))) return true;
    pause = std::min<std::chrono::milliseconds>(pause * 2, 2s);
  }
  return false;
}

bool is_iconic(Display* d, Window w) {
  const Atom wm_state = atom(d, "WM_STATE");
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool iconic = false;
  if (XGetWindowProperty(d, w, wm_state, 0, 2, False, wm_state, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32 && count > 0) {
    iconic = reinterpret_cast<unsigned long*>(data)[0] == IconicState;
  }
  if (data != nullptr) XFree(data);
  return iconic;
}

// Waits up to two seconds for the window manager to configure the window (moved or not, it
// answers a move request with a ConfigureNotify).
void wait_configured(Display* d, Window w) {
  for (int waited = 0; waited < 2000; waited += 10) {
    XEvent e;
    if (XCheckTypedWindowEvent(d, w, ConfigureNotify, &e)) return;
    pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    ::poll(&fd, 1, 10);
  }
}

// Waits until a running window manager lists the window among its clients.
bool wait_managed(Display* d, Window w) {
  const Window root = DefaultRootWindow(d);
  const Atom check = atom(d, "_NET_SUPPORTING_WM_CHECK");
  const Atom client_list = atom(d, "_NET_CLIENT_LIST");
  XSelectInput(d, root, PropertyChangeMask);
  auto read_list = [&](Atom property, std::vector<unsigned long>& out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    out.clear();
    if (XGetWindowProperty(d, root, property, 0, 1 << 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
      auto* items = reinterpret_cast<unsigned long*>(data);
      out.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
  };
  std::vector<unsigned long> items;
  read_list(check, items);
  if (items.empty()) return true;
  const auto deadline = Clock::now() + kDisplayLimit;
  for (;;) {
    read_list(client_list, items);
    for (unsigned long item : items) {
      if (item == w) {
        XSelectInput(d, root, NoEventMask);
        return true;
      }
    }
    // Any change of a root property may be the list's.
    if (!wait_event(
            d, root, PropertyChangeMask, [](const XEvent&) { return true; }, deadline)) {
      return false;
    }
  }
}

// Waits until the window manager has unmapped the window and marked it iconic.
bool wait_iconic(Display* d, Window w) {
  const auto deadline = Clock::now() + kDisplayLimit;
  bool unmapped = false;
  return wait_event(
      d, w, StructureNotifyMask | PropertyChangeMask,
      [&](const XEvent& e) {
        if (e.type == UnmapNotify) unmapped = true;
        return unmapped && is_iconic(d, w);
      },
      deadline);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x_test_client: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = o.override_redirect ? True : False;
  attrs.event_mask = StructureNotifyMask | ExposureMask | PropertyChangeMask;
  // The frame takes the window's place on the screen; the window sits at its origin.
  Window frame = None;
  if (o.hidden_frame) {
    XSetWindowAttributes frame_attrs{};
    frame_attrs.override_redirect = True;
    frame_attrs.event_mask = StructureNotifyMask;
    frame = XCreateWindow(d, RootWindow(d, screen), o.x, o.y, static_cast<unsigned>(o.width),
                          static_cast<unsigned>(o.height), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWEventMask, &frame_attrs);
  }
  const int left = frame != None ? 0 : o.x;
  const int top = frame != None ? 0 : o.y;
  Window w = XCreateWindow(d, frame != None ? frame : RootWindow(d, screen), left, top,
                           static_cast<unsigned>(o.width), static_cast<unsigned>(o.height), 0,
                           CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &attrs);
  Pixmap background = paint(d, w, o);
  XSetWindowBackgroundPixmap(d, w, background);

  if (o.raw_title_set) {
    XChangeProperty(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.raw_title.data()),
                    static_cast<int>(o.raw_title.size()));
  } else if (!o.title.empty()) {
    set_title(d, w, o.title);
  }
  if (!o.no_net_wm_pid) {
    const long pid = o.net_wm_pid >= 0 ? o.net_wm_pid : static_cast<long>(getpid());
    XChangeProperty(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  if (!o.icon.empty()) {
    XChangeProperty(d, w, atom(d, "_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.icon.data()),
                    static_cast<int>(o.icon.size()));
  }
  if (o.type != "normal") {
    std::string name = "_NET_WM_WINDOW_TYPE_";
    for (char c : o.type) name.push_back(static_cast<char>(std::toupper(c)));
    const Atom type = atom(d, name.c_str());
    XChangeProperty(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
  }
  if (o.skip_taskbar) {
    const Atom state = atom(d, "_NET_WM_STATE_SKIP_TASKBAR");
    XChangeProperty(d, w, atom(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&state), 1);
  }
  if (o.transient_for != 0) XSetTransientForHint(d, w, o.transient_for);
  if (o.undecorated) {
    const long motif[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
    XChangeProperty(d, w, atom(d, "_MOTIF_WM_HINTS"), atom(d, "_MOTIF_WM_HINTS"), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
  }
  if (!o.gtk_frame_extents.empty()) {
    XChangeProperty(d, w, atom(d, "_GTK_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.gtk_frame_extents.data()), 4);
  }
  if (!o.strut.empty()) {
    XChangeProperty(d, w, atom(d, "_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.strut.data()), 4);
  }
  // Keep the size the test asked for.
  XSizeHints hints{};
  hints.flags = PPosition | PSize | PMinSize | PMaxSize;
  hints.x = o.x;
  hints.y = o.y;
  hints.width = hints.min_width = hints.max_width = o.width;
  hints.height = hints.min_height = hints.max_height = o.height;
  XSetWMNormalHints(d, w, &hints);

  if (!o.unmapped) {
    if (!map_and_wait(d, w)) give_up("the window was not mapped");
    if (!o.override_redirect && o.type == "normal" && frame == None && !wait_managed(d, w)) {
      give_up("the window manager did not list the window");
    }
  }
  XSync(d, False);
  std::printf("window %lu\n", static_cast<unsigned long>(w));
  std::fflush(stdout);

  std::string line;
  bool destroyed = false;
  bool connected = true;
  for (;;) {
    pollfd fds[2] = {{0, POLLIN, 0}, {connected ? ConnectionNumber(d) : -1, POLLIN, 0}};
    while (connected && XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
    }
    if (::poll(fds, 2, -1) < 0) continue;
    if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) continue;
    if (!std::getline(std::cin, line)) break;
    if (line == "exit") {
      std::printf("ok\n");
      std::fflush(stdout);
      break;
    }
    const char* failed = nullptr;  // what the display did not do in time
    const auto deadline = Clock::now() + kDisplayLimit;
    if (!connected) {
      // Nothing left to act on.
    } else if (line == "drop-connection") {
      // Cut, not closed: no request of ours (no destroy) reaches the server first.
      ::shutdown(ConnectionNumber(d), SHUT_RDWR);
      connected = false;
    } else if (line == "destroy" && !destroyed) {
      XDestroyWindow(d, w);
      destroyed = true;
    } else if (line == "unmap" && !destroyed) {
      XUnmapWindow(d, w);
    } else if (line == "map" && !destroyed) {
      if (!map_and_wait(d, w)) failed = "map";
    } else if ((line == "show-frame" || line == "hide-frame") && frame != None && !destroyed) {
      if (line == "show-frame") {
        XMapWindow(d, frame);
        if (!wait_for(d, frame, MapNotify, deadline)) failed = "show-frame";
      } else {
        XUnmapWindow(d, frame);
        if (!wait_for(d, frame, UnmapNotify, deadline)) failed = "hide-frame";
      }
    } else if (line == "iconify" && !destroyed) {
      XIconifyWindow(d, w, screen);
      if (!wait_iconic(d, w)) failed = "iconify";
    } else if ((line == "press" || line == "release") && !destroyed) {
      int x = 0;
      int y = 0;
      Window child = None;
      XTranslateCoordinates(d, w, RootWindow(d, screen), o.width / 2, o.height / 2, &x, &y, &child);
      XTestFakeMotionEvent(d, screen, x, y, CurrentTime);
      XTestFakeButtonEvent(d, 1, line == "press" ? True : False, CurrentTime);
    } else if (line.rfind("resize ", 0) == 0 && !destroyed) {
      int width = 0;
      int height = 0;
      if (std::sscanf(line.c_str() + 7, "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
        XSizeHints resized{};
        resized.flags = PSize | PMinSize | PMaxSize;
        resized.width = resized.min_width = resized.max_width = width;
        resized.height = resized.min_height = resized.max_height = height;
        XSetWMNormalHints(d, w, &resized);
        XResizeWindow(d, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // Answer once the window has its new size.
        if (!wait_event(
                d, w, StructureNotifyMask,
                [&](const XEvent& e) {
                  return e.type == ConfigureNotify && e.xconfigure.width == width &&
                         e.xconfigure.height == height;
                },
                deadline)) {
          failed = "resize";
        }
      }
    } else if (line.rfind("move ", 0) == 0 && !destroyed) {
      int x = 0;
      int y = 0;
      if (std::sscanf(line.c_str() + 5, "%d,%d", &x, &y) == 2) {
        XSync(d, False);
        XEvent stale;
        while (XCheckTypedWindowEvent(d, w, ConfigureNotify, &stale)) {
        }
        XMoveWindow(d, w, x, y);
        XSync(d, False);
        wait_configured(d, w);
      }
    } else if (line == "raise" && !destroyed) {
      XRaiseWindow(d, w);
    } else if (line.rfind("solid ", 0) == 0 && !destroyed) {
      // A plain background in place of the pixmap; the XSync below answers after the drawing.
      char* end = nullptr;
      const unsigned long rgb = std::strtoul(line.c_str() + 6, &end, 16);
      if (end == line.c_str() + 6 || *end != '\0' || rgb > 0xFFFFFF) {
        failed = "solid";
      } else {
        XSetWindowBackground(d, w, rgb);
        XClearWindow(d, w);
      }
    } else if (line.rfind("title ", 0) == 0 && !destroyed) {
      set_title(d, w, line.substr(6));
    }
    if (connected) XSync(d, False);
    if (failed != nullptr) {
      std::printf("failed %s\n", failed);
    } else {
      std::printf("ok\n");
    }
    std::fflush(stdout);
  }
  if (!connected) return 0;
  XFreePixmap(d, background);
  XCloseDisplay(d);
  return 0;
}
