/*
 * Runs the trayer system tray as a child process for tests and finds out from the X server whether
 * a window is docked in it. Construction spawns the program and blocks until the default screen's
 * tray selection has an owner or the tries run out; a failure is left as text in failure_. After
 * that, holds() requires the window to be viewable and looks for an ancestor whose _NET_WM_PID is
 * the child's pid. Each query opens its own display connection, so the queries share no X state.
 */
#include "support/xembed_host/xembed_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"

extern char** environ;

namespace vantorel::test_support {

using platform::linux_x11::DisplayHandle;
using platform::linux_x11::ErrorTrap;

namespace {

DisplayHandle connect() {
  auto display = platform::linux_x11::open_display();
  return display ? std::move(*display) : nullptr;
}

// Gives nothing when the property is missing, has another type or is not a single 32-bit item. The
// mask matters where a C long is wider than 32 bits.
std::optional<unsigned long> window_pid(Display* dpy, Window window) {
  const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ErrorTrap trap(dpy);
  const int status = XGetWindowProperty(dpy, window, pid_atom, 0, 1, False, XA_CARDINAL, &type,
                                        &format, &count, &after, &data);
  std::optional<unsigned long> pid;
  if (status == Success && data != nullptr && format == 32 && count == 1) {
    // Format 32 comes as C longs.
    pid = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
  }
  if (data != nullptr) XFree(data);
  return pid;
}

}  // namespace

TrayerProcess::TrayerProcess() {
  std::vector<std::string> args{"trayer",  "--edge",        "top",  "--align",
                                "right",   "--height",      "24",   "--widthtype",
                                "request", "--SetDockType", "true", "--SetPartialStrut",
                                "false"};
  // These pointers refer into the strings of args, so args must stay unchanged until the spawn
  // call.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "trayer", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    failure_ = "cannot start trayer (scripts/packages.txt installs it)";
    return;
  }
  // 200 tries with 50 ms pauses make the 10 s. On timeout pid_ is kept, so kill() can still end
  // the child.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (tray_selection_owned()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  failure_ = "trayer did not take the tray selection within 10 s";
}

TrayerProcess::~TrayerProcess() { kill(); }

// Waiting reaps the killed child. Resetting pid_ makes a repeated call, such as the destructor's,
// do nothing instead of signalling a pid the system may have reused.
void TrayerProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool TrayerProcess::holds(std::uint64_t window) const {
  if (pid_ <= 0 || !shown_window_box(window)) return false;
  DisplayHandle display = connect();
  if (!display) return false;
  Display* dpy = display.get();
  Window current = static_cast<Window>(window);
  // Tests ancestors, not the window itself: with window, socket, panel, root it checks socket,
  // then panel, then returns false. At most 32 levels are climbed.
  for (int depth = 0; depth < 32; ++depth) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    ErrorTrap trap(dpy);
    const Status ok = XQueryTree(dpy, current, &root, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    if (!ok || parent == None || parent == root) return false;
    if (window_pid(dpy, parent) == static_cast<unsigned long>(pid_)) return true;
    current = parent;
  }
  return false;
}

bool tray_selection_owned() {
  DisplayHandle display = connect();
  if (!display) return false;
  Display* dpy = display.get();
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
  return XGetSelectionOwner(dpy, XInternAtom(dpy, name.c_str(), False)) != None;
}

std::optional<ScreenBox> shown_window_box(std::uint64_t window) {
  DisplayHandle display = connect();
  if (!display) return std::nullopt;
  Display* dpy = display.get();
  ErrorTrap trap(dpy);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy, static_cast<Window>(window), &attrs) || trap.sync()) {
    return std::nullopt;
  }
  if (attrs.map_state != IsViewable) return std::nullopt;
  int x = 0, y = 0;
  Window child = None;
  XTranslateCoordinates(dpy, static_cast<Window>(window), attrs.root, 0, 0, &x, &y, &child);
  // The window can vanish after its attributes were read, hence a second check.
  if (trap.sync()) return std::nullopt;
  return ScreenBox{x, y, attrs.width, attrs.height};
}

}  // namespace vantorel::test_support
