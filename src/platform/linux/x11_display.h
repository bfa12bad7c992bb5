#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "base/error.h"

namespace vantorel::platform::linux_x11 {

struct DisplayCloser {
  void operator()(Display* display) const {
    if (display != nullptr) XCloseDisplay(display);
  }
};
// A connection of its own for one thread.
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Opens a connection to the display named by DISPLAY (after making sure the process-wide error
// handlers are in place).
Result<DisplayHandle> open_display();

}  // namespace vantorel::platform::linux_x11
