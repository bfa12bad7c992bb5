#include "widgets/animation_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vantorel::widgets {
namespace {

const ui::Instant kStart = ui::Instant(std::chrono::hours(1));

ui::Instant at(float ms) {
  return kStart +
         std::chrono::duration_cast<ui::Duration>(std::chrono::duration<double, std::milli>(ms));
}

float linear(float x) { return x; }

const AnimationSpec kLinear100{linear, 100, 0};
const AnimationSpec kLinear200{linear, 200, 0};

// One call to `animate_to` and the value it must answer.
struct Step {
  float at_ms;
  std::optional<float> initial;
  float target;
  float expected;
  const AnimationSpec* spec = &kLinear200;
};

void run_steps(AnimationStore& store, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    float got = store.animate_to("k", s.initial, s.target, *s.spec, at(s.at_ms));
    EXPECT_NEAR(got, s.expected, 1e-4f) << "at " << s.at_ms << " ms towards " << s.target;
  }
}

TEST(AnimationStore, Lifecycle) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const AnimationSpec slow{linear, 1000, 0};
  const Case cases[] = {
      {"a new key without an initial value sits at its target; a new target animates",
       {{0, {}, 5, 5}, {10, {}, 8, 5}, {110, {}, 8, 6.5f}, {210, {}, 8, 8}, {900, {}, 8, 8}}},
      {"a new key with an initial value rises from it",
       {{0, 0.f, 1, 0}, {50, 0.f, 1, 0.25f}, {100, {}, 1, 0.5f}, {200, {}, 1, 1}}},
      {"the same target every frame never restarts, another spec is ignored",
       {{0, 0.f, 1, 0}, {100, {}, 1, 0.5f, &slow}, {150, 0.f, 1, 0.75f, &slow}, {200, {}, 1, 1}}},
      {"a retarget continues from where the value is, over the new spec's full duration",
       {{0, 0.f, 1, 0, &kLinear100},
        {60, {}, 1, 0.6f, &kLinear100},
        {60, {}, 0, 0.6f, &kLinear100},
        {110, {}, 0, 0.3f, &kLinear100},
        {160, {}, 0, 0, &kLinear100}}},
      {"a retarget to a longer spec slows the rest of the way",
       {{0, 0.f, 1, 0, &kLinear100}, {50, {}, 2, 0.5f, &slow}, {550, {}, 2, 1.25f, &slow}}},
      {"an instant that is not later than the start counts as no time",
       {{100, 0.f, 1, 0}, {50, {}, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationStore store;
    run_steps(store, c.steps);
  }
}

TEST(AnimationStore, DelayHoldsTheStartValueAndCountsAsRunning) {
  AnimationStore store;
  const AnimationSpec fade_in{linear, 180, 60};
  EXPECT_EQ(store.animate_to("ai-card:o", 0.f, 1, fade_in, at(0)), 0);
  struct Probe {
    float at_ms;
    float value;
    bool running;
  };
  for (Probe p : {Probe{0, 0, true}, Probe{59, 0, true}, Probe{60, 0, true}, Probe{150, 0.5f, true},
                  Probe{239, 179 / 180.f, true}, Probe{240, 1, false}, Probe{5000, 1, false}}) {
    EXPECT_NEAR(*store.animated_value("ai-card:o", at(p.at_ms)), p.value, 1e-4f) << p.at_ms;
    EXPECT_EQ(store.animations_running(at(p.at_ms)), p.running) << p.at_ms;
  }
  // Finished entries stay and keep answering their target.
  EXPECT_EQ(store.size(), 1u);
}

TEST(AnimationStore, ZeroDurationJumpsAfterItsDelay) {
  AnimationStore store;
  const AnimationSpec step{linear, 0, 50};
  store.animate_to("k", 2.f, 4, step, at(0));
  EXPECT_EQ(*store.animated_value("k", at(49)), 2);
  EXPECT_TRUE(store.animations_running(at(49)));
  EXPECT_EQ(*store.animated_value("k", at(50)), 4);
  EXPECT_FALSE(store.animations_running(at(50)));
}

TEST(AnimationStore, TimeScaleStretchesTheDurationButNotTheDelay) {
  AnimationStore store;
  store.set_time_scale(2);
  store.animate_to("k", 0.f, 1, AnimationSpec{linear, 100, 50}, at(0));
  // local = elapsed / 2 - 50: the run starts at 100 ms and ends at 300 ms.
  EXPECT_EQ(*store.animated_value("k", at(100)), 0);
  EXPECT_NEAR(*store.animated_value("k", at(200)), 0.5f, 1e-4f);
  EXPECT_TRUE(store.animations_running(at(299)));
  EXPECT_FALSE(store.animations_running(at(300)));
  // The scale is copied when an animation starts; a later change leaves it alone.
  store.set_time_scale(1);
  EXPECT_NEAR(*store.animated_value("k", at(200)), 0.5f, 1e-4f);
  for (float bad : {0.f, -1.f, std::numeric_limits<float>::infinity()}) store.set_time_scale(bad);
  EXPECT_EQ(store.time_scale(), 1);
}

TEST(AnimationStore, AnimateOnChangeRestartsOnlyWhenTheTextChanges) {
  AnimationStore store;
  const AnimationSpec slide{linear, 160, 0};
  struct Call {
    float at_ms;
    const char* text;
    float expected;
  };
  const Call calls[] = {
      {0, "斗地主", 1},       // first sight: no run
      {10, "斗地主", 1},      // unchanged
      {20, "跑得快", 0},      // changed: a fresh run from 0
      {100, "跑得快", 0.5f},  // the same new text continues that run
      {140, "斗地主", 0},     // changed back: restarts
      {300, "斗地主", 1},     // finished
      {300, "跑得快", 0},     // byte comparison, not a count of changes
  };
  for (const Call& c : calls)
    EXPECT_NEAR(store.animate_on_change("picker:head", c.text, slide, at(c.at_ms)), c.expected,
                1e-4f)
        << c.at_ms << " ms " << c.text;
  // Forgetting the animation keeps the last text: the same text then counts as unchanged.
  store.forget_animation("picker:head");
  EXPECT_EQ(store.animate_on_change("picker:head", "跑得快", slide, at(310)), 1);
}

TEST(AnimationStore, AnimatedValueAndForget) {
  AnimationStore store;
  EXPECT_FALSE(store.animated_value("count:x", at(0)).has_value());
  EXPECT_EQ(store.size(), 0u) << "asking created an entry";
  store.animate_to("count:x", 0.f, 10, kLinear100, at(0));
  EXPECT_NEAR(*store.animated_value("count:x", at(30)), 3, 1e-4f);
  store.forget_animation("count:x");
  store.forget_animation("never-there");
  EXPECT_FALSE(store.animated_value("count:x", at(30)).has_value());
  EXPECT_EQ(store.animate_to("count:x", std::nullopt, 7, kLinear100, at(40)), 7);
  // Keys are whole texts: a shared prefix is another key.
  EXPECT_EQ(store.animate_to("count:x:1", std::nullopt, 3, kLinear100, at(40)), 3);
  EXPECT_EQ(*store.animated_value("count:x", at(40)), 7);
}

TEST(AnimationStore, SwitchedOffEveryValueIsItsTarget) {
  AnimationStore store(false);
  EXPECT_EQ(store.animate_to("switch:ai", 0.f, 1, kLinear100, at(0)), 1);
  EXPECT_EQ(store.animate_to("switch:ai", 0.f, 0, kLinear100, at(10)), 0);
  EXPECT_EQ(store.animate_on_change("label", "a", kLinear100, at(20)), 1);
  EXPECT_EQ(store.animate_on_change("label", "b", kLinear100, at(30)), 1);
  EXPECT_FALSE(store.animations_running(at(30)));
  // Switching on affects what starts afterwards.
  store.set_enabled(true);
  EXPECT_EQ(store.animate_to("switch:ai", std::nullopt, 1, kLinear100, at(40)), 0);
  EXPECT_TRUE(store.animations_running(at(40)));
}

TEST(AnimationStore, NonFiniteTargetsAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    AnimationStore store;
    // A new key is not created; the caller gets its own value back.
    float got = store.animate_to("seg:rules:3", 0.f, bad, kLinear100, at(0));
    EXPECT_TRUE(std::isnan(bad) ? std::isnan(got) : got == bad);
    EXPECT_EQ(store.size(), 0u);
    EXPECT_FALSE(store.animations_running(at(0)));

    // A running key keeps its last good target, and stops once that is reached, however often
    // the bad target comes back.
    store.animate_to("seg:rules:3", 0.f, 1, kLinear100, at(0));
    for (float ms = 10; ms <= 200; ms += 10) {
      float v = store.animate_to("seg:rules:3", std::nullopt, bad, kLinear100, at(ms));
      EXPECT_NEAR(v, std::min(ms / 100, 1.f), 1e-4f) << ms;
    }
    EXPECT_FALSE(store.animations_running(at(200)));
    // A good target afterwards animates from the value as usual.
    EXPECT_EQ(store.animate_to("seg:rules:3", std::nullopt, 0, kLinear100, at(200)), 1);
    EXPECT_NEAR(*store.animated_value("seg:rules:3", at(250)), 0.5f, 1e-4f);
  }
  // A non-finite initial value counts as none.
  AnimationStore store;
  EXPECT_EQ(store.animate_to("k", nan, 4, kLinear100, at(0)), 4);
  EXPECT_FALSE(store.animations_running(at(0)));
}

}  // namespace
}  // namespace vantorel::widgets
