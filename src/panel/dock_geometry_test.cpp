/*
 * Checks the arithmetic that places the panel, with no real window involved: rounding to physical
 * pixels, the corner scale, the docking rectangle for each style and the panel's place in the
 * window stack. Most tests run a table of named cases through one function and compare the
 * outcome. The helpers build a game window and a configuration that the cases then vary, so their
 * numbers and the expected rectangles belong together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/corner_scale.h"
#include "panel/dock_target.h"
#include "panel/overlay_stacking.h"
#include "panel/physical_px.h"
#include "panel/testing/fake_overlay_platform.h"

namespace vantorel::panel {
namespace {

using platform::ScreenRect;

// Halves go away from zero on both sides, so -2.5 becomes -3. The factor 1.125 has an exact binary
// form, which makes 20 * 1.125 a true half of 22.5. NaN gives 0, and values too large for 32 bits
// stop at the limits instead of overflowing.
TEST(PhysicalPx, RoundsHalvesAwayAndSaturates) {
  struct Case {
    double v, scale;
    std::int32_t expected;
  } cases[] = {
      {2.5, 1, 3},
      {-2.5, 1, -3},
      {28, 1.5, 42},
      {8, 1.125, 9},    // 9.0 exactly
      {20, 1.125, 23},  // 22.5
      {std::nan(""), 1, 0},
      {1, std::nan(""), 0},
      {1e12, 1, std::numeric_limits<std::int32_t>::max()},
      {-1e12, 1, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<double>::infinity(), 1, std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " × " << c.scale);
    EXPECT_EQ(physical_px(c.v, c.scale), c.expected);
  }
  // A scale of zero, below zero or NaN must be replaced by 1.
  EXPECT_EQ(usable_scale(0), 1.0);
  EXPECT_EQ(usable_scale(-2), 1.0);
  EXPECT_EQ(usable_scale(std::nan("")), 1.0);
  EXPECT_EQ(usable_scale(1.5), 1.5);
}

// With 15 columns the rack is 344 wide, so the rack-only width is 344 + 26 = 370 and the narrowest
// full layout is 638. At a client width of 800 the panel may use 440 px; 440 / 638 is about 0.69,
// under the 0.7 limit, so the rack alone is forced. At 900 it may use 495, and 495 / 638 rounds to
// 0.78.
TEST(CornerScale, FullLayoutRackOnlyAndFallbacks) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    float lanes, base_height, user;
    bool rack_only;
    std::uint64_t columns;
    float width, height;
    CornerScale expected;
  } cases[] = {
      {"full layout fits", 200, 60, 1.0f, false, 15, 1200, 800, {1.0f, false, 638}},
      {"too narrow for the full layout", 200, 60, 1.0f, false, 15, 800, 800, {1.0f, true, 370}},
      {"lanes wider than the room", 400, 60, 1.0f, false, 15, 1200, 800, {1.0f, false, 660}},
      {"scale rounded to hundredths", 400, 60, 1.0f, false, 15, 900, 800, {0.78f, false, 638}},
      {"height caps the scale", 400, 60, 1.0f, false, 15, 1200, 240, {0.8f, false, 825}},
      {"rack only", 200, 60, 1.0f, true, 15, 1200, 800, {1.0f, false, 370}},
      {"rack only never below one half", 200, 60, 1.0f, true, 15, 100, 800, {0.5f, false, 370}},
      {"no client height", 400, 60, 0.8f, false, 15, 1200, 0, {0.5f, true, 370}},
      {"no client width", 400, 60, 0.8f, false, 15, 0, 800, {0.5f, true, 370}},
      {"height not a number: the user's scale",
       400,
       60,
       0.8f,
       false,
       15,
       1200,
       nan,
       {0.8f, false, 825}},
      {"zero base height", 400, 0, 0.8f, false, 15, 1200, 800, {0.8f, false, 825}},
      {"fewer columns", 400, 60, 1.0f, true, 12, 1200, 800, {1.0f, false, 301}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CornerScale got =
        corner_scale(c.lanes, c.base_height, c.user, c.rack_only, c.columns, c.width, c.height);
    // The scale is a fraction and gets a tolerance, while the base widths are whole numbers and
    // are compared exactly.
    EXPECT_NEAR(got.scale, c.expected.scale, 1e-6);
    EXPECT_EQ(got.forced_rack, c.expected.forced_rack);
    EXPECT_EQ(got.base_width, c.expected.base_width);
  }
}

// A 1000 × 700 game frame in a 1920 × 1080 work area, with a 980 × 660 client area.
DockGeometry geometry(ScreenRect frame = {400, 200, 1400, 900}, double scale = 1.0) {
  // The client lies inside the frame by 10 px at the left, right and bottom and by 30 at the top.
  // Side and edge docking measure from the frame, corner placement from the client.
  DockGeometry g;
  g.frame = frame;
  g.client = {frame.left + 10, frame.top + 30, frame.right - 10, frame.bottom - 10};
  g.work_area = {0, 0, 1920, 1080};
  g.scale = scale;
  return g;
}

DockConfig side(PanelPlace place = PanelPlace::Auto) {
  DockConfig c;
  c.style = PanelStyle::Side;
  c.side_place = place;
  return c;
}
DockConfig edge(PanelPlace place = PanelPlace::Auto) {
  DockConfig c;
  c.style = PanelStyle::Edge;
  c.edge_place = place;
  return c;
}
template <class F>
DockConfig with(DockConfig c, F change) {
  // The configuration is taken by value, so a case can change one field inline without touching
  // another case.
  change(c);
  return c;
}

// The rectangles follow from the default sizes: 300 for the side panel's width and 84 for the edge
// panel's height, so an edge panel above a frame at 200 starts at 116. At scale 1.5 a side panel
// is 450 wide and at least 780 high, and a folded edge bar is 42 thick and 270 wide.
TEST(DockTarget, SideAndEdgeDocking) {
  // The right side of this frame touches the work area, which leaves room only on its left: 1700 -
  // 300 = 1400.
  const ScreenRect at_right_edge{1700, 200, 1920, 900};
  const ScreenRect full_width{0, 200, 1920, 900};
  const ScreenRect at_top{400, 40, 1400, 900};
  const ScreenRect at_bottom{400, 200, 1400, 1050};
  const ScreenRect short_game{400, 200, 1400, 600};
  const auto collapsed = [](DockConfig& c) { c.collapsed = true; };
  struct Case {
    const char* name;
    DockConfig config;
    DockGeometry geometry;
    ScreenRect rect;
    PanelStyle mode;
    bool flip;
  } cases[] = {
      {"side prefers the right",
       side(),
       geometry(),
       {1400, 200, 1700, 900},
       PanelStyle::Side,
       false},
      {"side First is the right too",
       side(PanelPlace::First),
       geometry(),
       {1400, 200, 1700, 900},
       PanelStyle::Side,
       false},
      {"side Second prefers the left",
       side(PanelPlace::Second),
       geometry(),
       {100, 200, 400, 900},
       PanelStyle::Side,
       true},
      {"no room on the right",
       side(),
       geometry(at_right_edge),
       {1400, 200, 1700, 900},
       PanelStyle::Side,
       true},
      {"side at least 520 high",
       side(),
       geometry(short_game),
       {1400, 200, 1700, 720},
       PanelStyle::Side,
       false},
      {"side at least 520 logical px high at 1.5",
       side(),
       geometry(short_game, 1.5),
       {1400, 200, 1850, 980},
       PanelStyle::Side,
       false},
      {"folded side tab",
       with(side(), collapsed),
       geometry(),
       {1400, 200, 1428, 400},
       PanelStyle::Side,
       false},
      {"edge prefers above", edge(), geometry(), {400, 116, 1400, 200}, PanelStyle::Edge, true},
      {"edge Second prefers below",
       edge(PanelPlace::Second),
       geometry(),
       {400, 900, 1400, 984},
       PanelStyle::Edge,
       false},
      {"no room above", edge(), geometry(at_top), {400, 900, 1400, 984}, PanelStyle::Edge, false},
      {"no room below for Second",
       edge(PanelPlace::Second),
       geometry(at_bottom),
       {400, 116, 1400, 200},
       PanelStyle::Edge,
       true},
      {"folded edge bar at 1.5",
       with(edge(), collapsed),
       geometry({400, 200, 1400, 900}, 1.5),
       {400, 158, 670, 200},
       PanelStyle::Edge,
       true},
      {"no room beside: the tab",
       with(side(), [](DockConfig& c) { c.collapse_when_no_room = true; }),
       geometry(full_width),
       {1892, 200, 1920, 400},
       PanelStyle::Side,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DockTarget t = dock_target(c.config, c.geometry, false);
    EXPECT_EQ(t.rect, c.rect);
    EXPECT_EQ(t.mode, c.mode);
    EXPECT_EQ(t.flip, c.flip);
    EXPECT_FALSE(t.corner_fallback);
    // A docked panel and the tab carry no corner scale; that is filled in only for a corner
    // target.
    EXPECT_EQ(t.corner, std::nullopt);
  }
  // The 10 px above and below this frame cannot hold an 84 px bar. Even for the edge style the
  // result is a side tab, 28 wide and 200 high, lying inside the frame at its right edge.
  const DockTarget tab =
      dock_target(with(edge(), [](DockConfig& c) { c.collapse_when_no_room = true; }),
                  geometry({400, 10, 1400, 1070}), false);
  EXPECT_TRUE(tab.tab);
  EXPECT_EQ(tab.mode, PanelStyle::Side);
  EXPECT_EQ(tab.rect, (ScreenRect{1372, 10, 1400, 210}));
}

DockConfig corner(bool bottom) {
  DockConfig c;
  c.style = PanelStyle::Corner;
  c.corner_bottom = bottom;
  c.corner_lanes = 200;
  c.corner_base_height = 60;
  c.corner_scale = 1.0f;
  c.columns = 15;
  c.corner_offset = {12, 30};
  return c;
}

// At scale 1 the card's x is 1300 - 12 - 638 = 650, and the height is 60 plus a 20 px band for the
// badge. The toolbar adds 40 more, and a bottom card takes that at its top: y goes from 790 to 750
// while the lower edge stays at 870.
TEST(DockTarget, CornerPlacement) {
  // Client 1200 × 800 logical px: scale 1, base width 638.
  const auto g1 = [] {
    DockGeometry g = geometry();
    g.client = {100, 100, 1300, 900};
    return g;
  }();
  // 1800 × 1200 physical px at 1.5 are the same 1200 × 800 logical px as above, so the base width
  // stays 638 and only the pixel results grow, such as 638 * 1.5 = 957.
  const auto g15 = [] {
    DockGeometry g = geometry({0, 0, 1900, 1300}, 1.5);
    g.client = {100, 100, 1900, 1300};
    return g;
  }();
  struct Case {
    const char* name;
    DockConfig config;
    DockGeometry geometry;
    bool interactive;
    ScreenRect rect;
    bool flip;
  } cases[] = {
      {"top corner", corner(false), g1, false, ScreenRect::from_size(650, 110, 638, 80), false},
      {"bottom corner", corner(true), g1, false, ScreenRect::from_size(650, 790, 638, 80), true},
      {"taller while it takes the mouse", corner(true), g1, true,
       ScreenRect::from_size(650, 750, 638, 120), true},
      {"top corner at 1.5", corner(false), g15, false,
       ScreenRect::from_size(1900 - 18 - 957, 100 - 30 + 45, 957, 120), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DockTarget t = dock_target(c.config, c.geometry, c.interactive);
    EXPECT_EQ(t.rect, c.rect);
    EXPECT_EQ(t.mode, PanelStyle::Corner);
    EXPECT_EQ(t.flip, c.flip);
    // The check has to stop this case here, because the next line dereferences the optional.
    ASSERT_TRUE(t.corner);
    EXPECT_EQ(t.corner->base_width, 638);
  }
}

// The frame spans the whole work area, so neither side has room. The configuration asks for the
// bottom corner, yet the rectangle must equal the one of the top corner case above.
TEST(DockTarget, NoRoomFallsBackToTheTopCornerWhateverTheCornerSetting) {
  DockConfig config = corner(true);
  config.style = PanelStyle::Side;
  DockGeometry g = geometry({0, 0, 1920, 1000});
  g.client = {100, 100, 1300, 900};
  const DockTarget t = dock_target(config, g, false);
  EXPECT_EQ(t.mode, PanelStyle::Corner);
  EXPECT_FALSE(t.flip);
  EXPECT_TRUE(t.corner_fallback);
  EXPECT_FALSE(t.tab);
  EXPECT_EQ(t.rect, ScreenRect::from_size(650, 110, 638, 80));
}

// The list starts with the window directly above the game and goes upwards. Hidden windows and
// windows owned by the game are passed over; the first other visible window is the one the panel
// has to be placed by. An empty Restack means the panel stays where it is.
TEST(RestackFor, WalksPastHiddenAndOwnedWindows) {
  using platform::StackedWindow;
  const platform::WindowId game = 1, panel = 2;
  struct Case {
    const char* name;
    std::vector<StackedWindow> above;
    Restack expected;
  } cases[] = {
      {"already right above", {{panel, true, game}, {7, true, {}}}, {}},
      // The panel is owned by the game as well: recognised first, it is no reason to move.
      {"past the game's dialog", {{5, true, game}, {panel, true, game}}, {}},
      {"past hidden windows", {{5, false, {}}, {panel, true, game}}, {}},
      {"below another window", {{7, true, {}}, {panel, true, game}}, {true, 7}},
      {"past the game's own window to the stranger", {{5, true, game}, {7, true, 9}}, {true, 7}},
      {"nothing above the game: the top", {}, {true, std::nullopt}},
      {"only passed windows: the top", {{5, false, {}}, {6, true, game}}, {true, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(restack_for(c.above, game, panel), c.expected);
  }
  // The panel stands behind 300 hidden windows. A walk without a limit would find it and ask for
  // no move, so the expected move to the top shows that the search gives up before then.
  std::vector<StackedWindow> long_walk(300, StackedWindow{5, false, {}});
  long_walk.push_back({panel, true, game});
  EXPECT_EQ(restack_for(long_walk, game, panel), (Restack{true, std::nullopt}));
}

}  // namespace
}  // namespace vantorel::panel
