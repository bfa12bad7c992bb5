// gtest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include <thread>

#include "platform/linux/x11_init.h"
#include "platform/window_system.h"

namespace vantorel::platform {
namespace {

// A connection is bound to the thread that opened it; any other thread that uses it stops the
// program with a message instead of racing on the connection's replies.
TEST(WindowSystemThreadDeathTest, AnotherThreadUsingTheConnectionAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  linux_x11::init_threads();
  auto opened = WindowSystem::open();
  ASSERT_TRUE(opened) << opened.error().full_text();
  EXPECT_TRUE(opened->top_level_windows().has_value());
  EXPECT_DEATH(
      {
        std::thread other([&] { (void)opened->top_level_windows(); });
        other.join();
      },
      "used by a thread other than the one that opened it");
  // The owning thread goes on using it.
  EXPECT_TRUE(opened->top_level_windows().has_value());
}

}  // namespace
}  // namespace vantorel::platform
