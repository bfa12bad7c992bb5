/*
 * Checks the per-thread functions under virtual clocks, nested clock scopes and stores on separate
 * threads. A virtual clock moves only through `advance`, so progress is an exact fraction: 25 of
 * 100 ms gives 0.25. Tests that add keys forget them again, because the thread's store outlives
 * each test.
 */
#include "widgets/animations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vantorel::widgets {
namespace {

float linear(float x) { return x; }

TEST(ThreadAnimations, ReadTheScopedClockOncePerCall) {
  ui::VirtualClock clock;
  AnimationClockScope scope(clock);
  EXPECT_EQ(animation_now(), clock.now());
  const AnimationSpec spec{linear, 100, 0};
  EXPECT_EQ(animate_to("thread:k", 0.f, 1, spec), 0);
  EXPECT_TRUE(animations_running());
  clock.advance(std::chrono::milliseconds(25));
  EXPECT_NEAR(animate_to("thread:k", std::nullopt, 1, spec), 0.25f, 1e-4f);
  EXPECT_NEAR(*animated_value("thread:k"), 0.25f, 1e-4f);
  clock.advance(std::chrono::milliseconds(75));
  EXPECT_FALSE(animations_running());
  EXPECT_EQ(animate_on_change("thread:label", "a", spec), 1);
  // "a" was the first text seen and answered 1 without a run; "b" differs, so a run starts at 0.
  EXPECT_EQ(animate_on_change("thread:label", "b", spec), 0);
  forget_animation("thread:k");
  forget_animation("thread:label");
  EXPECT_FALSE(animated_value("thread:k").has_value());
}

TEST(ThreadAnimations, ScopesNestAndRestore) {
  ui::VirtualClock outer, inner;
  // Sets the clocks five minutes apart, so reading the wrong one cannot pass.
  inner.advance(std::chrono::minutes(5));
  AnimationClockScope a(outer);
  {
    AnimationClockScope b(inner);
    EXPECT_EQ(animation_now(), inner.now());
  }
  EXPECT_EQ(animation_now(), outer.now());
}

// Each thread has its own store, which reads the environment's switch when first used.
TEST(ThreadAnimations, EachThreadHasItsOwnStoreAndSwitch) {
  animate_to("thread:mine", std::nullopt, 3, AnimationSpec{linear, 100, 0});
  struct Seen {
    bool enabled = true;
    bool sees_main_key = true;
  };
  // Needs a new thread each time, because a store reads the variable only when it is created. The
  // join comes before `seen` is read.
  auto probe = [] {
    Seen seen;
    std::thread t([&] {
      seen.enabled = animation_store().enabled();
      seen.sees_main_key = animated_value("thread:mine").has_value();
    });
    t.join();
    return seen;
  };
  struct Case {
    const char* value;
    bool enabled;
  };
  for (Case c : {Case{nullptr, true}, Case{"0", false}, Case{"off", false}, Case{"false", false},
                 Case{"1", true}, Case{"", true}}) {
    // Set before the probe's thread starts, so its store sees this value.
    if (c.value)
      setenv("VANTOREL_ANIMATIONS", c.value, 1);
    else
      unsetenv("VANTOREL_ANIMATIONS");
    Seen seen = probe();
    EXPECT_EQ(seen.enabled, c.enabled) << (c.value ? c.value : "(unset)");
    EXPECT_FALSE(seen.sees_main_key);
  }
  unsetenv("VANTOREL_ANIMATIONS");
  forget_animation("thread:mine");
}

}  // namespace
}  // namespace vantorel::widgets
