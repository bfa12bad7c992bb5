// gtest comes before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/linux/x11_init.h"

namespace vantorel::platform {
namespace {

TEST(ErrorTrapTest, CatchesBadWindowOfItsConnectionOnly) {
  linux_x11::init_threads();
  auto display = linux_x11::open_display();
  ASSERT_TRUE(display) << display.error().full_text();
  linux_x11::ErrorTrap outer(display->get());
  {
    linux_x11::ErrorTrap inner(display->get());
    XWindowAttributes attrs{};
    XGetWindowAttributes(display->get(), 0x1234567, &attrs);
    EXPECT_TRUE(inner.sync());
    EXPECT_TRUE(inner.saw_bad_window());
    EXPECT_EQ(inner.first_error().error_code, BadWindow);
  }
  EXPECT_FALSE(outer.sync());
}

}  // namespace
}  // namespace vantorel::platform
