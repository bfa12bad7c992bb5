/*
 * Opens an X connection owned by the returned handle. The error handlers are installed before
 * connecting, and a failure message includes DISPLAY when it is set and non-empty.
 */
#include "platform/linux/x11_display.h"

#include <cstdlib>
#include <string>

#include "platform/linux/x11_init.h"

namespace vantorel::platform::linux_x11 {

Result<DisplayHandle> open_display() {
  install_error_handlers();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    return fail(std::string("无法连接到 X 显示服务器") +
                (name != nullptr && *name != '\0' ? std::string(" ") + name : std::string()));
  }
  return DisplayHandle(display);
}

}  // namespace vantorel::platform::linux_x11
