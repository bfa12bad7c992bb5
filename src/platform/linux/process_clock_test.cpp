#include "platform/process_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

namespace vantorel::platform {
namespace {

TEST(ProcessClock, ThisProcessHasRunForAMomentAndHoldsMemory) {
  const auto running = time_since_process_start();
  ASSERT_TRUE(running);
  EXPECT_GE(running->count(), 0);
  // Far more than any test program runs before this line, and far less than a wrong field.
  EXPECT_LT(running->count(), 10LL * 60 * 1000);

  const auto own = resident_bytes();
  ASSERT_TRUE(own);
  EXPECT_GT(*own, 0u);
  EXPECT_TRUE(resident_bytes(static_cast<std::uint32_t>(getpid())));
}

TEST(ProcessClock, TouchedMemoryShowsInTheResidentSize) {
  const auto before = resident_bytes();
  std::vector<char> block(64 << 20, 1);
  const auto after = resident_bytes();
  ASSERT_TRUE(before && after);
  EXPECT_GE(*after, *before + (48u << 20)) << "block at " << static_cast<void*>(block.data());
}

TEST(ProcessClock, AProcessThatDoesNotExistHasNoSize) {
  // Above the kernel's largest process id.
  EXPECT_FALSE(resident_bytes(4'194'305u + 7));
}

}  // namespace
}  // namespace vantorel::platform
