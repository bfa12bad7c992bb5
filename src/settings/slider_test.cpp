// The sliders: the setters' steps and rounding, the labels and knob, and the drag as the user makes
// it in the settings window (press on the track, moves anywhere over the page, the release over the
// page, over the title bar or outside the window), each step saved and pushed to an open panel.
#include "settings/slider.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "settings/testing/settings_harness_test.h"

namespace vantorel::settings {
namespace {

using console::Console;
using testing::SettingsHarness;

// Each setter takes a position from 0 to 1, snaps the value there to the slider's step, stores it
// in the prefs and returns it. On edge-h, which runs from 72 to 120, 0.05 stands for 72 + 0.05 *
// 48 = 74.4 and goes to 76, the nearest multiple of 4. On corner-lanes 0.05 is exactly 180, so
// nothing is rounded.
TEST(SliderSetters, RoundToTheirStepsWithHalvesAwayFromZero) {
  struct Case {
    std::string_view id;
    float r;
    float want;
  };
  // r = 0.05 on the width slider is 26.5 steps: 270, not the 260 of rounding to even.
  const Case cases[] = {
      {"side-w", 0, 260},          {"side-w", 0.05f, 270},
      {"side-w", 0.5f, 310},       {"side-w", 1, 360},
      {"edge-h", 0, 72},           {"edge-h", 0.05f, 76},
      {"edge-h", 0.5f, 96},        {"edge-h", 1, 120},
      {"corner-lanes", 0, 160},    {"corner-lanes", 0.05f, 180},
      {"corner-lanes", 0.5f, 360}, {"corner-lanes", 1, 560},
      {"corner-scale", 0, 0.6f},   {"corner-scale", 0.5f, 0.8f},
      {"corner-scale", 1, 1.0f},   {"opacity", 0, 0.6f},
      {"opacity", 0.05f, 0.62f},   {"opacity", 0.5f, 0.8f},
      {"opacity", 1, 1.0f},
  };
  // One console serves all the cases, so a case starts from the value the one before it left; each
  // setter call must replace the field outright.
  SettingsHarness s;
  s.start();
  for (const Case& c : cases) {
    const SliderSpec& spec = slider_spec(c.id);
    s.act([&](Console& con, auto&) {
      // The returned value and the stored field are checked separately, so a setter that rounds
      // just one of them fails.
      EXPECT_FLOAT_EQ(spec.setter(con, c.r), c.want) << c.id << " r=" << c.r;
      EXPECT_FLOAT_EQ(con.prefs.*spec.field, c.want) << c.id << " r=" << c.r;
    });
  }
}

// Label and ratio are computed from plain prefs, so no console is started. The ratio is the
// value's place in the slider's range: (300 - 260) / 100 = 0.4 on side-w and (0.65 - 0.6) / 0.4 =
// 0.125 on opacity.
TEST(SliderLabels, ShowWholeNumbersOrRoundedPercentages) {
  struct Case {
    std::string_view id;
    float value;
    std::string label;
    float ratio;
  };
  const Case cases[] = {
      {"side-w", 300, "300", 0.4f},        {"edge-h", 84, "84", 0.25f},
      {"corner-scale", 0.8f, "80%", 0.5f}, {"opacity", 0.7f, "70%", 0.25f},
      {"opacity", 0.65f, "65%", 0.125f},   {"corner-lanes", 560, "560", 1},
  };
  for (const Case& c : cases) {
    const SliderSpec& spec = slider_spec(c.id);
    prefs::Prefs p = prefs::Prefs::defaults();
    // The spec holds a pointer to a prefs member, which lets one loop write whichever field the
    // slider owns.
    p.*spec.field = c.value;
    EXPECT_EQ(slider_label(spec, p), c.label) << c.id;
    // Fractions such as 0.65 are not exact in a float, so the subtraction and division leave a
    // small error to tolerate.
    EXPECT_NEAR(slider_ratio(spec, p), c.ratio, 1e-5) << c.id;
  }
  // The knob's left edge travels from 0 to 124, so a ratio of 0.5 gives 62, and ratios outside 0
  // to 1 stop at the ends.
  EXPECT_FLOAT_EQ(knob_left(0.5f), 62);
  EXPECT_FLOAT_EQ(knob_left(-1), 0);
  EXPECT_FLOAT_EQ(knob_left(7), 124);
}

TEST(Slider, KnobAndFillSitWhereTheStoredValueIs) {
  SettingsHarness s;
  s.start();
  // The field is set before the window opens, so the test sees the first drawing from stored
  // prefs, not an update.
  s.act([](Console& c, auto&) { c.prefs.corner_scale = 0.8f; });
  ui::Window& w = s.open();
  const ui::ElementNode* track = w.find("corner-scale");
  ASSERT_NE(track, nullptr);
  // The lookup relies on child order: the rail comes first and holds the fill as its own first
  // child, then comes the knob.
  const ui::ElementNode& rail = track->children[0].node();
  const ui::ElementNode& knob = track->children[1].node();
  // 0.8 is halfway between 0.6 and 1.0, hence knob_left(0.5). Bounds are window positions, so the
  // track's left edge is subtracted.
  EXPECT_FLOAT_EQ(knob.frame.bounds.left() - track->frame.bounds.left(), 62);
  EXPECT_FLOAT_EQ(rail.children[0].node().frame.bounds.size.width, 70);
  EXPECT_EQ(s.texts_of(w, "corner-scale-value"), "80%");
}

// One step of a drag script, at a fraction of the track's width (outside 0..1 is off the track).
struct Press {
  float at;
};
struct Move {
  float at;
  // A distance from the track's middle line in window units, not a fraction as `at` is.
  float dy = 0;
};
enum class Where { page, title_bar, outside_window };
struct Release {
  Where where;
};
using Step = std::variant<Press, Move, Release>;

// The expectations describe the state after the last step; nothing is checked between steps.
struct DragCase {
  const char* name;
  std::string_view id;
  std::vector<Step> steps;
  float want;
  std::string label;
  // Whether the console still holds a drag at the end.
  bool dragging;
};

// Turns a fraction into a window position at the track's mid-height. It does not clamp: 1.9 lands
// 0.9 track widths past the right end, which the drag cases need.
ui::Point on_track(const ui::Bounds& track, float at) {
  return {track.left() + at * track.size.width, track.top() + track.size.height / 2};
}

TEST(SliderDrag, FollowsThePointerClampsAndEndsAtAnyRelease) {
  // A page release lands at mid-track, so the end presses that still expect 260 and 360 also show
  // that a release sets no value. In the corner-lanes case the press gives 160, the move to 0.5
  // gives 360, and the move after the release is ignored.
  const DragCase cases[] = {
      {"press at the left end", "side-w", {Press{0}, Release{Where::page}}, 260, "260", false},
      {"press at the right end",
       "side-w",
       {Press{0.999f}, Release{Where::page}},
       360,
       "360",
       false},
      {"press halfway", "side-w", {Press{0.5f}, Release{Where::page}}, 310, "310", false},
      {"held press keeps the drag", "side-w", {Press{0.5f}}, 310, "310", true},
      {"drag past the left end", "opacity", {Press{0.5f}, Move{-0.8f}}, 0.6f, "60%", true},
      {"drag past the right end", "opacity", {Press{0.5f}, Move{1.9f}}, 1.0f, "100%", true},
      {"vertical movement does not count",
       "edge-h",
       {Press{0.25f}, Move{0.25f, 120}, Move{0.25f, -30}},
       84,
       "84",
       true},
      {"a move off the track goes on dragging",
       "side-w",
       {Press{0.5f}, Move{0.9f, 60}},
       350,
       "350",
       true},
      {"release over the title bar ends it",
       "side-w",
       {Press{0.5f}, Release{Where::title_bar}, Move{1}},
       310,
       "310",
       false},
      {"release outside the window ends it",
       "corner-lanes",
       {Press{0}, Move{0.5f}, Release{Where::outside_window}, Move{1}},
       360,
       "360",
       false},
      {"moves without a press change nothing",
       "side-w",
       {Move{0.9f}, Move{0.1f}},
       300,
       "300",
       false},
  };
  for (const DragCase& c : cases) {
    // A fresh harness for each case keeps a drag or a saved value from reaching the next one.
    SettingsHarness s;
    ui::Window& w = s.open();
    const SliderSpec& spec = slider_spec(c.id);
    // The bounds are copied before the first step, so every step is measured against the same
    // geometry even if the window redraws.
    const ui::Bounds track = w.find(c.id)->frame.bounds;
    const ui::Bounds title = w.find("settings-drag")->frame.bounds;
    for (const Step& step : c.steps) {
      if (const auto* p = std::get_if<Press>(&step)) {
        const ui::Point at = on_track(track, p->at);
        // The pointer is moved to the spot before the button goes down, as with a real mouse.
        w.dispatch_mouse_move(at);
        w.dispatch_mouse_down(at, ui::MouseButton::left);
      } else if (const auto* m = std::get_if<Move>(&step)) {
        ui::Point at = on_track(track, m->at);
        at.y += m->dy;
        w.dispatch_mouse_move(at);
      } else {
        const Where where = std::get<Release>(step).where;
        const ui::Point at = where == Where::page        ? on_track(track, 0.5f)
                             : where == Where::title_bar ? ui::Point{title.left() + 40, 20}
                                                         : ui::Point{-40, -40};
        w.dispatch_mouse_up(at, ui::MouseButton::left);
      }
      // Pending work is finished after each step, so the next event meets an up-to-date window.
      s.h.t.run_until_idle();
    }
    EXPECT_FLOAT_EQ(s.c().prefs.*spec.field, c.want) << c.name;
    EXPECT_EQ(s.c().slider_drag.has_value(), c.dragging) << c.name;
    EXPECT_EQ(s.texts_of(w, std::string(c.id) + "-value"), c.label) << c.name;
    // The value must have reached the prefs store too, even while the drag is still held.
    EXPECT_FLOAT_EQ(s.prefs().stored.*spec.field, c.want) << c.name << ": saved";
  }
}

}  // namespace
}  // namespace vantorel::settings
