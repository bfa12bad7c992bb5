#include "platform/desktop_preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantorel::platform {
namespace {

// The memory settings backend holds each key's default: GNOME ships enable-animations on. On a
// system without GNOME's schema there is no answer, and never an abort.
TEST(DesktopPreferences, AnimationsSettingIsReadWhenTheDesktopHasOne) {
  setenv("GSETTINGS_BACKEND", "memory", 1);
  auto enabled = desktop_animations_enabled();
  if (enabled) {
    EXPECT_TRUE(*enabled);
  }
  EXPECT_EQ(desktop_animations_enabled(), enabled) << "the same answer every time";
}

}  // namespace
}  // namespace vantorel::platform
