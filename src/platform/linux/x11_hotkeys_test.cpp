#include "platform/linux/x11_hotkeys.h"

#include <gtest/gtest.h>

namespace vantorel::platform::linux_x11 {
namespace {

TEST(LockMaskCombinations, EveryCombinationOfTheLocksOnce) {
  // Bit values as X11 numbers them: Lock 0x2, Mod2 0x10, Mod3 0x20, Mod5 0x80.
  struct Case {
    std::vector<unsigned> locks;
    std::vector<unsigned> expected;
  };
  const Case cases[] = {
      {{}, {0}},
      {{0x2, 0, 0}, {0, 0x2}},
      {{0x2, 0x10, 0}, {0, 0x2, 0x10, 0x12}},
      {{0x2, 0x10, 0x80}, {0, 0x2, 0x10, 0x12, 0x80, 0x82, 0x90, 0x92}},
      // Two locks on one modifier bit make no extra combinations.
      {{0x2, 0x10, 0x10}, {0, 0x2, 0x10, 0x12}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lock_mask_combinations(c.locks), c.expected)
        << "locks " << ::testing::PrintToString(c.locks);
  }
}

}  // namespace
}  // namespace vantorel::platform::linux_x11
