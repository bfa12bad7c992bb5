/*
 * Steps the corner panel's state machine through hand-made ticks and checks the state and the
 * returned step after each one. A Driver holds the state and input from tick to tick, and a test
 * changes the input between steps to play the moving window. Time is passed in as plain offsets,
 * so nothing here sleeps. The last test feeds a drop back through dock_target to check that both
 * sides agree on the geometry.
 */
#include "panel/corner_interaction.h"

#include <gtest/gtest.h>

#include "panel/dock_target.h"

namespace vantorel::panel {
namespace {

using namespace std::chrono_literals;
using platform::PointerState;
using platform::ScreenRect;
using Clock = std::chrono::steady_clock;

// The game's client area, and a corner panel at its top right with the 20 px band on top.
constexpr ScreenRect kClient{0, 0, 1200, 800};
constexpr ScreenRect kPanel{500, 0, 1188, 120};

// `at` is the time since the clock's epoch, not since the previous step. placed starts equal to
// panel, so no drag can begin until a test moves the panel.
struct Driver {
  CornerInteraction state;
  CornerInput input = [] {
    CornerInput in;
    in.panel = kPanel;
    in.client = kClient;
    in.placed = kPanel;
    return in;
  }();

  CornerStep step(PointerState pointer, Clock::duration at = {}) {
    input.pointer = pointer;
    input.now = Clock::time_point{} + at;
    return step_corner_interaction(state, input);
  }
};

PointerState ctrl_at(std::int64_t x, std::int64_t y, bool left = false) {
  return {{x, y}, true, left};
}
PointerState at(std::int64_t x, std::int64_t y, bool left = false) { return {{x, y}, false, left}; }

// The edges are half-open: y 20 is the first row of the body, while x 1188 and y 120 are already
// outside. With fading off and a fresh state, hover_changed can only come from interactive, hence
// the same expectation for both.
TEST(CornerInteraction, CtrlOverTheBodyButNotTheBand) {
  struct Case {
    const char* name;
    PointerState pointer;
    bool interactive;
  } cases[] = {
      {"ctrl over the body", ctrl_at(600, 60), true},
      {"ctrl over the top band", ctrl_at(600, 19), false},
      {"ctrl just below the band", ctrl_at(600, 20), true},
      {"ctrl right of the panel", ctrl_at(1188, 60), false},
      {"ctrl below the panel", ctrl_at(600, 120), false},
      {"no ctrl over the body", at(600, 60), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    const CornerStep step = d.step(c.pointer);
    EXPECT_EQ(d.state.interactive, c.interactive);
    EXPECT_EQ(step.hover_changed, c.interactive);
  }
}

TEST(CornerInteraction, LingersOneSecondOrWhileTheButtonIsHeld) {
  Driver d;
  d.step(ctrl_at(600, 60));
  ASSERT_TRUE(d.state.interactive);
  // Ctrl let go at 100 ms: still usable until a whole second has passed.
  EXPECT_FALSE(d.step(at(600, 60), 100ms).hover_changed);
  // The pointer is far away, as the linger does not depend on where it is. 999 ms have passed here
  // and exactly 1000 ms in the step at 1100 ms, which ends it.
  EXPECT_FALSE(d.step(at(2000, 2000), 1099ms).hover_changed);
  EXPECT_TRUE(d.state.interactive);
  EXPECT_TRUE(d.step(at(2000, 2000), 1100ms).hover_changed);
  EXPECT_FALSE(d.state.interactive);

  Driver held;
  held.step(ctrl_at(600, 60, true));
  held.step(at(600, 60, true), 100ms);
  held.step(at(600, 60, true), 5s);
  EXPECT_TRUE(held.state.interactive);
  // The time stays at 5 s and only the button changes. The second ran out long ago, so the release
  // ends it at once.
  held.step(at(600, 60, false), 5s);
  EXPECT_FALSE(held.state.interactive);

  // Pressing Ctrl again ends the linger: a later release starts a new second.
  Driver again;
  again.step(ctrl_at(600, 60));
  again.step(at(600, 60), 100ms);
  again.step(ctrl_at(600, 60), 900ms);
  // The new linger starts here, at 1500 ms, and so ends at 2500 ms. Counted from the first release
  // at 100 ms, it would already be over.
  again.step(at(600, 60), 1500ms);
  EXPECT_TRUE(again.state.interactive);
  again.step(at(600, 60), 2500ms);
  EXPECT_FALSE(again.state.interactive);
}

TEST(CornerInteraction, FadesOnlyWhileNotInteractive) {
  Driver d;
  d.input.fade_on_hover = true;
  EXPECT_TRUE(d.step(at(600, 60)).hover_changed);
  EXPECT_TRUE(d.state.dimmed);
  EXPECT_FALSE(d.step(at(600, 60)).hover_changed);  // no change, no event
  // Taking the mouse clears the fade in the same step, since the panel is dimmed only when it is
  // not interactive.
  d.step(ctrl_at(600, 60));
  EXPECT_FALSE(d.state.dimmed);
  EXPECT_TRUE(d.state.interactive);

  Driver off;
  EXPECT_FALSE(off.step(at(600, 60)).hover_changed);
  EXPECT_FALSE(off.state.dimmed);
}

// In the second case 2 + 1 px reach the threshold, and the offsets are 1200 - 1186 = 14 and 1 + 20
// - 0 = 21, with the band counted in from the top. In the lower half the centre 660 lies below
// 400, so y is 800 - 720 = 80. Past the right edge 1200 - 1288 is negative and becomes 0. The
// top-only case gives 600 + 20 = 620.
TEST(CornerInteraction, DragNeedsThreePixelsAndDropsIntoTheNearerCorner) {
  struct Case {
    const char* name;
    ScreenRect moved_to;
    bool top_corner_only;
    std::optional<CornerDrop> drop;
  } cases[] = {
      {"two pixels are no drag", {502, 0, 1190, 120}, false, std::nullopt},
      {"three pixels summed over both axes",
       {498, 1, 1186, 121},
       false,
       CornerDrop{false, {14, 21}}},
      {"dropped in the lower half", {400, 600, 1088, 720}, false, CornerDrop{true, {112, 80}}},
      {"dropped past the right edge", {600, 600, 1288, 720}, false, CornerDrop{true, {0, 80}}},
      {"the top-only fall-back measures from the top",
       {400, 600, 1088, 720},
       true,
       CornerDrop{false, {112, 620}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    d.input.top_corner_only = c.top_corner_only;
    d.step(ctrl_at(600, 60, true));
    d.input.panel = c.moved_to;  // the window follows the pointer
    d.step(ctrl_at(600, 60, true), 10ms);
    EXPECT_EQ(d.state.dragging, c.drop.has_value());
    // Ctrl stays down, so the panel remains interactive and the button alone ends the drag.
    const CornerStep released = d.step(ctrl_at(600, 60, false), 20ms);
    EXPECT_EQ(released.drop, c.drop);
    EXPECT_FALSE(d.state.dragging);
  }
}

// The window moves 700 px in all, but without a placed position there is nothing to measure that
// from.
TEST(CornerInteraction, NoDragWithoutAPlacedWindow) {
  Driver d;
  d.input.placed.reset();
  d.step(ctrl_at(600, 60, true));
  d.input.panel = {400, 600, 1088, 720};
  d.step(ctrl_at(600, 60, true), 10ms);
  EXPECT_FALSE(d.state.dragging);
}

TEST(CornerInteraction, LosingInteractivityEndsTheDrag) {
  Driver d;
  d.step(ctrl_at(600, 60, true));
  d.input.panel = {400, 0, 1088, 120};
  d.step(ctrl_at(600, 60, true), 10ms);
  ASSERT_TRUE(d.state.dragging);
  // Ctrl up with the button still held keeps it; only the release ends it.
  EXPECT_FALSE(d.step(at(600, 60, true), 2s).drop);
  EXPECT_TRUE(d.state.dragging);
  // The linger began at this same 2 s, so the panel is still interactive and it is the button's
  // release that gives the drop.
  EXPECT_TRUE(d.step(at(600, 60, false), 2s).drop);
}

// A top-corner drop at a fractional scale puts the panel back exactly where it was dropped.
TEST(CornerInteraction, DropRoundTripsThroughThePlacement) {
  // At 1.25 the band is 25 px, so the top offset is (137 + 25) / 1.25 = 129.6 logical px. At 1.125
  // the band is 22.5 px before rounding, so the drop and the placement must round it alike.
  for (double scale : {1.0, 1.125, 1.25, 1.5, 1.75}) {
    SCOPED_TRACE(scale);
    const ScreenRect dropped{300, 137, 988, 257};
    Driver d;
    d.input.scale = scale;
    // y 200 is below kPanel's bottom of 120, so this step does not take the mouse yet. The next
    // one does, with the moved panel under the pointer, and starts the drag in the same tick.
    d.step(ctrl_at(600, 200, true));
    d.input.panel = dropped;
    d.step(ctrl_at(600, 200, true), 10ms);
    const auto drop = d.step(ctrl_at(600, 200, false), 20ms).drop;
    ASSERT_TRUE(drop);
    ASSERT_FALSE(drop->corner_bottom);

    DockConfig config;
    config.style = PanelStyle::Corner;
    config.corner_bottom = false;
    config.corner_offset = drop->corner_offset;
    DockGeometry g;
    g.client = kClient;
    g.scale = scale;
    const DockTarget target = dock_target(config, g, false);
    EXPECT_EQ(target.rect.top, dropped.top);
    EXPECT_EQ(target.rect.right, dropped.right);
  }
}

}  // namespace
}  // namespace vantorel::panel
