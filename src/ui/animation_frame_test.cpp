/*
 * Checks how a window paces animation frames on a clock the tests advance themselves, and how the
 * words of the animation setting are parsed. Fixture opens a test window on a Slide, which records
 * a value at each render and asks for the next frame from inside that render. The slide tests
 * start it, advance the time and count the recorded values, so a surplus or lost frame shows up as
 * a wrong size.
 */
#include "ui/animation_preference.h"
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

using std::chrono::milliseconds;

// A view that moves a value from 0 to 1 over `length` once started, reading the app's clock,
// and asks for frames while it moves (or jumps to the end when animations are off).
struct Slide {
  std::optional<Instant> start;
  Duration length = milliseconds(200);
  std::vector<float> values;
  int extra_requests = 0;
  Element render(Window& w, Context<Slide>& cx) {
    float v = 0;
    if (start) {
      if (!cx.app().animations_enabled()) {
        v = 1;
      } else {
        // 50 ms into a 200 ms slide gives 0.25; a late frame at 210 ms is cut to 1, which also
        // ends the requests below.
        v = std::min(1.f, std::chrono::duration<float>(cx.app().now() - *start) /
                              std::chrono::duration<float>(length));
      }
      if (v < 1) {
        w.request_animation_frame();
        for (int i = 0; i < extra_requests; ++i) w.request_animation_frame();
      }
    }
    values.push_back(v);
    return div().size_full().opacity(v);
  }
};

// The handle `slide` is declared after `t`, so it is released before the app it belongs to.
struct Fixture {
  testing::TestApp t;
  Entity<Slide> slide;
  Window* w;
  explicit Fixture(testing::TestAppOptions o = {}) : t(o) {
    w = &t.open_window({100, 100}, [&](Window&, App& app) {
      slide = app.new_entity_value(Slide{});
      return slide;
    });
  }
  // Goes straight to the stored value without update or notify, so setting a field here causes no
  // render.
  Slide& s() { return *slide.slot()->value; }
  void start() {
    slide.update(t.app(), [&](Slide& s, Context<Slide>& cx) {
      s.start = t.app().now();
      // Drops the values rendered before the start, so the tests count from the first render after
      // it.
      s.values.clear();
      cx.notify();
    });
    t.run_until_idle();
  }
};

TEST(AnimationFrames, OnePerDisplayIntervalUntilTheEndThenNothing) {
  Fixture f;
  const Duration interval = f.w->frame_interval();
  // 1/60 s cut to whole microseconds.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(interval).count(), 16666);
  f.start();
  ASSERT_EQ(f.s().values.size(), 1u);  // the notify renders at once
  EXPECT_TRUE(f.w->animation_frame_pending());
  // Not before the next display interval.
  f.t.advance(interval - milliseconds(1));
  EXPECT_EQ(f.s().values.size(), 1u);
  f.t.advance(milliseconds(1));
  EXPECT_EQ(f.s().values.size(), 2u);
  f.t.advance(milliseconds(400));
  // 200 ms at 60 Hz: frames at 0, 16.7, ..., 200 and none after.
  const std::size_t frames = f.s().values.size();
  EXPECT_EQ(frames, 13u);
  EXPECT_FLOAT_EQ(f.s().values.back(), 1.f);
  for (std::size_t i = 1; i < frames; ++i) EXPECT_GT(f.s().values[i], f.s().values[i - 1]);
  // The first value came from the notify, so it is not counted as an animation frame.
  EXPECT_EQ(f.w->stats().animation_frames, frames - 1);
  // Idle: no frame, no timer, no render.
  EXPECT_FALSE(f.w->animation_frame_pending());
  EXPECT_FALSE(f.t.app().next_timer_deadline());
  auto before = f.w->stats();
  f.t.advance(std::chrono::seconds(2));
  EXPECT_EQ(f.w->stats().renders, before.renders);
  EXPECT_EQ(f.w->stats().paints, before.paints);
  EXPECT_FALSE(f.w->is_dirty());
}

TEST(AnimationFrames, RequestsWithinAFrameAreOneFrame) {
  Fixture f;
  // Makes six requests in each unfinished render, yet each interval may add one value only.
  f.s().extra_requests = 5;
  f.start();
  f.t.advance(f.w->frame_interval());
  EXPECT_EQ(f.s().values.size(), 2u);
  f.t.advance(f.w->frame_interval());
  EXPECT_EQ(f.s().values.size(), 3u);
}

TEST(AnimationFrames, AnimationsOffPutEveryValueAtItsTargetAtOnce) {
  Fixture f(testing::TestAppOptions{.animations = false});
  EXPECT_FALSE(f.t.app().animations_enabled());
  f.start();
  EXPECT_EQ(f.s().values, std::vector<float>{1.f});
  EXPECT_FALSE(f.w->animation_frame_pending());
}

TEST(AnimationFrames, ClosingTheWindowEndsItsFrames) {
  Fixture f;
  f.start();
  // A frame timer must exist here, or the empty deadline after closing would prove nothing.
  ASSERT_TRUE(f.t.app().next_timer_deadline());
  f.w->close();
  f.t.run_until_idle();
  EXPECT_FALSE(f.t.app().next_timer_deadline());
}

TEST(AnimationFrames, NextFrameCallbacksRunWithoutAnythingElseChanging) {
  Fixture f;
  int ran = 0;
  f.w->on_next_frame([&](Window&, App&) { ++ran; });
  EXPECT_TRUE(f.w->is_dirty());
  f.t.run_until_idle();
  EXPECT_EQ(ran, 1);
  // The second idle run shows that a callback is used up by one frame.
  f.t.run_until_idle();
  EXPECT_EQ(ran, 1);
}

TEST(AnimationPreference, SettingWords) {
  struct Case {
    const char* text;
    std::optional<bool> value;
  };
  // Words match exactly, so "OFF" has no value although "off" is false.
  const Case cases[] = {{"0", false},          {"off", false},     {"false", false},
                        {"no", false},         {"1", true},        {"on", true},
                        {"true", true},        {"yes", true},      {"", std::nullopt},
                        {"OFF", std::nullopt}, {"2", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_animations_setting(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vantorel::ui
