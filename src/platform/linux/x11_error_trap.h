#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace vantorel::platform::linux_x11 {

// What one X protocol error said.
struct XErrorInfo {
  int error_code = 0;  // Success (0) when nothing failed.
  int request_code = 0;
  int minor_code = 0;
  XID resource_id = 0;
  unsigned long serial = 0;
};

// Catches the X errors that requests made on `display` by this thread raise while the trap
// lives. Errors are reported asynchronously, so `sync` waits for the server to answer every
// request sent so far before reading the outcome. Traps nest; the innermost one collects.
// Errors with no trap around them are written to stderr and otherwise ignored.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Round-trips to the server, then tells whether any trapped request failed.
  bool sync();

  // The first error caught so far (without a round trip).
  const XErrorInfo& first_error() const { return first_; }
  bool failed() const { return first_.error_code != 0; }
  // Whether any caught error named a window that does not exist (any more).
  bool saw_bad_window() const { return saw_bad_window_; }
  // Forgets what was caught so far.
  void clear();

 private:
  friend int handle_x_error(Display*, XErrorEvent*);
  void record(const XErrorEvent& event);

  Display* display_;
  ErrorTrap* outer_;
  XErrorInfo first_;
  bool saw_bad_window_ = false;
};

}  // namespace vantorel::platform::linux_x11
