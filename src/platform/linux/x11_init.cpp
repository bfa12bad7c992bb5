#include "platform/linux/x11_init.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>

#include "platform/linux/x11_error_trap.h"

namespace vantorel::platform::linux_x11 {

namespace {
thread_local ErrorTrap* innermost_trap = nullptr;

int handle_io_error(Display* display) {
  // Xlib ends the process when this returns; say why first.
  std::fprintf(stderr, "vantorel: lost the connection to the X server %s\n",
               display != nullptr ? DisplayString(display) : "");
  return 0;
}
}  // namespace

int handle_x_error(Display* display, XErrorEvent* event) {
  // Errors are delivered on the thread that reads the reply, which is the thread owning the
  // connection (one connection per thread), so a thread-local trap is the right one.
  for (ErrorTrap* trap = innermost_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
      trap->record(*event);
      return 0;
    }
  }
  char text[160] = {};
  XGetErrorText(display, event->error_code, text, sizeof text - 1);
  std::fprintf(stderr, "vantorel: X error ignored: %s (request %d.%d, resource 0x%lx)\n", text,
               static_cast<int>(event->request_code), static_cast<int>(event->minor_code),
               static_cast<unsigned long>(event->resourceid));
  return 0;
}

void install_error_handlers() {
  // Set every time: a toolkit that opens its own connection later (Qt does) puts handlers of
  // its own in place, and calling this again afterwards restores ours.
  XSetErrorHandler(handle_x_error);
  XSetIOErrorHandler(handle_io_error);
}

void init_threads() {
  static std::once_flag once;
  std::call_once(once, [] { XInitThreads(); });
  install_error_handlers();
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(innermost_trap) {
  install_error_handlers();
  innermost_trap = this;
}

ErrorTrap::~ErrorTrap() {
  // Errors of requests made under this trap must not leak to an outer one or to stderr.
  if (display_ != nullptr) XSync(display_, False);
  innermost_trap = outer_;
}

bool ErrorTrap::sync() {
  if (display_ != nullptr) XSync(display_, False);
  return failed();
}

void ErrorTrap::clear() {
  first_ = {};
  saw_bad_window_ = false;
}

void ErrorTrap::record(const XErrorEvent& event) {
  if (first_.error_code == 0) {
    first_ = XErrorInfo{event.error_code, event.request_code, event.minor_code, event.resourceid,
                        event.serial};
  }
  if (event.error_code == BadWindow || event.error_code == BadDrawable) saw_bad_window_ = true;
}

}  // namespace vantorel::platform::linux_x11
