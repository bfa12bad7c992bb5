/*
 * Pins the mapping from preferences to layout, opening size and dock configuration, with tables
 * for the first two and one evolving Prefs for the third. Fields a test does not set keep their
 * defaults, and the dock test relies on that: it starts in the side style without choosing it.
 * Expected corner widths are written out as sums so that their parts can be traced.
 */
#include "panel/panel_prefs.h"

#include <gtest/gtest.h>

namespace vantorel::panel {
namespace {

using prefs::Prefs;

TEST(PanelLayout, FlipByStyleAndPlace) {
  struct Case {
    PanelStyle style;
    PanelPlace place;
    bool flip;
  } cases[] = {
      {PanelStyle::Side, PanelPlace::Auto, false},
      {PanelStyle::Side, PanelPlace::First, false},
      {PanelStyle::Side, PanelPlace::Second, true},
      {PanelStyle::Edge, PanelPlace::Auto, true},
      {PanelStyle::Edge, PanelPlace::First, true},
      {PanelStyle::Edge, PanelPlace::Second, false},
      {PanelStyle::Corner, PanelPlace::Auto, true},
      {PanelStyle::Corner, PanelPlace::First, false},
      {PanelStyle::Corner, PanelPlace::Second, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.style) << "/" << int(c.place));
    Prefs prefs;
    prefs.style = c.style;
    // One place goes into all three fields, so the expected flip depends only on the style's own
    // rule.
    prefs.side_place = prefs.edge_place = prefs.corner_place = c.place;
    EXPECT_EQ(panel_layout(prefs), (PanelLayout{c.style, c.flip}));
  }
}

TEST(InitialPanelSize, ByStyle) {
  Prefs prefs;
  prefs.side_width = 320;
  prefs.edge_height = 90;
  prefs.corner_lanes = 400;
  struct Case {
    PanelStyle style;
    std::uint32_t seats;
    LogicalSize size;
  } cases[] = {
      {PanelStyle::Side, 3, {320, 620}},
      {PanelStyle::Edge, 3, {1000, 90}},
      {PanelStyle::Corner, 3, {15 * 23 - 1 + 94 + 400, 82}},
      {PanelStyle::Corner, 2, {15 * 23 - 1 + 94 + 400, 80}},
      {PanelStyle::Corner, 4, {15 * 23 - 1 + 94 + 400, 100}},
  };
  for (const auto& c : cases) {
    prefs.style = c.style;
    // The corner width is 344 for 15 columns, plus 94, plus 400 for the lanes, 838 in all. Seats
    // alter only the height: bodies of 60, 62 and 80 for two, three and four seats, each with 20
    // added.
    EXPECT_EQ(initial_panel_size(prefs, 15, c.seats), c.size);
  }
  // The opening height is the body height of the model plus the band above it.
  prefs.style = PanelStyle::Corner;
  EXPECT_EQ(initial_panel_size(prefs, 12, 3).height - 20, corner_base_height(3));
}

TEST(DockConfigFromPrefs, CornerOffsetAndNoRoomSwitchFollowTheStyle) {
  Prefs prefs;
  prefs.corner_offset = {5, 6};
  prefs.corner_offset_bottom = {7, 8};
  prefs.collapse_when_no_room = true;
  prefs.edge_collapse_when_no_room = false;
  prefs.corner_rack_only = true;

  prefs.corner_place = PanelPlace::First;
  DockConfig c = dock_config(prefs, 13, 3, true);
  EXPECT_EQ(c.corner_offset, (FloatPair{5, 6}));
  EXPECT_FALSE(c.corner_bottom);
  EXPECT_EQ(c.columns, 13u);
  EXPECT_EQ(c.corner_base_height, 62);
  EXPECT_TRUE(c.hidden);
  EXPECT_TRUE(c.rack_only);
  EXPECT_FALSE(c.collapsed);
  EXPECT_TRUE(c.collapse_when_no_room);  // side style: the side switch

  for (PanelPlace place : {PanelPlace::Auto, PanelPlace::Second}) {
    prefs.corner_place = place;
    // Auto must pick the bottom offset just as Second does, since only First means the top corner.
    c = dock_config(prefs, 15, 3, false);
    EXPECT_EQ(c.corner_offset, (FloatPair{7, 8}));
    EXPECT_TRUE(c.corner_bottom);
  }

  prefs.style = PanelStyle::Edge;
  EXPECT_FALSE(dock_config(prefs, 15, 3, false).collapse_when_no_room);
  prefs.style = PanelStyle::Corner;
  // Corner shares the side switch, which is still true here.
  EXPECT_TRUE(dock_config(prefs, 15, 3, false).collapse_when_no_room);
  EXPECT_EQ(dock_config(prefs, 15, 2, false).corner_base_height, 60);
}

}  // namespace
}  // namespace vantorel::panel
